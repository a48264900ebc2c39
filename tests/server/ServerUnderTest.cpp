/*
 * Runs a QuorbelServer inside the test process on a background thread and talks to it in two ways:
 * through the HTTP library's client, or through raw loopback sockets that send bytes unchanged.
 * ServerUnderTest owns the server and its serving thread. The server's log lines go into a
 * mutex-guarded vector that tests read back with LogLines. RawConnection sends a request and
 * collects the reply into a RawReply, whose accessors split out the status line, headers and body
 * by searching for CRLF pairs. The free helpers build JPEGs and upload messages, post multipart
 * uploads, and read the data folder and its SQLite index directly, bypassing the server.
 */
#include "ServerUnderTest.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "capture/JpegCodec.h"
#include "globals/Globals.h"

// The options start from loopback defaults and only then pass through `adjust`, so a test can
// override any of them, the port included.
ServerUnderTest::ServerUnderTest(const std::string& dataFolder, const std::function<void(ServerOptions&)>& adjust,
                                 const ConnectionLimits& limits)
{
    ServerOptions options;
    options.listenHost = "127.0.0.1";
    // Port 0 lets the system pick a free port, so parallel tests never collide; Port() asks the
    // server which one it got.
    options.listenPort = 0;
    options.dataFolder = dataFolder;
    if (adjust)
        adjust(options);
    // The log sink is called from the server's own threads, so each line is appended under
    // logLock_, the same lock LogLines copies under.
    server_ = std::make_unique<QuorbelServer>(
        options,
        [this](const std::string& line) {
            std::lock_guard lock(logLock_);
            log_.push_back(line);
        },
        limits);
    // The thread captures `this`, so the object must outlive it; the destructor's Stop joins the
    // thread before any member is destroyed.
    serving_ = std::thread([this] { server_->Run(); });
}

// Stopping here guarantees the serving thread never touches freed members, even when a test fails
// before calling Stop.
ServerUnderTest::~ServerUnderTest() { Stop(); }

std::unique_ptr<httplib::Client> ServerUnderTest::Client() const
{
    // Each call builds a new client with its own connection, so one test's slow request cannot tie
    // up another; the timeouts are in seconds.
    auto client = std::make_unique<httplib::Client>("127.0.0.1", Port());
    client->set_connection_timeout(5);
    client->set_read_timeout(10);
    client->set_write_timeout(10);
    return client;
}

void ServerUnderTest::Stop()
{
    // After the first join the thread is no longer joinable, so a second call, such as the
    // destructor after an explicit Stop, returns at once.
    if (!serving_.joinable())
        return;
    server_->Stop();
    serving_.join();
}

bool ServerUnderTest::AwaitThumbnails() const { return server_->AwaitThumbnails(std::chrono::minutes(1)); }

std::vector<std::string> ServerUnderTest::LogLines() const
{
    std::lock_guard lock(logLock_);
    return log_;
}

std::string SolidJpeg(int width, int height, unsigned char red, unsigned char green, unsigned char blue)
{
    RgbImage image;
    image.width = width;
    image.height = height;
    // The size is computed in std::size_t so that width times height times three cannot overflow
    // int; 640 x 480 gives 921600 bytes.
    image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = red;
        image.pixels[i + 1] = green;
        image.pixels[i + 2] = blue;
    }
    return EncodeJpeg(image, false);
}

std::string UploadMessage(const std::string& path, const std::string& kind) { return BuildCommandMessage(path, kind); }

httplib::Result PostUpload(httplib::Client& client, const UploadParts& parts)
{
    httplib::MultipartFormDataItems items;
    if (parts.message)
        items.push_back({"XML", *parts.message, "", ""});
    if (parts.image)
        items.push_back({"image", *parts.image, "/home/user/picture.jpg", "image/jpeg"});
    return client.Post("/quorbel-api.php", items);
}

std::int64_t StoredRows(const std::string& dataFolder)
{
    sqlite3* db = nullptr;
    const std::string path = dataFolder + "/pictures.db";
    // Opening read-only means a missing database file fails here instead of being created empty;
    // the handle may be set even on failure, so it is closed before throwing.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("test cannot open " + path);
    }
    sqlite3_stmt* count = nullptr;
    // -1 is returned when the query cannot be prepared or yields no row, for example when the
    // table is missing.
    std::int64_t rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM pictures", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The names are sorted so that tests can compare them with expected vectors regardless of
    // directory order.
    std::sort(names.begin(), names.end());
    return names;
}

int RawReply::Status() const
{
    // For "HTTP/1.1 200 OK" the code is the three characters starting at index 9; anything shorter
    // than 12 bytes or not starting like a status line gives 0.
    if (!bytes.starts_with("HTTP/1.") || bytes.size() < 12)
        return 0;
    return std::atoi(bytes.substr(9, 3).c_str());
}

std::string RawReply::Body() const
{
    const auto end = bytes.find("\r\n\r\n");
    // If the header block never ended, the body is empty rather than the whole reply.
    return end == std::string::npos ? std::string() : bytes.substr(end + 4);
}

bool RawReply::HasHeader(const std::string& line) const
{
    const auto end = bytes.find("\r\n\r\n");
    // The line must sit between two CRLFs, so it cannot match the status line or part of a longer
    // header; without a blank line the whole reply is searched.
    return bytes.substr(0, end).find("\r\n" + line + "\r\n") != std::string::npos;
}

std::optional<std::string> RawReply::Header(const std::string& name) const
{
    const std::string head = bytes.substr(0, bytes.find("\r\n\r\n"));
    // The walk starts after the status line and, on each pass, takes the text between one CRLF and
    // the next; names are compared case-insensitively and leading spaces are dropped from the
    // value.
    std::size_t line = head.find("\r\n");
    while (line != std::string::npos) {
        const std::size_t start = line + 2;
        line = head.find("\r\n", start);
        const std::string header = head.substr(start, line == std::string::npos ? std::string::npos : line - start);
        const auto colon = header.find(':');
        if (colon != std::string::npos && strcasecmp(header.substr(0, colon).c_str(), name.c_str()) == 0)
            return header.substr(header.find_first_not_of(' ', colon + 1));
    }
    return std::nullopt;
}

RawConnection::RawConnection(int port)
{
    // SOCK_CLOEXEC keeps the socket from being inherited by any process the test starts.
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection throws after closing the socket; StopsListening in the tests relies on
    // that exception.
    if (socket_ < 0 || connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(socket_);
        throw std::runtime_error("test cannot connect to port " + std::to_string(port));
    }
}

RawConnection::~RawConnection() { close(socket_); }

void RawConnection::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return
        // instead of a SIGPIPE that would end the test process.
        const ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return; // the server may close early on purpose; what it answered is read next
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// An empty marker never matches, so reading goes on until the server closes the connection or the
// limit passes.
RawReply RawConnection::ReadUntilClosed(std::chrono::milliseconds limit) { return ReadUntil({}, limit); }

RawReply RawConnection::ReadUntil(std::string_view marker, std::chrono::milliseconds limit)
{
    RawReply reply;
    // The deadline is absolute: each poll waits only for what remains, so many short reads
    // together still stop within `limit`.
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    char buffer[16 * 1024];
    for (;;) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        pollfd entry{socket_, POLLIN, 0};
        // A timeout or a poll error returns what has arrived so far, with closedByServer left
        // false.
        if (wait.count() <= 0 || poll(&entry, 1, static_cast<int>(wait.count())) <= 0)
            return reply;
        const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
        // recv returns 0 on an orderly close; an error is treated the same way.
        if (got <= 0) {
            reply.closedByServer = true;
            return reply;
        }
        reply.bytes.append(buffer, static_cast<std::size_t>(got));
        // The marker is searched for in everything gathered so far, so it is found even when it
        // arrives split across two reads.
        if (!marker.empty() && reply.bytes.find(marker) != std::string::npos)
            return reply;
    }
}

RawReply RawGet(int port, const std::string& target)
{
    // HTTP/1.0 makes the server close the connection after its reply, which is what
    // ReadUntilClosed waits for.
    return RawExchange(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

RawReply RawExchange(int port, const std::string& request)
{
    RawConnection connection(port);
    connection.Send(request);
    return connection.ReadUntilClosed();
}
