/*
 * Holds the fixed table of share networks and builds share addresses from it; lookups return
 * pointers into the static table, which stay valid for the whole run.
 */
#include "ShareNetworks.h"

#include <array>

#include "share/UrlEncode.h"

namespace {

// StumbleUpon closed in 2018; Digg's submit address went with its relaunches.
constexpr std::array<ShareNetwork, 5> Networks{{
    {"FBOOK", "Facebook", "https://www.facebook.com/sharer/sharer.php", "u", ""},
    {"TWITTER", "Twitter", "https://twitter.com/intent/tweet", "url", "text"},
    {"STUMBLE", "StumbleUpon", "", "", ""},
    {"DIGG", "Digg", "", "", ""},
    {"REDDIT", "Reddit", "https://www.reddit.com/submit", "url", "title"},
}};

} // namespace

std::string ShareNetwork::AddressFor(const std::string& pictureLink, const std::string& text) const
{
    std::string address(shareAddress);
    // For the first entry, linkParameter "u" gives its share address followed by "?u=" and the
    // encoded link; the text follows after "&" only when the network has a text parameter and the
    // text is not empty.
    address += "?";
    address += linkParameter;
    address += "=" + UrlEncode(pictureLink);
    if (!textParameter.empty() && !text.empty()) {
        address += "&";
        address += textParameter;
        address += "=" + UrlEncode(text);
    }
    return address;
}

std::span<const ShareNetwork> ShareNetworks() { return Networks; }

const ShareNetwork* FindShareNetwork(std::string_view code)
{
    for (const ShareNetwork& network : Networks) {
        if (network.code == code)
            return &network;
    }
    return nullptr;
}
