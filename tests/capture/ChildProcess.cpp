/*
 * Starts a program through posix_spawnp, which searches PATH, with an argument vector and an
 * edited copy of the parent's environment. The child is reaped either in Wait or, after SIGTERM,
 * in the destructor. pid_ becomes -1 once the child is reaped, so neither path waits on it twice.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// Keeps each parent variable whose name is not in changes, then appends the ones given a value; a
// nullopt entry thus removes the variable. An entry without '=' is matched by its whole text.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('='))))
            entries.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            entries.push_back(name + "=" + *value);
    return entries;
}

// The pointers point into texts, so that vector must outlive every use of the result; the trailing
// null ends the array as the exec family requires.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::optional<std::string>>& environment, int inheritedFd)
{
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = ChildEnvironment(environment);
    std::vector<char*> argumentPointers = Pointers(arguments);
    std::vector<char*> variablePointers = Pointers(variables);
    // Clearing FD_CLOEXEC lets the child inherit the descriptor under the same number; it is set
    // again in the parent whether or not the spawn succeeded.
    if (inheritedFd >= 0)
        fcntl(inheritedFd, F_SETFD, 0);
    const int failure =
        posix_spawnp(&pid_, arguments[0].c_str(), nullptr, nullptr, argumentPointers.data(), variablePointers.data());
    if (inheritedFd >= 0)
        fcntl(inheritedFd, F_SETFD, FD_CLOEXEC);
    if (failure != 0)
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failure));
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls with WNOHANG every 20 ms until the deadline; a child ended by a signal also gives
    // nullopt.
    while (pid_ > 0) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Reads the Linux /proc/self/exe link to find this program's own path.
std::string ChildProcess::SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
