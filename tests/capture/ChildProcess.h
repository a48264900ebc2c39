#pragma once
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A program started without a shell, ended when the object goes if it still runs.
class ChildProcess {
public:
    // A value in `environment` sets that variable for the child, nullopt
    // removes it; the rest of the parent's environment is passed on.
    // `inheritedFd` stays open in the child under its own number.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::optional<std::string>>& environment = {}, int inheritedFd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code, or nullopt when the program did not end within `limit`
    // (it is terminated then) or ended by a signal.
    std::optional<int> Wait(std::chrono::milliseconds limit);

    // This test program's own path, to run some of its tests in a child.
    static std::string SelfPath();

private:
    pid_t pid_ = -1;
};
