#pragma once
#include <string>

#include <httplib.h>

#include "ConnectionLimits.h"

// The HTTP library's server with each connection served through a
// ConnectionStream: every wait, the headers' size and a request's time are
// bounded by ConnectionLimits. A request that carries a body, an HTTP/1.0
// request and the last request a connection may make are answered with
// "Connection: close", and a closing connection reads what the client still
// sends for a moment, so that the reply is not lost to a reset.
//
// The library is Debian's compiled one: its CPPHTTPLIB_* limits are fixed at
// its build, which is why the limits live here.
class BoundedHttpServer : public httplib::Server {
public:
    explicit BoundedHttpServer(const ConnectionLimits& limits);

    // Binds the listening socket; port 0 takes a free one. Returns the port,
    // or -1 when the address cannot be bound.
    int Bind(const std::string& host, int port);
    bool IsListening() const;

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits limits_;
};
