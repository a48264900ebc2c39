#include "BoundedHttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ConnectionStream.h"

namespace {

constexpr int ListenBacklog = 128;
constexpr std::size_t LingerBytes = std::size_t{1024} * 1024;
constexpr int LingerMilliseconds = 2000;

bool CarriesBody(const httplib::Request& request)
{
    return request.has_header("Transfer-Encoding") ||
           request.get_header_value("Content-Length").find_first_not_of('0') != std::string::npos;
}

// Address reuse lets the service start again while its old connections wind
// down; unlike the library's default, no port sharing: a second service on the
// same address must fail to start, not take half of the connections.
void ReuseAddressOnly(socket_t socket)
{
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void MarkLastRequest(httplib::Request& request)
{
    request.headers.erase("Connection");
    request.headers.emplace("Connection", "close");
}

// Stops sending, then takes in what the client still sends until it closes,
// within limits: closing with unread bytes would reset the connection and
// could destroy the reply before the client has read it.
void CloseGently(int socket)
{
    shutdown(socket, SHUT_WR);
    char scratch[16 * 1024];
    std::size_t drained = 0;
    pollfd entry{socket, POLLIN, 0};
    while (drained < LingerBytes && poll(&entry, 1, LingerMilliseconds) > 0) {
        const ssize_t received = recv(socket, scratch, sizeof scratch, 0);
        if (received <= 0)
            break;
        drained += static_cast<std::size_t>(received);
    }
    close(socket);
}

} // namespace

BoundedHttpServer::BoundedHttpServer(const ConnectionLimits& limits) : limits_(limits)
{
    const std::size_t workers = limits_.workerThreads;
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    set_socket_options(ReuseAddressOnly);
    set_keep_alive_max_count(limits_.requestsPerConnection);
    const auto idleSeconds = std::chrono::duration_cast<std::chrono::seconds>(limits_.idleTimeout).count();
    set_read_timeout(std::max<time_t>(1, idleSeconds));
    set_write_timeout(std::max<time_t>(1, idleSeconds));
}

int BoundedHttpServer::Bind(const std::string& host, int port)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // The library's backlog of 5 would drop connections under a burst of uploads.
    if (bound > 0)
        ::listen(svr_sock_, ListenBacklog);
    return bound;
}

bool BoundedHttpServer::IsListening() const { return svr_sock_ != INVALID_SOCKET; }

bool BoundedHttpServer::process_and_close_socket(socket_t sock)
{
    ConnectionStream stream(sock, limits_);
    bool ok = false;
    for (std::size_t left = limits_.requestsPerConnection; left > 0; --left) {
        if (!stream.AwaitRequest([this] { return IsListening(); }))
            break;
        stream.BeginRequest();
        bool parsed = false;
        bool lastRequest = false;
        bool connectionClosed = false;
        ok = process_request(stream, left == 1, connectionClosed, [&](httplib::Request& request) {
            parsed = true;
            lastRequest = left == 1 || request.version == "HTTP/1.0" || CarriesBody(request) || !IsListening() ||
                          request.get_header_value("Connection") == "close";
            if (lastRequest)
                MarkLastRequest(request);
        });
        // A request that did not parse leaves the stream at an unknown place.
        if (!ok || !parsed || connectionClosed || lastRequest)
            break;
    }
    CloseGently(sock);
    return ok;
}
