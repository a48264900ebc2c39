/*
 * RecordingShell stands in for the shell. Each Open call's address, owner and show command is
 * stored in calls, in order, and nothing is opened. Addresses lists just the addresses, and
 * ShellRecorder pairs this class with Shell through ScopedService.
 */
#pragma once
#include <string>
#include <vector>

#include "support/ScopedService.h"
#include "platform/Shell.h"

// Records every address handed to the shell instead of opening it.
class RecordingShell : public Shell {
public:
    struct Call {
        std::string address;
        ShellOwner owner;
        ShowCommand show;
    };

    void Open(const std::string& address, ShellOwner owner, ShowCommand show) override
    {
        calls.push_back({address, owner, show});
    }

    std::vector<std::string> Addresses() const
    {
        std::vector<std::string> addresses;
        for (const Call& call : calls)
            addresses.push_back(call.address);
        return addresses;
    }

    std::vector<Call> calls;
};

using ShellRecorder = ScopedService<Shell, RecordingShell>;
