#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

// A private virtual X display for tests that need their own screen layout,
// on a free display number; stopped when the object goes.
class XvfbDisplay {
public:
    // `screenOptions` such as {"-screen", "0", "1920x1080x24"}.
    explicit XvfbDisplay(const std::vector<std::string>& screenOptions);

    // The DISPLAY value, such as ":3".
    const std::string& Name() const { return name_; }

    // Divides the screen into displays: a monitor of the given geometry
    // ("800/203x600/152+800+0", xrandr's form) on the given output, or "none".
    void AddMonitor(const std::string& monitorName, const std::string& geometry, const std::string& output);

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};
