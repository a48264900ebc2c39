#pragma once
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/ScreenSource.h"
#include "platform/UserError.h"
#include "support/ScopedService.h"

// Hands out a set desktop picture instead of reading the screen, and records
// the order of the calls.
class FakeScreenSource : public ScreenSource {
public:
    DesktopPicture GrabDesktop() override
    {
        calls += "grab;";
        if (whileGrabbing)
            whileGrabbing();
        if (!failure.empty())
            throw UserError(failure);
        return desktop;
    }

    void WaitForDisplay() override { calls += "wait;"; }

    DesktopPicture desktop;
    // Runs at the moment of the grab, to look at the windows then.
    std::function<void()> whileGrabbing;
    // When set, a grab fails with this message.
    std::string failure;
    std::string calls;
};

using ScreenScript = ScopedService<ScreenSource, FakeScreenSource>;
