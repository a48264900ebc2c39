#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// One line of the access log: UTC time, client address, method, path (never
// the query, which holds what users type), status and body size. Bytes that
// could forge or break a line are written as \xNN; long paths are cut.
std::string AccessLogLine(std::int64_t secondsSinceEpoch, std::string_view client, std::string_view method,
                          std::string_view path, int status, std::size_t bodyBytes);
