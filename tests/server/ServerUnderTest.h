#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "ConnectionLimits.h"
#include "QuorbelServer.h"
#include "ServerOptions.h"

// quorbel-server running in this process on 127.0.0.1 with a free port, on a
// thread of its own, until the object goes or Stop is called.
class ServerUnderTest {
public:
    explicit ServerUnderTest(const std::string& dataFolder, const std::function<void(ServerOptions&)>& adjust = {},
                             const ConnectionLimits& limits = {});
    ~ServerUnderTest();
    ServerUnderTest(const ServerUnderTest&) = delete;
    ServerUnderTest& operator=(const ServerUnderTest&) = delete;

    int Port() const { return server_->Port(); }
    const std::string& SiteUrl() const { return server_->SiteUrl(); }
    // A client that gives up after a few seconds, follows no redirect.
    std::unique_ptr<httplib::Client> Client() const;
    // Stops serving and waits until the requests in flight are answered.
    void Stop();
    // Waits (a minute at most) until every stored picture has its thumbnail or failed to get one.
    bool AwaitThumbnails() const;
    std::vector<std::string> LogLines() const;

private:
    mutable std::mutex logLock_;
    std::vector<std::string> log_;
    std::unique_ptr<QuorbelServer> server_;
    std::thread serving_;
};

// A JPEG of one colour, made with the project's codec.
std::string SolidJpeg(int width, int height, unsigned char red, unsigned char green, unsigned char blue);

// The command message as the client builds it, for a picture at `path`.
std::string UploadMessage(const std::string& path, const std::string& kind = "PIC");

// One multipart upload with the form fields the client sends; either may be left out.
struct UploadParts {
    std::optional<std::string> message;
    std::optional<std::string> image;
};
httplib::Result PostUpload(httplib::Client& client, const UploadParts& parts);

// The rows of the picture index, read straight from the database.
std::int64_t StoredRows(const std::string& dataFolder);
// The names in one of the store's folders ("pictures", "thumbnails", "incoming").
std::vector<std::string> FilesIn(const std::string& folder);

// What the server sent on a raw connection, and whether it closed the connection.
struct RawReply {
    std::string bytes;
    bool closedByServer = false;

    int Status() const;                            // from the status line; 0 when there is none
    std::string Body() const;                      // everything after the header block
    bool HasHeader(const std::string& line) const; // "Name: value", exactly
    // The first value of the header, as sent (the HTTP library's client would decode it).
    std::optional<std::string> Header(const std::string& name) const;
};

// A client connection to 127.0.0.1 that sends bytes exactly as given.
class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void Send(std::string_view bytes);
    // Reads until the server closes the connection or `limit` passes.
    RawReply ReadUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads until what came holds `marker`, the server closes the connection or `limit` passes.
    RawReply ReadUntil(std::string_view marker, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    int socket_ = -1;
};

RawReply RawExchange(int port, const std::string& request);
// A GET of `target` over HTTP/1.0.
RawReply RawGet(int port, const std::string& target);
