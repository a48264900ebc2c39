#include "app/HistoryEntries.h"

#include <cstring>
#include <optional>

namespace {

constexpr std::string_view LineEnd = "\r\n";

struct LineBreakCounts {
    std::size_t carriageReturns = 0;
    std::size_t lineFeeds = 0;
};

LineBreakCounts CountLineBreaks(std::string_view text)
{
    // Fixed blocks summed in bytes let the compiler count many bytes per
    // instruction; a block of 192 cannot overflow a byte's sum.
    constexpr std::size_t Block = 192;
    LineBreakCounts counts;
    std::size_t at = 0;
    for (; text.size() - at >= Block; at += Block) {
        unsigned char carriageReturns = 0;
        unsigned char lineFeeds = 0;
        for (std::size_t i = at; i < at + Block; ++i) {
            carriageReturns += text[i] == '\r';
            lineFeeds += text[i] == '\n';
        }
        counts.carriageReturns += carriageReturns;
        counts.lineFeeds += lineFeeds;
    }
    for (; at < text.size(); ++at) {
        counts.carriageReturns += text[at] == '\r';
        counts.lineFeeds += text[at] == '\n';
    }
    return counts;
}

// The first `c` in [start, end), or end.
const char* Find(const char* start, const char* end, char c)
{
    const void* found = std::memchr(start, c, static_cast<std::size_t>(end - start));
    return found ? static_cast<const char*>(found) : end;
}

// Whether the `length` bytes at `line`, all of them before `end`, end in CR LF.
bool EndsInLineEnd(const char* line, const char* end, std::size_t length)
{
    return length >= LineEnd.size() && length <= static_cast<std::size_t>(end - line) && line[length - 2] == '\r' &&
           line[length - 1] == '\n';
}

// Where each entry starts when the text is already in the file's form: every
// line ends in CR LF and no other CR or LF stands in it. Nothing otherwise.
std::optional<std::vector<std::size_t>> EntryStartsInFileForm(std::string_view text)
{
    if (!text.empty() && !text.ends_with(LineEnd))
        return std::nullopt;
    const LineBreakCounts counts = CountLineBreaks(text);
    if (counts.carriageReturns != counts.lineFeeds)
        return std::nullopt;
    std::vector<std::size_t> starts;
    starts.reserve(counts.lineFeeds);
    // The entries of one history nearly all have one length (the site address
    // and a five-character id), so the next line end is looked for first where
    // the last line's length puts it.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    std::size_t length = 0;
    for (const char* line = begin; line != end; line += length) {
        if (!EndsInLineEnd(line, end, length)) {
            // The text ends in CR LF, so a line feed is always found.
            length = static_cast<std::size_t>(Find(line, end, '\n') + 1 - line);
            if (!EndsInLineEnd(line, end, length))
                return std::nullopt;
        }
        starts.push_back(static_cast<std::size_t>(line - begin));
    }
    // Each line holds at least its own CR and LF; as many lines as LFs, and as
    // many CRs as LFs, leave no CR or LF inside a line.
    if (starts.size() != counts.lineFeeds)
        return std::nullopt;
    return starts;
}

// Hands each line to `take`, split at CR LF, a lone CR and a lone LF.
template <typename Take>
void ForEachLine(std::string_view text, Take take)
{
    const char* const end = text.data() + text.size();
    // memchr over the long text finds each LF once; a CR is looked for only
    // before the next LF.
    const char* start = text.data();
    const char* feed = Find(start, end, '\n');
    while (start != end) {
        if (feed < start)
            feed = Find(start, end, '\n');
        const char* stop = Find(start, feed, '\r');
        take(std::string_view(start, static_cast<std::size_t>(stop - start)));
        if (stop == end)
            break;
        start = stop + 1;
        if (*stop == '\r' && start != end && *start == '\n')
            ++start;
    }
}

} // namespace

HistoryEntries HistoryEntries::FromText(std::string text)
{
    HistoryEntries entries;
    if (std::optional<std::vector<std::size_t>> starts = EntryStartsInFileForm(text)) {
        entries.text_ = std::move(text);
        entries.starts_ = std::move(*starts);
    } else {
        ForEachLine(text, [&entries](std::string_view line) { entries.Append(line); });
    }
    return entries;
}

std::string_view HistoryEntries::At(std::size_t index) const
{
    const std::size_t start = starts_.at(index);
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : text_.size();
    return std::string_view(text_).substr(start, end - start - LineEnd.size());
}

void HistoryEntries::Append(std::string_view entry)
{
    // Room first: once the start is recorded, nothing below can throw.
    text_.reserve(text_.size() + entry.size() + LineEnd.size());
    starts_.push_back(text_.size());
    text_.append(entry).append(LineEnd);
}
