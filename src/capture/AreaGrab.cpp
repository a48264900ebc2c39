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
    HideForCapture();
    try {
        fmAreaCapture->BeginSelection();
    } catch (...) {
        // The window comes back before the failure is shown.
        show();
        throw;
    }
}

void TfmMain::SendAreaCapture() { SendCapture("dtop-area1.bmp", "AREA"); }
