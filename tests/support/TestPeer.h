#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// How the test peer answers one connection. Made by one of the factories, then
// shaped by the modifiers:
//   PeerAnswer::Http(404, "gone")
//   PeerAnswer::Http(200, "<RES>1</RES>", {"Set-Cookie: s=1"}).Before("HTTP/1.1 100 Continue\r\n\r\n")
//   PeerAnswer::Silent().ThenStall()
class PeerAnswer {
public:
    enum class Ending { Close, Reset, Stall };

    // "HTTP/1.0 <status> <reason>", the extra header lines, a Content-Length, the body.
    static PeerAnswer Http(int status, const std::string& body, const std::vector<std::string>& headers = {});
    // "HTTP/1.1 <status> <reason>" with the body in the given chunks (chunked coding).
    static PeerAnswer Chunked(int status, const std::vector<std::string>& chunks);
    // The bytes as they stand (a reply whose body ends when the connection closes).
    static PeerAnswer Raw(std::string bytes);
    // Sends nothing.
    static PeerAnswer Silent();

    // Sent as soon as the request's header block is in, before its body is read.
    PeerAnswer& Before(std::string interim);
    // Waits this long, once the request is read, before answering.
    PeerAnswer& After(std::chrono::milliseconds delay);
    // Answers once the header block is in and never reads the request body.
    PeerAnswer& WithoutReadingBody();
    // After the answer, holds the connection open, reading nothing, until the
    // client closes it or the peer ends.
    PeerAnswer& ThenStall();
    // After the answer, ends the connection with a reset instead of a close.
    PeerAnswer& ThenReset();
    // Sends the answer `piece` bytes at a time with `pause` between the pieces.
    PeerAnswer& Trickle(std::size_t piece, std::chrono::milliseconds pause);

    std::string interim;
    std::string bytes;
    std::chrono::milliseconds delay{0};
    bool readBody = true;
    Ending ending = Ending::Close;
    std::size_t piece = 0; // 0: all at once
    std::chrono::milliseconds pause{0};
};

// One request as the peer received it.
struct PeerRequest {
    std::string head;         // request line and header lines, up to and with the empty line
    std::string body;         // the body bytes (empty when the peer keeps heads only)
    std::uint64_t bodyLength; // how many body bytes arrived

    std::string RequestLine() const;
    // The header lines, without their CR LF, in the order they came.
    std::vector<std::string> HeaderLines() const;
    // The value of the first header of that name (any letter case), if present.
    std::optional<std::string> Header(const std::string& name) const;
};

// A raw HTTP peer on 127.0.0.1 (a free port) for tests: it takes one connection
// at a time, reads the request (header block, then as many body bytes as its
// Content-Length says), records it, and answers with the next scripted answer,
// or the default answer when none is queued.
class TestPeer {
public:
    enum class Keep { WholeRequest, HeadsOnly };

    explicit TestPeer(Keep keep = Keep::WholeRequest);
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string Address() const;

    // Queues the answer to a coming connection; answers are used in order.
    void Answer(PeerAnswer answer);
    // Used when no queued answer is left; at first Http(200, "").
    void SetDefaultAnswer(PeerAnswer answer);

    // The requests read so far, in order.
    std::vector<PeerRequest> Requests() const;
    std::size_t ConnectionCount() const;
    // Waits until `count` requests have been read, at most `limit`.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

    // A loopback port on which nobody listens (connections to it are refused).
    static int UnusedPort();

private:
    void Serve();
    void Handle(int connection);
    PeerAnswer NextAnswer();
    // Waits until the connection is ready for `events` or the peer ends; false then.
    bool WaitFor(int connection, short events, int milliseconds);
    bool WaitReadable(int connection);
    // Waits `delay` unless the peer ends first; false then.
    bool Pause(std::chrono::milliseconds delay);
    bool SendAll(int connection, std::string_view bytes);
    bool SendAnswer(int connection, const PeerAnswer& answer);
    std::size_t Receive(int connection);
    bool ReadHead(int connection, PeerRequest& request, std::string& early);
    void ReadBody(int connection, const std::string& early, PeerRequest& request);
    void Record(PeerRequest request);

    const Keep keep_;
    int listener_ = -1;
    int port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    mutable std::mutex lock_;
    mutable std::condition_variable recorded_;
    std::deque<PeerAnswer> answers_;
    PeerAnswer defaultAnswer_;
    std::vector<PeerRequest> requests_;
    std::size_t connections_ = 0;
    // Used by the serving thread only.
    std::vector<char> buffer_ = std::vector<char>(256 * 1024);
    std::thread server_;
};
