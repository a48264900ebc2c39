#include <QLabel>
#include <chrono>
#include <thread>
#include <utility>

#include "app/Main.h"
#include "capture/BmpFile.h"
#include "capture/QtPicture.h"
#include "globals/Globals.h"
#include "platform/Dialogs.h"
#include "platform/ScreenSource.h"

namespace {
// Time for the windows below the hidden main window to repaint themselves.
constexpr auto RepaintTime = std::chrono::milliseconds(500);
constexpr const char* CaptureJpegName = "quorbelclient.jpg";
} // namespace

void TfmMain::btnSendMyScreenClick()
{
    if (TheDialogs().Message("Information", "This will send your full screen. Proceed?", MessageIcon::Information,
                             MessageButtons::OkCancel) != MessageResult::Ok)
        return;
    RgbImage desktop;
    CaptureWhileHidden([&] { CaptureScreen(desktop); });
    HoldCapture(std::move(desktop));
    show();
    repaint();
    SendCapture("desktop-orig.bmp", "DTOP");
}

void TfmMain::CaptureWhileHidden(const std::function<void()>& capture)
{
    hide();
    TheScreenSource().WaitForDisplay();
    // The UI thread sleeps: no handler of this program runs meanwhile.
    std::this_thread::sleep_for(RepaintTime);
    try {
        capture();
    } catch (...) {
        // The window comes back before the failure is shown.
        show();
        throw;
    }
}

void TfmMain::CaptureScreen(RgbImage& bitmap) { bitmap = TheScreenSource().GrabDesktop().image; }

void TfmMain::BitmapFileToJpeg(const std::string& bitmapFile, const std::string& jpegFile)
{
    ::BitmapFileToJpeg(bitmapFile, jpegFile);
}

void TfmMain::HoldCapture(RgbImage picture)
{
    FCapture = std::move(picture);
    imgCapture->setPixmap(ToPixmap(FCapture));
}

// The JPEG is made from the file just written, not from the picture in memory.
void TfmMain::SendCapture(const std::string& bitmapName, const std::string& imageKind)
{
    const std::string bitmapFile = DataFolder + bitmapName;
    WriteBmpFile(bitmapFile, FCapture);
    const std::string jpegFile = DataFolder + CaptureJpegName;
    BitmapFileToJpeg(bitmapFile, jpegFile);
    StartUpload(jpegFile, imageKind);
}
