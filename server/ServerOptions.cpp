/*
 * Turns the command-line arguments into ServerOptions and throws UserError with a message for the
 * user on the first thing it rejects. Each option comes as --name=value or as --name followed by
 * its value, and ApplyOption checks that value as it stores it, so a later occurrence overrides an
 * earlier one. The default data folder is looked up only after every argument is read.
 */
#include "ServerOptions.h"

#include <charconv>

#include "platform/Paths.h"
#include "platform/UserError.h"

namespace {

template <class Number>
Number ParseNumber(const std::string& option, const std::string& text, Number lowest, Number highest)
{
    Number value{};
    // from_chars accepts no leading spaces or plus sign, and no minus sign for unsigned types; the
    // end check refuses trailing text such as "20MB". For example --max-upload-mb 0 fails the
    // range with "takes a number from 1 to 1024".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        throw UserError(option + " takes a number from " + std::to_string(lowest) + " to " + std::to_string(highest) +
                        ", not \"" + text + "\"");
    return value;
}

// "host:port", with an IPv6 host in brackets: "[::1]:8080".
void ParseListen(const std::string& text, ServerOptions& options)
{
    // The last colon splits host from port, so "[::1]:8080" gives host "::1" and an unbracketed
    // "::1:8080" does too. A leading colon, or "[]:80", leaves no host and is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UserError("--listen takes HOST:PORT, not \"" + text + "\"");
    std::string host = text.substr(0, colon);
    if (host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty())
        throw UserError("--listen takes HOST:PORT, not \"" + text + "\"");
    options.listenHost = host;
    options.listenPort = ParseNumber<int>("--listen", text.substr(colon + 1), 0, 65535);
}

std::string WithoutTrailingSlashes(std::string url)
{
    // Stripped before the scheme check; a value of only slashes becomes empty and fails it.
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

void ApplyOption(const std::string& name, const std::string& value, ServerOptions& options)
{
    if (name == "--listen") {
        ParseListen(value, options);
    } else if (name == "--data-dir") {
        if (value.empty())
            throw UserError("--data-dir takes a folder");
        options.dataFolder = value;
    } else if (name == "--site-url") {
        options.siteUrl = WithoutTrailingSlashes(value);
        if (!options.siteUrl.starts_with("http://") && !options.siteUrl.starts_with("https://"))
            throw UserError("--site-url takes an http:// or https:// address, not \"" + value + "\"");
    } else if (name == "--max-upload-mb") {
        options.maxUploadMb = ParseNumber<std::uint64_t>(name, value, 1, 1024);
    } else if (name == "--latest-client-id") {
        options.latestClientId = ParseNumber<std::int64_t>(name, value, 0, INT64_MAX);
    }
}

bool IsKnownOption(const std::string& name)
{
    for (const char* known : {"--listen", "--data-dir", "--site-url", "--max-upload-mb", "--latest-client-id"}) {
        if (name == known)
            return true;
    }
    return false;
}

} // namespace

ServerOptions ParseServerOptions(const std::vector<std::string>& arguments)
{
    ServerOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // --help is only recorded; parsing goes on, so a bad argument after it still throws.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        if (!argument.starts_with("--"))
            throw UserError("Unexpected argument \"" + argument + "\" (see --help)");
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        // Checked before any value is read, so an unknown name never consumes the next argument.
        if (!IsKnownOption(name))
            throw UserError("Unknown option " + name + " (see --help)");
        if (equals != std::string::npos) {
            ApplyOption(name, argument.substr(equals + 1), options);
        } else {
            // Without '=', the next argument is the value even when it starts with "--"; as the
            // last argument the option has none.
            if (i + 1 == arguments.size())
                throw UserError(name + " needs a value (see --help)");
            ApplyOption(name, arguments[++i], options);
        }
    }
    // Skipped for --help, so the usage text can be shown even when no data folder can be found.
    if (!options.help && options.dataFolder.empty())
        options.dataFolder = DefaultDataFolder();
    return options;
}

std::string ServerUsage()
{
    return "Usage: quorbel-server [OPTIONS]\n"
           "The picture service of Quorbel: takes uploads, serves the pictures and their pages.\n\n"
           "  --listen HOST:PORT        address to listen on (default 127.0.0.1:8080; port 0 picks a free one)\n"
           "  --data-dir DIR            where pictures and their index live\n"
           "                            (default $XDG_DATA_HOME/quorbel-server or ~/.local/share/quorbel-server)\n"
           "  --site-url URL            the address the public reaches the site at, used in links\n"
           "                            (default http://localhost:PORT)\n"
           "  --max-upload-mb N         largest picture taken, in megabytes (default 20)\n"
           "  --latest-client-id N      clients sending an ID below N are told to update (RES 9)\n"
           "  --help                    this text\n\n"
           "The access log goes to the standard error, one line a request. SIGINT or SIGTERM stops the\n"
           "service after the requests in flight.\n";
}

std::string DefaultDataFolder()
{
    const std::string base = AppDataFolder();
    if (base.empty())
        throw UserError("No data folder: set HOME or XDG_DATA_HOME, or give --data-dir");
    return base + "/quorbel-server";
}
