#pragma once
#include <array>
#include <chrono>
#include <functional>

#include <httplib.h>

#include "ConnectionLimits.h"

// One client connection as the HTTP library reads and writes it, with every
// wait bounded: each by the idle timeout, the headers by their size and
// their own deadline, a whole request by the request deadline.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int socket, const ConnectionLimits& limits);

    // Waits for the first byte of the next request: false when the connection
    // ends, the keep-alive time passes, or `keepWaiting` turns false.
    bool AwaitRequest(const std::function<bool()>& keepWaiting);
    // Starts the deadlines and the header count of the next request.
    void BeginRequest();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

private:
    using Clock = std::chrono::steady_clock;

    bool WaitFor(short events) const;
    // Counts the bytes about to be handed out while the headers last; false
    // once they pass the limit.
    bool CountHeaderBytes(std::size_t count);

    int socket_;
    const ConnectionLimits& limits_;
    Clock::time_point requestDeadline_;
    Clock::time_point headerDeadline_;
    bool inHeaders_ = true;
    std::size_t headerBytes_ = 0;
    int blankLineMatch_ = 0; // how much of "\r\n\r\n" the last bytes matched
    std::array<char, std::size_t{16} * 1024> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};
