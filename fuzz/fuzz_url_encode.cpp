// Percent-encoding for the share addresses and the e-mail link: decoding what
// they carry gives the input back.
#include <optional>

#include "FuzzSupport.h"
#include "globals/ServiceAddress.h"
#include "share/ShareLinks.h"
#include "share/UrlEncode.h"
#include "support/StrictUrlDecode.h"

namespace {

// The value of `name` in the address's query, undecoded.
std::string_view QueryValue(std::string_view address, const std::string& name)
{
    // The value runs from after the first '?' to the next '&'. The first pair with a matching name
    // wins, and an address with no query or no such name aborts through Check.
    const auto query = address.find('?');
    Check(query != std::string_view::npos, "the address has a query");
    std::string_view rest = address.substr(query + 1);
    while (!rest.empty()) {
        std::string_view pair = TakeField(rest, '&');
        // Matching on the name plus '=' keeps a short name such as "t" from matching a pair such
        // as "text=...".
        if (pair.substr(0, name.size() + 1) == name + "=")
            return pair.substr(name.size() + 1);
    }
    Check(false, "the query holds the value");
    return {};
}

void CheckCarries(std::string_view address, const std::string& name, const std::string& value)
{
    const auto decoded = StrictUrlDecode(QueryValue(address, name));
    Check(decoded.has_value(), "a query value holds only unreserved characters and %HH");
    Check(*decoded == value, "the query value decodes to the text put in");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input = AsText(data, size);
    const std::string text(input);
    const auto decoded = StrictUrlDecode(UrlEncode(text));
    Check(decoded.has_value() && *decoded == text, "decoding the encoded text gives it back");

    // The whole input becomes the mail body. Then the first line becomes the image id and the rest
    // the message, so one input drives both kinds of link.
    CheckCarries(ShareMailAddress(text), "body", text);
    const std::string imageId(TakeField(input, '\n'));
    const std::string message(input);
    // A raw '&' or '=' in the id or message would split the query at the wrong place and fail the
    // decode check, so these checks also show that both are encoded.
    CheckCarries(ShareRedirect(imageId, "FBOOK", message), "i", imageId);
    CheckCarries(ShareRedirect(imageId, "TWITTER", message), "t", message);
    return 0;
}
