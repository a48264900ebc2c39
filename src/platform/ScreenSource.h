#pragma once
#include "capture/RgbImage.h"
#include "platform/ServiceSlot.h"

// The whole desktop, every display included, in the displays' own pixels.
struct DesktopPicture {
    RgbImage image;
    // Where the desktop's upper-left pixel lies in the window system's
    // coordinates, which windows are placed in.
    int left = 0;
    int top = 0;
    // Picture pixels per unit of window coordinates: 1 on an unscaled display,
    // the scale factor on a scaled one.
    double pixelRatio = 1;
};

// Reads the screen. The real one reads the display; tests install their own.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // Throws UserError when the screen cannot be read.
    virtual DesktopPicture GrabDesktop() = 0;
    // Returns once the display has carried out every change asked of it so
    // far, such as a window hidden, so that a grab cannot see it any more.
    virtual void WaitForDisplay() = 0;
};

inline ScreenSource& TheScreenSource() { return ServiceSlot<ScreenSource>::Get(); }
