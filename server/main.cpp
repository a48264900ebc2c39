#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "QuorbelServer.h"
#include "ServerOptions.h"
#include "platform/UserError.h"

namespace {

void LogToStandardError(const std::string& line)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// SIGINT and SIGTERM are taken by sigwait on the main thread: every other
// thread inherits the blocked mask, so no handler runs in the middle of a request.
sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

int Serve(const ServerOptions& options)
{
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    {
        QuorbelServer server(options, LogToStandardError);
        LogToStandardError("quorbel-server: serving " + server.SiteUrl() + " on " + options.listenHost + ":" +
                           std::to_string(server.Port()) + ", data in " + options.dataFolder);
        std::thread serving([&server] {
            server.Run();
            // Wakes the main thread when serving ended without a signal.
            kill(getpid(), SIGTERM);
        });
        int received = 0;
        sigwait(&signals, &received);
        LogToStandardError("quorbel-server: stopping");
        server.Stop();
        serving.join();
    } // the database is closed here
    LogToStandardError("quorbel-server: stopped");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const ServerOptions options = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << ServerUsage();
            return 0;
        }
        return Serve(options);
    } catch (const UserError& error) {
        std::cerr << "quorbel-server: " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "quorbel-server: unexpected failure: " << error.what() << "\n";
        return 1;
    }
}
