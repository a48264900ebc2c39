/*
 * Adapts a connected socket to the HTTP library's stream interface, reading through a 16 KiB
 * buffer and bounding every wait with poll. Before each read or write, WaitFor takes the nearest
 * of the idle, header and request deadlines. BeginRequest restarts the request and header
 * deadlines and the header count, and AwaitRequest covers the keep-alive wait between requests.
 * While the headers last, read counts each byte it hands out, watching for the blank line that
 * ends them and refusing more than maxHeaderBytes.
 */
#include "ConnectionStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// AwaitRequest polls in slices no longer than this, so keepWaiting is asked at least this often:
// about 50 times over a 5000 ms keep-alive.
constexpr std::chrono::milliseconds StopCheckInterval{100};

// Leaves ip empty and port 0 when the address cannot be read or is neither IPv4 nor IPv6, since
// text starts zeroed.
void AddressOf(int socket, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    ip.clear();
    port = 0;
    if ((peer ? getpeername(socket, raw, &length) : getsockname(socket, raw, &length)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// Waits up to `timeout` for the events; true when they (or an error to report) came.
bool PollFor(int socket, short events, std::chrono::milliseconds timeout)
{
    pollfd entry{socket, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(0, timeout.count())));
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

ConnectionStream::ConnectionStream(int socket, const ConnectionLimits& limits) : socket_(socket), limits_(limits)
{
    BeginRequest();
}

bool ConnectionStream::AwaitRequest(const std::function<bool()>& keepWaiting)
{
    // Bytes still in the buffer mean the next request has begun arriving.
    if (begin_ != end_)
        return true;
    const auto giveUp = Clock::now() + limits_.keepAliveTimeout;
    while (keepWaiting()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0)
            return false;
        if (PollFor(socket_, POLLIN, std::min(left, StopCheckInterval)))
            return true;
    }
    return false;
}

void ConnectionStream::BeginRequest()
{
    // The deadlines run from this call, not from the connection's start; the constructor makes
    // this call for the first request.
    const auto now = Clock::now();
    requestDeadline_ = now + limits_.requestTimeout;
    headerDeadline_ = now + limits_.headerTimeout;
    inHeaders_ = true;
    headerBytes_ = 0;
    blankLineMatch_ = 0;
}

bool ConnectionStream::WaitFor(short events) const
{
    // Example: with an idle timeout of 30 s and the request deadline 8 s away, the wait is at most
    // 8 s; a deadline already past gives false without polling.
    auto deadline = std::min(Clock::now() + limits_.idleTimeout, requestDeadline_);
    if (inHeaders_)
        deadline = std::min(deadline, headerDeadline_);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 && PollFor(socket_, events, left);
}

bool ConnectionStream::is_readable() const { return begin_ != end_ || WaitFor(POLLIN); }

bool ConnectionStream::is_writable() const { return WaitFor(POLLOUT); }

ssize_t ConnectionStream::read(char* ptr, size_t size)
{
    if (begin_ == end_) {
        if (!WaitFor(POLLIN))
            return -1;
        ssize_t received;
        do {
            received = recv(socket_, buffer_.data(), buffer_.size(), 0);
        } while (received < 0 && errno == EINTR);
        if (received <= 0)
            return received;
        begin_ = 0;
        end_ = static_cast<std::size_t>(received);
    }
    const std::size_t count = std::min(size, end_ - begin_);
    // Counted before copying, so a read that passes the header limit hands out nothing.
    if (inHeaders_ && !CountHeaderBytes(count))
        return -1;
    std::memcpy(ptr, buffer_.data() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
}

bool ConnectionStream::CountHeaderBytes(std::size_t count)
{
    static constexpr char BlankLine[] = "\r\n\r\n";
    for (std::size_t i = 0; i < count && inHeaders_; ++i) {
        const char c = buffer_[begin_ + i];
        ++headerBytes_;
        // Example: after "\r\n\r" a further '\r' does not match the final '\n', so the match
        // restarts at 1, because that '\r' may begin a new "\r\n\r\n".
        if (c == BlankLine[blankLineMatch_])
            ++blankLineMatch_;
        else
            blankLineMatch_ = c == '\r' ? 1 : 0;
        if (blankLineMatch_ == 4)
            inHeaders_ = false;
    }
    return headerBytes_ <= limits_.maxHeaderBytes;
}

ssize_t ConnectionStream::write(const char* ptr, size_t size)
{
    if (!WaitFor(POLLOUT))
        return -1;
    ssize_t sent;
    do {
        // MSG_DONTWAIT keeps send from blocking after poll said writable, so it may send fewer
        // than size bytes; MSG_NOSIGNAL turns a closed peer into an error return instead of
        // SIGPIPE.
        sent = send(socket_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const { AddressOf(socket_, true, ip, port); }

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const { AddressOf(socket_, false, ip, port); }
