#pragma once
#include <span>
#include <string>
#include <string_view>

// The networks a picture can be shared on, by the codes the share window sends.
// The table is fixed: a redirect only ever leads to one of these addresses.
struct ShareNetwork {
    std::string_view code;
    std::string_view name;
    // The network's share address; empty when the network or its share
    // address no longer exists.
    std::string_view shareAddress;
    std::string_view linkParameter;
    // Empty when the network takes no text with the link.
    std::string_view textParameter;

    bool IsGone() const { return shareAddress.empty(); }
    // The share address carrying the picture link and, where the network takes
    // one and it is not empty, the text; both percent-encoded.
    std::string AddressFor(const std::string& pictureLink, const std::string& text) const;
};

// All of them, in the order of the share window's buttons.
std::span<const ShareNetwork> ShareNetworks();

// Exact, case-sensitive match of the code; nullptr for any other code.
const ShareNetwork* FindShareNetwork(std::string_view code);
