#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "BoundedHttpServer.h"
#include "ConnectionLimits.h"
#include "PictureStore.h"
#include "ServerOptions.h"
#include "SiteRouter.h"
#include "ThumbnailWorker.h"
#include "UploadEndpoint.h"

// The picture service: the store, the pages and the upload address behind
// one HTTP server. Construction opens the data folder and binds the listening
// address; Run serves until Stop.
class QuorbelServer {
public:
    using LogSink = std::function<void(const std::string& line)>;

    // Throws UserError when the data folder cannot be used or the address not bound.
    QuorbelServer(const ServerOptions& options, LogSink log, const ConnectionLimits& limits = {});

    int Port() const { return port_; }
    const std::string& SiteUrl() const { return siteUrl_; }

    // Serves on the calling thread; returns after Stop, once the requests in
    // flight are answered.
    void Run();
    // From any thread: stops taking connections; Run then returns.
    void Stop();
    // Waits until every stored picture has its thumbnail (or failed to get
    // one); false when `limit` passes first.
    bool AwaitThumbnails(std::chrono::milliseconds limit);

private:
    void InstallHandlers();
    void AnswerUpload(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader);
    httplib::Server::HandlerResponse Route(const httplib::Request& request, httplib::Response& response);
    void FillErrorBody(const httplib::Request& request, httplib::Response& response);

    enum class RunState { NotStarted, Running, Finished };

    LogSink log_;
    std::uint64_t maxRequestBytes_;
    PictureStore store_;
    ThumbnailWorker thumbnails_;
    BoundedHttpServer http_;
    int port_;
    std::string siteUrl_;
    SiteRouter router_;
    UploadEndpoint upload_;
    std::atomic<RunState> state_{RunState::NotStarted};
    std::atomic<bool> stopRequested_{false};
};
