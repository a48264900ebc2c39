#include "app/HistoryFile.h"

#include <cstring>

#include "globals/ServiceAddress.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/UserError.h"

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::size_t ImageIdLength = 5;

// The first `c` in [start, end), or end.
const char* Find(const char* start, const char* end, char c)
{
    const void* found = std::memchr(start, c, static_cast<std::size_t>(end - start));
    return found ? static_cast<const char*>(found) : end;
}

std::size_t CountLineFeeds(const char* start, const char* end)
{
    std::size_t count = 0;
    for (const char* at = Find(start, end, '\n'); at != end; at = Find(at + 1, end, '\n'))
        ++count;
    return count;
}

} // namespace

std::vector<std::string> SplitHistoryText(std::string_view text)
{
    if (text.empty())
        return {};
    const char* const end = text.data() + text.size();
    std::vector<std::string> entries;
    // Exact for CR LF and LF files; lone CRs just make the vector grow.
    entries.reserve(CountLineFeeds(text.data(), end) + 1);
    // memchr over the long text finds each LF once; a CR is looked for only
    // before the next LF.
    const char* start = text.data();
    const char* feed = Find(start, end, '\n');
    while (start != end) {
        if (feed < start)
            feed = Find(start, end, '\n');
        const char* stop = Find(start, feed, '\r');
        entries.emplace_back(start, stop);
        if (stop == end)
            break;
        start = stop + 1;
        if (*stop == '\r' && start != end && *start == '\n')
            ++start;
    }
    return entries;
}

std::string HistoryFileText(const std::vector<std::string>& entries)
{
    std::size_t size = 0;
    for (const std::string& entry : entries)
        size += entry.size() + LineEnd.size();
    std::string text;
    text.reserve(size);
    for (const std::string& entry : entries)
        text.append(entry).append(LineEnd);
    return text;
}

std::vector<std::string> ReadHistoryFile(const std::string& path)
{
    std::string text;
    {
        LockedFileReader reader(path);
        text = reader.ReadAll();
    }
    return SplitHistoryText(text);
}

void WriteHistoryFile(const std::string& path, const std::vector<std::string>& entries)
{
    const std::string text = HistoryFileText(entries);
    try {
        WriteFileAtomically(path, text);
    } catch (const UserError&) {
        throw UserError("Unable to write to " + path);
    }
}

std::string HistoryEntryFor(const std::string& imageId) { return ServiceAddress::SiteBase() + "/l" + imageId; }

std::string ImageIdOfEntry(const std::string& entry)
{
    return entry.size() <= ImageIdLength ? entry : entry.substr(entry.size() - ImageIdLength);
}
