#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line of quorbel-server.
struct ServerOptions {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8080;
    std::string dataFolder; // the user's data folder + "/quorbel-server" when not given
    std::string siteUrl;    // derived from the bound address when not given
    std::uint64_t maxUploadMb = 20;
    std::optional<std::int64_t> latestClientId;
    bool help = false;
};

// Reads the arguments after the program name. Throws UserError with a message
// for the user on anything it does not understand.
ServerOptions ParseServerOptions(const std::vector<std::string>& arguments);

std::string ServerUsage();

// $XDG_DATA_HOME, or ~/.local/share, followed by "/quorbel-server".
std::string DefaultDataFolder();
