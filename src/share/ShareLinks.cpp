/*
 * Builds the strings the share window hands to the shell: the picture link, the share redirect
 * with its query, and a mailto address. It also converts line endings between the text box and
 * those strings. Share codes are looked up in a fixed table, which also says whether the message
 * goes into the query; an unknown code throws.
 */
#include "share/ShareLinks.h"

#include <array>
#include <stdexcept>

#include "globals/ServiceAddress.h"
#include "share/UrlEncode.h"

namespace {

struct ShareTarget {
    const char* code;
    bool carriesMessage;
};

// Matched exactly, with case, in this order.
constexpr std::array<ShareTarget, 5> ShareTargets{{
    {"FBOOK", true},
    {"TWITTER", true},
    {"DIGG", true},
    {"STUMBLE", true},
    {"REDDIT", false},
}};

// The returned reference points into the static table, so it stays valid after the call.
const ShareTarget& FindShareTarget(const std::string& shareCode)
{
    for (const ShareTarget& target : ShareTargets) {
        if (shareCode == target.code)
            return target;
    }
    throw std::invalid_argument("unknown share code: " + shareCode);
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to)
{
    std::string result;
    result.reserve(text.size());
    std::string::size_type start = 0;
    // Each search resumes after the last match, so inserted text is never searched again. For
    // example, "a\nb" with "\n" to "\r\n" gives "a\r\nb", and the new "\n" is not replaced a
    // second time.
    for (auto found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
        result.append(text, start, found - start);
        result += to;
        start = found + from.size();
    }
    // Copies the tail after the last match, or the whole text when there was no match.
    result.append(text, start, std::string::npos);
    return result;
}

} // namespace

std::string PictureLink(const std::string& imageId) { return ServiceAddress::SiteBase() + "/m" + imageId; }

std::string ShareRedirect(const std::string& imageId, const std::string& shareCode, const std::string& message)
{
    const ShareTarget& target = FindShareTarget(shareCode);
    // The code comes from the table and is appended without encoding. Only the image id and the
    // message are encoded.
    std::string address = ServiceAddress::SiteBase() + "/api/share.php?i=" + UrlEncode(imageId) + "&s=" + target.code;
    if (target.carriesMessage)
        address += "&t=" + UrlEncode(message);
    return address;
}

std::string ShareMailAddress(const std::string& body)
{
    return "mailto:?subject=" + UrlEncode(ShareMailSubject) + "&body=" + UrlEncode(body);
}

bool ContainsPlaceholder(const std::string& text) { return text.find(MessagePlaceholder) != std::string::npos; }

std::string WithLinkOnTop(const std::string& link, const std::string& text) { return link + "\r\n" + text; }

// Applying this to text that already uses CR LF would give CR CR LF, so text read from the box
// must be converted exactly once.
std::string LinesWithCrLf(const std::string& lfText) { return ReplaceAll(lfText, "\n", "\r\n"); }

std::string LinesWithLf(const std::string& crLfText) { return ReplaceAll(crLfText, "\r\n", "\n"); }
