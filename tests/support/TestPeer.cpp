/*
 * Runs a loopback HTTP peer on one background thread. The thread polls the listener and a wake-up
 * pipe, accepts one connection at a time and takes the next PeerAnswer for it. It reads the
 * request head and, unless told not to, the body, then records the request under the mutex. It
 * sends the scripted bytes and ends the connection as the answer says. The destructor writes one
 * byte to the pipe, and every wait of the serving thread also polls that pipe, so even a stalled
 * connection ends at once.
 */
#include "support/TestPeer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Once more than this has arrived with no blank line, ReadHead gives up on the head.
constexpr std::size_t HeadLimit = 64 * 1024;

// Codes not listed here get the placeholder word "Status".
std::string Reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Adds each CR LF here, so callers pass header lines without line ends, e.g. {"Set-Cookie: s=1"}.
std::string HeaderBlock(const std::vector<std::string>& headers)
{
    std::string block;
    for (const std::string& line : headers)
        block += line + "\r\n";
    return block;
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads back the port that the kernel picked for a bind to port 0.
int BoundPort(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A request without a Content-Length header counts as having a zero-byte body.
std::uint64_t ContentLength(const PeerRequest& request)
{
    const auto value = request.Header("Content-Length");
    return value ? std::stoull(*value) : 0;
}

} // namespace

// For example, Http(404, "gone") gives "HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone".
PeerAnswer PeerAnswer::Http(int status, const std::string& body, const std::vector<std::string>& headers)
{
    return Raw("HTTP/1.0 " + std::to_string(status) + " " + Reason(status) + "\r\n" + HeaderBlock(headers) +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

PeerAnswer PeerAnswer::Chunked(int status, const std::vector<std::string>& chunks)
{
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                        "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    char size[32];
    for (const std::string& chunk : chunks) {
        // Chunk sizes are written in lower-case hex without padding: a 13-byte chunk is headed
        // "d\r\n".
        snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
        bytes += size + chunk + "\r\n";
    }
    return Raw(bytes + "0\r\n\r\n");
}

PeerAnswer PeerAnswer::Raw(std::string bytes)
{
    PeerAnswer answer;
    answer.bytes = std::move(bytes);
    return answer;
}

// Empty bytes: SendAnswer sends nothing, and the connection is then closed, reset or stalled as
// the ending says.
PeerAnswer PeerAnswer::Silent() { return PeerAnswer(); }

// Each modifier returns *this so that calls chain onto a factory result.
PeerAnswer& PeerAnswer::Before(std::string interimBytes)
{
    interim = std::move(interimBytes);
    return *this;
}

PeerAnswer& PeerAnswer::After(std::chrono::milliseconds wait)
{
    delay = wait;
    return *this;
}

PeerAnswer& PeerAnswer::WithoutReadingBody()
{
    readBody = false;
    return *this;
}

PeerAnswer& PeerAnswer::ThenStall()
{
    ending = Ending::Stall;
    return *this;
}

PeerAnswer& PeerAnswer::ThenReset()
{
    ending = Ending::Reset;
    return *this;
}

PeerAnswer& PeerAnswer::Trickle(std::size_t bytesPerPiece, std::chrono::milliseconds pauseBetween)
{
    piece = bytesPerPiece;
    pause = pauseBetween;
    return *this;
}

// This is everything before the first CR LF, or the whole head when it has none.
std::string PeerRequest::RequestLine() const { return head.substr(0, head.find("\r\n")); }

// Steps from CR LF to CR LF after the request line, and stops at the empty line that ends the head
// or at a line with no terminator.
std::vector<std::string> PeerRequest::HeaderLines() const
{
    std::vector<std::string> lines;
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start)
            break;
        lines.push_back(head.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Matches the name plus a colon on each line's prefix in any case, so "Host" does not match
// "Hostname:". Leading spaces of the value are dropped, so "Content-Length:  12" gives "12".
std::optional<std::string> PeerRequest::Header(const std::string& name) const
{
    const std::string wanted = Lower(name) + ":";
    for (const std::string& line : HeaderLines()) {
        if (Lower(line.substr(0, wanted.size())) == wanted) {
            const std::size_t value = line.find_first_not_of(' ', wanted.size());
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return std::nullopt;
}

// Binds loopback port 0 so that the kernel picks a free port. The serving thread starts last, once
// every descriptor it polls exists.
TestPeer::TestPeer(Keep keep) : keep_(keep), defaultAnswer_(PeerAnswer::Http(200, ""))
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    const sockaddr_in address = Loopback(0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 16) != 0)
        throw std::runtime_error("test peer: cannot listen on the loopback address");
    port_ = BoundPort(listener_);
    int wake[2];
    // The pipe lets the destructor wake the serving thread out of any poll it is blocked in.
    if (pipe2(wake, O_CLOEXEC) != 0)
        throw std::runtime_error("test peer: cannot make its wake-up pipe");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    server_ = std::thread([this] { Serve(); });
}

// Nothing ever reads the byte from the pipe, so it stays there. Every later poll on wakeRead_ sees
// it too, and each wait in Serve or Handle ends, which lets join return.
TestPeer::~TestPeer()
{
    const char stop = 1;
    (void)!write(wakeWrite_, &stop, 1);
    server_.join();
    close(listener_);
    close(wakeRead_);
    close(wakeWrite_);
}

std::string TestPeer::Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestPeer::Answer(PeerAnswer answer)
{
    std::lock_guard guard(lock_);
    answers_.push_back(std::move(answer));
}

void TestPeer::SetDefaultAnswer(PeerAnswer answer)
{
    std::lock_guard guard(lock_);
    defaultAnswer_ = std::move(answer);
}

std::vector<PeerRequest> TestPeer::Requests() const
{
    std::lock_guard guard(lock_);
    return requests_;
}

std::size_t TestPeer::ConnectionCount() const
{
    std::lock_guard guard(lock_);
    return connections_;
}

// Returns false if the limit passes first. Record notifies after each request it stores.
bool TestPeer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock guard(lock_);
    return recorded_.wait_for(guard, limit, [&] { return requests_.size() >= count; });
}

// Binds without listening and then closes the probe, so nothing listens on the port that was
// picked.
int TestPeer::UnusedPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(0);
    if (bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("test peer: cannot find a free port");
    const int port = BoundPort(probe);
    close(probe);
    return port;
}

// Handles connections strictly one after another. Other clients wait in the listen backlog until
// Handle returns.
void TestPeer::Serve()
{
    for (;;) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // On EINTR the loop just runs again; any other poll failure ends serving.
        if (poll(watched, 2, -1) < 0 && errno != EINTR)
            return;
        // Any activity on the wake pipe means the peer is ending.
        if (watched[1].revents)
            return;
        if (!(watched[0].revents & POLLIN))
            continue;
        // The socket is non-blocking, so every recv and send first waits in WaitFor and can be cut
        // short through the wake pipe.
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0)
            continue;
        {
            std::lock_guard guard(lock_);
            // Counted before any reading, so a connection that sends nothing still counts.
            ++connections_;
        }
        Handle(connection);
    }
}

// Called once for each connection before anything is read, so each queued answer goes to exactly
// one connection, in the order they were accepted.
PeerAnswer TestPeer::NextAnswer()
{
    std::lock_guard guard(lock_);
    if (answers_.empty())
        return defaultAnswer_;
    PeerAnswer next = std::move(answers_.front());
    answers_.pop_front();
    return next;
}

bool TestPeer::WaitReadable(int connection) { return WaitFor(connection, POLLIN, -1); }

// True only if the connection became ready and the wake pipe stayed quiet. A timeout, where poll
// returns 0, also gives false, and EINTR retries with the full timeout.
bool TestPeer::WaitFor(int connection, short events, int milliseconds)
{
    pollfd watched[2] = {{connection, events, 0}, {wakeRead_, POLLIN, 0}};
    for (;;) {
        const int ready = poll(watched, 2, milliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && !watched[1].revents;
    }
}

// poll returns 0 only if the whole delay passes without the wake byte. A zero delay skips poll
// altogether.
bool TestPeer::Pause(std::chrono::milliseconds delay)
{
    if (delay.count() == 0)
        return true;
    pollfd wake{wakeRead_, POLLIN, 0};
    return poll(&wake, 1, static_cast<int>(delay.count())) == 0;
}

// Waits for POLLOUT before each send, so a full connection blocks only until the peer ends.
// MSG_NOSIGNAL turns a closed connection into an error return instead of SIGPIPE.
bool TestPeer::SendAll(int connection, std::string_view bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!WaitFor(connection, POLLOUT, -1))
            return false;
        const ssize_t wrote = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // On EAGAIN and EINTR the loop just tries again.
        if (wrote < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (wrote > 0)
            sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

// With piece 0 the bytes go out in one go. Otherwise 10 bytes with piece 4, for example, go out as
// 4, 4 and 2, with a pause before the second and third piece.
bool TestPeer::SendAnswer(int connection, const PeerAnswer& answer)
{
    const std::string_view bytes = answer.bytes;
    if (answer.piece == 0)
        return SendAll(connection, bytes);
    for (std::size_t at = 0; at < bytes.size(); at += answer.piece) {
        if ((at > 0 && !Pause(answer.pause)) || !SendAll(connection, bytes.substr(at, answer.piece)))
            return false;
    }
    return true;
}

// Reads what has arrived into buffer_; 0 when the connection closed or failed, or the peer ends.
std::size_t TestPeer::Receive(int connection)
{
    for (;;) {
        if (!WaitReadable(connection))
            return 0;
        // Reads at most the 256 KiB that buffer_ holds; the data stays valid only until the next
        // Receive.
        const ssize_t got = recv(connection, buffer_.data(), buffer_.size(), 0);
        if (got > 0)
            return static_cast<std::size_t>(got);
        // A return of 0 is the client's end of stream. Every other error except EAGAIN and EINTR
        // also ends the read.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return 0;
    }
}

// Gathers bytes until the first CR LF CR LF. The head keeps that blank line, and whatever came
// after it goes into early as the start of the body. At end of stream the partial bytes still
// become the head, so a cut-off request is recorded too.
bool TestPeer::ReadHead(int connection, PeerRequest& request, std::string& early)
{
    std::string received;
    for (;;) {
        const std::size_t end = received.find("\r\n\r\n");
        if (end != std::string::npos) {
            request.head = received.substr(0, end + 4);
            early = received.substr(end + 4);
            return true;
        }
        if (received.size() > HeadLimit)
            return false;
        const std::size_t got = Receive(connection);
        if (got == 0) {
            request.head = received;
            return false;
        }
        received.append(buffer_.data(), got);
    }
}

// Uses early first and then receives more, taking only what is still owed by Content-Length. For
// example, length 10 with 4 early bytes needs 6 more, and extra bytes are dropped. With
// Keep::HeadsOnly only bodyLength grows.
void TestPeer::ReadBody(int connection, const std::string& early, PeerRequest& request)
{
    const std::uint64_t length = ContentLength(request);
    const char* chunk = early.data();
    std::size_t size = early.size();
    for (;;) {
        // used never exceeds what remains, so length - bodyLength cannot go below zero.
        const std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - request.bodyLength));
        request.bodyLength += used;
        if (keep_ == Keep::WholeRequest)
            request.body.append(chunk, used);
        // A length of 0 returns here on the first pass, without receiving anything.
        if (request.bodyLength == length)
            return;
        size = Receive(connection);
        chunk = buffer_.data();
        // If the client closes early, bodyLength stays short of the announced length.
        if (size == 0)
            return;
    }
}

void TestPeer::Record(PeerRequest request)
{
    {
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(request));
    }
    recorded_.notify_all();
}

// Per connection the order is: take the answer, read the head, send the interim reply, read the
// body, record, wait the delay, send the answer, apply the ending, close.
void TestPeer::Handle(int connection)
{
    const PeerAnswer answer = NextAnswer();
    PeerRequest request{};
    std::string early;
    const bool headRead = ReadHead(connection, request, early);
    // The interim reply goes out before the body is read, as a 100 Continue would.
    if (headRead && !answer.interim.empty())
        SendAll(connection, answer.interim);
    if (headRead && answer.readBody)
        ReadBody(connection, early, request);
    // A connection that sent nothing leaves head empty and is not recorded, though it was counted.
    if (!request.head.empty())
        Record(std::move(request));

    // If the peer is ending or a send fails, the ending is skipped and the connection is just
    // closed.
    if (Pause(answer.delay) && SendAnswer(connection, answer)) {
        if (answer.ending == PeerAnswer::Ending::Reset) {
            // Linger on with a zero timeout makes the close below send a reset instead of the
            // normal close.
            const linger abortive{1, 0};
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
        } else if (answer.ending == PeerAnswer::Ending::Stall) {
            // Waits, reading nothing, until the client hangs up (POLLRDHUP) or the peer ends;
            // EINTR repeats the poll.
            pollfd watched[2] = {{connection, POLLRDHUP, 0}, {wakeRead_, POLLIN, 0}};
            while (poll(watched, 2, -1) < 0 && errno == EINTR) {
            }
        }
    }
    close(connection);
}
