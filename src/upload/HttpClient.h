#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>

#include <curl/curl.h>

class MultipartBody;

// The HTTP client of the uploads. It speaks exactly what the picture service
// expects: "POST <path> HTTP/1.0" on a new connection each time, a fixed set of
// headers, cookies held in memory for the client's life (never on disk), no
// proxy, no redirects, no credentials. Every wait is bounded.
//
// One thread at a time may use a client; the upload worker owns it once it runs.
class HttpClient {
public:
    // A reply body above this size fails the attempt.
    static constexpr std::size_t ReplyLimit = 1 << 20;
    // A transfer that moves no byte for this long fails the attempt, unless
    // SetStallLimit gives another limit.
    static constexpr std::chrono::seconds DefaultStallLimit{120};

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Until it is set, the HTTP library's own limit (300 s) applies.
    void SetConnectTimeout(std::chrono::milliseconds timeout);
    // At least one second: the HTTP library counts the stall in whole seconds.
    void SetStallLimit(std::chrono::seconds limit);

    // Sends `body` to `url` and reads the reply. For a 2xx status `replyBody`
    // ends as the reply's body, byte for byte; any other outcome throws UserError
    // naming the cause. A stop requested through `abort` ends the transfer at once
    // (it closes the connection under it) and throws.
    void Post(const std::string& url, MultipartBody& body, std::string& replyBody, std::stop_token abort);

private:
    class Connections;
    struct Transfer;

    static size_t ReadBody(char* buffer, size_t size, size_t count, void* transfer);
    static size_t WriteReply(char* data, size_t size, size_t count, void* transfer);
    static int CheckAbort(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t OpenConnection(void* connections, curlsocktype purpose, curl_sockaddr* address);
    static int CloseConnection(void* connections, curl_socket_t socket);

    void SetFixedOptions();
    [[noreturn]] void ThrowFailure(CURLcode code, const Transfer& transfer, const char* detail) const;

    CURL* curl_;
    std::unique_ptr<Connections> connections_;
    std::chrono::milliseconds connectTimeout_{0};
    std::chrono::seconds stallLimit_ = DefaultStallLimit;
};
