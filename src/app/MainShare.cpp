#include "app/Main.h"
#include "share/Social.h"

// Each opening makes its own window and releases exactly that one, so a share
// window opened after an upload can stand on top of one opened from the history.
void TfmMain::OpenShareWindow(const std::string& imageId, bool skipPreview)
{
    auto* fmSocial = new TfmSocial(this);
    if (!skipPreview)
        fmSocial->LoadPreview(FUploadFile);
    fmSocial->SetImageId(imageId);
    fmSocial->exec();
    fmSocial->deleteLater();
}
