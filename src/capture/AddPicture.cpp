/*
 * Lets the user pick a JPEG file, passes it through FitJpegToBox with a 1024 by 768 bound into a
 * file of the same name in DataFolder, and asks for the upload of that copy as kind "PIC".
 */
#include "app/Main.h"
#include "capture/PictureFit.h"
#include "globals/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

namespace {
constexpr std::int32_t FitWidth = 1024;
constexpr std::int32_t FitHeight = 768;
} // namespace

void TfmMain::btnAddAPicClick()
{
    const auto picked = TheDialogs().OpenPicture("JPEG Image File (*.jpg, *.jpeg)|*.jpg;*.jpeg");
    // A cancelled dialog gives no file, and nothing is written or sent.
    if (!picked)
        return;
    const std::string destination = DataFolder + FileNamePart(*picked);
    FitJpegToBox(*picked, destination, FitWidth, FitHeight);
    StartUpload(destination, "PIC");
}

void TfmMain::FitJpegToBox(const std::string& source, const std::string& destination, std::int32_t widthBound,
                           std::int32_t heightBound)
{
    ::FitJpegToBox(source, destination, widthBound, heightBound);
}
