#pragma once
#include "platform/ScreenSource.h"

// The displays as the GUI library sees them: each one read in its own pixels
// and placed in one picture of the whole desktop.
class QtScreenSource : public ScreenSource {
public:
    DesktopPicture GrabDesktop() override;
    void WaitForDisplay() override;
};
