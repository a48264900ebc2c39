#pragma once
#include <chrono>
#include <cstddef>

// What one client may take of the service, so that a slow, silent or
// half-open peer cannot hold a worker forever.
struct ConnectionLimits {
    // The longest wait for the next byte in either direction.
    std::chrono::milliseconds idleTimeout{30'000};
    // The request line and all headers must have arrived within this time.
    std::chrono::milliseconds headerTimeout{30'000};
    // One whole request: headers, body and the reply.
    std::chrono::milliseconds requestTimeout{600'000};
    // How long an open connection may wait for its next request.
    std::chrono::milliseconds keepAliveTimeout{5'000};
    std::size_t maxHeaderBytes = std::size_t{16} * 1024;
    std::size_t requestsPerConnection = 100;
    std::size_t workerThreads = 16;
};
