#pragma once
#include <string>
#include <utility>
#include <vector>

// One answer of the service, independent of the HTTP library that sends it.
struct HttpReply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};
