/*
 * Sets the area overlay's callbacks to bring this window back or upload the held cut-out as
 * "AREA", then hides the window and starts the overlay.
 */
#include "app/Main.h"
#include "capture/AreaCapture.h"

void TfmMain::btnGrabAreaClick()
{
    fmAreaCapture->ShowMainWindow = [this] { show(); };
    fmAreaCapture->SendCutOut = [this](const RgbImage& cutOut) {
        HoldCapture(cutOut);
        show();
        SendAreaCapture();
    };
    CaptureWhileHidden([] { fmAreaCapture->BeginSelection(); });
}

void TfmMain::SendAreaCapture() { SendCapture("dtop-area1.bmp", "AREA"); }
