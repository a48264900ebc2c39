/*
 * Builds one access-log line from a UTC timestamp and the request's fields. Each field is cut to a
 * fixed length and escaped, so the line stays a single readable record.
 */
#include "AccessLog.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr std::size_t LongestPath = 256;

std::string Printable(std::string_view text, std::size_t longest)
{
    std::string printable;
    for (const char c : text.substr(0, longest)) {
        const auto byte = static_cast<unsigned char>(c);
        // Only visible ASCII other than backslash passes. Space, control bytes, DEL, high bytes
        // and backslash become \xNN, so a tab reads as \x09 and a backslash as \x5C, and a literal
        // "\x" in the input cannot look like an escape.
        if (byte > ' ' && byte < 0x7f && byte != '\\') {
            printable += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            printable += escaped;
        }
    }
    // A cut field ends in "..."; since each byte may become four, the result can reach four times
    // longest plus three.
    if (text.size() > longest)
        printable += "...";
    return printable;
}

} // namespace

std::string AccessLogLine(std::int64_t secondsSinceEpoch, std::string_view client, std::string_view method,
                          std::string_view path, int status, std::size_t bodyBytes)
{
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(stamp) + " " + Printable(client, 64) + " " + Printable(method, 16) + " " +
           Printable(path, LongestPath) + " " + std::to_string(status) + " " + std::to_string(bodyBytes);
}
