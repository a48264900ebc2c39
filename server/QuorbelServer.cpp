/*
 * Puts the picture store, thumbnail worker, page router and upload endpoint behind one bounded
 * HTTP server. Every request first passes Route, which answers pages and refuses unfit uploads
 * from their headers alone. Only an acceptable POST to the upload path reaches AnswerUpload, which
 * streams the body into an incoming file. Send copies each reply onto the library's response, and
 * FillErrorBody gives a body to any error the library or a thrown exception leaves empty. Run and
 * Stop share two atomics, so a stop from another thread works before, during or after the start of
 * the accept loop.
 */
#include "QuorbelServer.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "AccessLog.h"
#include "ReceivedUpload.h"
#include "SitePages.h"
#include "platform/UserError.h"

namespace {

constexpr const char* UploadPath = "/quorbel-api.php";
constexpr const char* HtmlType = "text/html; charset=utf-8";

// Room for the command message and the multipart framing around the picture.
constexpr std::uint64_t EnvelopeBytes = std::uint64_t{64} * 1024;

// Installed as default headers for every reply; built once on first use and kept for the rest of
// the process.
const httplib::Headers& SecurityHeaders()
{
    static const httplib::Headers headers{
        {"Content-Security-Policy",
         "default-src 'none'; img-src 'self'; style-src 'self'; base-uri 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    return headers;
}

// The library's set_header adds a header line; a reply replaces what it names.
void ReplaceHeader(httplib::Response& response, const std::string& name, const std::string& value)
{
    // Erasing first leaves one line for the name, so a reply's own value wins over a default
    // header of the same name.
    response.headers.erase(name);
    response.set_header(name, value);
}

void Send(HttpReply reply, httplib::Response& response)
{
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        ReplaceHeader(response, name, value);
    // A reply with an empty content type has no body of its own: the response keeps the body it
    // had, though status and headers are still applied.
    if (!reply.contentType.empty()) {
        response.body = std::move(reply.body);
        ReplaceHeader(response, "Content-Type", reply.contentType);
    }
}

std::string SiteUrlFor(const ServerOptions& options, int port)
{
    if (!options.siteUrl.empty())
        return options.siteUrl;
    const bool anyAddress = options.listenHost == "0.0.0.0" || options.listenHost == "::";
    std::string host = anyAddress ? "localhost" : options.listenHost;
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port);
}

std::string StatusReason(int status)
{
    switch (status) {
    case 400: return "Bad request";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 411: return "Length required";
    case 413: return "Too large";
    case 414: return "Address too long";
    case 415: return "Unsupported media type";
    case 416: return "Range not satisfiable";
    default: return status < 500 ? "Request refused" : "Internal failure";
    }
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

} // namespace

// The members are built in their declaration order, which this list follows: port_ must be bound
// before siteUrl_ is derived from it. The request limit is the picture limit plus the envelope: 20
// MB gives 20 × 1048576 + 65536 = 21037056 bytes.
QuorbelServer::QuorbelServer(const ServerOptions& options, LogSink log, const ConnectionLimits& limits)
    : log_(std::move(log)), maxRequestBytes_(options.maxUploadMb * 1024 * 1024 + EnvelopeBytes),
      store_(options.dataFolder), thumbnails_(store_, log_), http_(limits),
      port_(http_.Bind(options.listenHost, options.listenPort)), siteUrl_(SiteUrlFor(options, port_)),
      router_(store_, siteUrl_, options.maxUploadMb),
      upload_(store_, thumbnails_, UploadLimits{options.maxUploadMb * 1024 * 1024, options.latestClientId})
{
    if (port_ <= 0)
        throw UserError("Cannot listen on " + options.listenHost + ":" + std::to_string(options.listenPort));
    InstallHandlers();
}

void QuorbelServer::InstallHandlers()
{
    http_.set_default_headers(SecurityHeaders());
    http_.set_payload_max_length(maxRequestBytes_);
    http_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) { return Route(request, response); });
    // Registered with a content reader, so AnswerUpload reads the body in pieces and the library
    // never holds it whole.
    http_.Post(UploadPath, [this](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) { AnswerUpload(request, response, reader); });
    http_.set_error_handler(
        [this](const httplib::Request& request, httplib::Response& response) { FillErrorBody(request, response); });
    http_.set_exception_handler(
        [this](const httplib::Request& request, httplib::Response& response, std::exception_ptr failure) {
            std::string reason = "unknown failure";
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                reason = error.what();
            } catch (...) {
            }
            log_("failure while answering " + request.method + " " + request.path + ": " + reason);
            // Cleared because FillErrorBody fills only an empty body; a partly built body would
            // otherwise go out as it is.
            response.status = 500;
            response.body.clear();
            FillErrorBody(request, response);
        });
    http_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        log_(AccessLogLine(Now(), request.remote_addr, request.method, request.path, response.status,
                           response.body.size()));
    });
}

// Everything but the upload's body is decided here, before any body is read:
// the pages, wrong methods, and uploads the service will not take in.
httplib::Server::HandlerResponse QuorbelServer::Route(const httplib::Request& request, httplib::Response& response)
{
    using Result = httplib::Server::HandlerResponse;
    // The first match answers: a method other than POST gets 405, a chunked or unsized body 411,
    // an encoding other than identity 415, a declared length over the whole request limit 413.
    // Unhandled hands the request on to the POST handler, which reads the body.
    if (request.path == UploadPath) {
        if (request.method != "POST") {
            Send(UploadRefusal(405, "uploads are sent with POST"), response);
            response.set_header("Allow", "POST");
        } else if (request.has_header("Transfer-Encoding") || !request.has_header("Content-Length")) {
            Send(UploadRefusal(411, "the upload needs a Content-Length"), response);
        } else if (request.has_header("Content-Encoding") &&
                   request.get_header_value("Content-Encoding") != "identity") {
            Send(UploadRefusal(415, "the upload must not be content-encoded"), response);
        } else if (request.get_header_value<std::uint64_t>("Content-Length") > maxRequestBytes_) {
            Send(UploadRefusal(413, "the picture is larger than the service takes"), response);
        } else {
            return Result::Unhandled;
        }
        return Result::Handled;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        Send({405, HtmlType, ErrorPage("Method not allowed (error 405)", "Pages are read with GET."), {}}, response);
        response.set_header("Allow", "GET, HEAD");
        return Result::Handled;
    }
    Send(router_.Handle({request.path, request.params, request.get_header_value("If-None-Match")}), response);
    return Result::Handled;
}

void QuorbelServer::AnswerUpload(const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& reader)
{
    if (!request.is_multipart_form_data()) {
        Send(UploadRefusal(400, "the upload is not multipart form data"), response);
        return;
    }
    ReceivedUpload upload;
    // A UserError from writing the picture goes on to the exception handler, which logs it and
    // answers 500.
    if (!ReceiveUpload(reader, store_.IncomingFolder(), upload)) {
        // FillErrorBody gives the library's status its text.
        response.status = std::max(response.status, 400);
        return;
    }
    // A form without an "image" part reaches the endpoint with a null image.
    Send(upload_.Handle(upload.message, upload.image ? &*upload.image : nullptr), response);
}

// Replies the library makes on its own (a malformed request, a body too
// large) and failures get a body here.
void QuorbelServer::FillErrorBody(const httplib::Request& request, httplib::Response& response)
{
    if (!response.body.empty())
        return;
    const std::string reason = StatusReason(response.status);
    // An upload client gets the upload refusal format instead of an HTML page, with the status
    // kept.
    if (request.path == UploadPath) {
        Send(UploadRefusal(response.status, reason), response);
        return;
    }
    const std::string title = reason + " (error " + std::to_string(response.status) + ")";
    Send({response.status, HtmlType, ErrorPage(title, "The service could not answer this request."), {}}, response);
}

void QuorbelServer::Run()
{
    // Run sets Running before it reads stopRequested_, and Stop sets stopRequested_ before it
    // reads state_. So a Stop racing this start either makes Run skip the loop or sees Running and
    // keeps stopping it.
    state_ = RunState::Running;
    if (!stopRequested_)
        http_.listen_after_bind();
    state_ = RunState::Finished;
}

void QuorbelServer::Stop()
{
    stopRequested_ = true;
    // The library ignores a stop that comes before its accept loop has begun: repeat until it took.
    while (state_ == RunState::Running && http_.IsListening()) {
        if (http_.is_running())
            http_.stop();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool QuorbelServer::AwaitThumbnails(std::chrono::milliseconds limit) { return thumbnails_.AwaitIdle(limit); }
