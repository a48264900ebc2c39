/*
 * Turns overlay positions into picture pixels and keeps the corners of one drag, handing out the
 * rectangles the overlay must invert to hide the old band and show the new. FBandShown records
 * whether a band is drawn, so each band is handed out once to be drawn and once to be taken away.
 * CutToSelection then shrinks the RGB picture in place to the released rectangle.
 */
#include "capture/AreaSelection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

int ToPictureAxis(double viewPosition, double pictureStart, double pixelRatio, int pictureLength)
{
    // Example: view x 100.3 with the picture starting at 0 and ratio 1.5 gives lround(150.45) =
    // 150; the clamp allows pictureLength itself, the exclusive right or bottom edge.
    const long position = std::lround((viewPosition - pictureStart) * pixelRatio);
    return static_cast<int>(std::clamp(position, 0L, static_cast<long>(pictureLength)));
}

} // namespace

PicturePoint ToPicturePoint(double viewX, double viewY, const PictureView& view)
{
    return {ToPictureAxis(viewX, view.left, view.pixelRatio, view.width),
            ToPictureAxis(viewY, view.top, view.pixelRatio, view.height)};
}

std::optional<PictureRect> AreaSelection::Band() const
{
    // The corners are put in order, so a drag up and to the left gives the same band as the
    // reverse drag.
    const PictureRect band{std::min(FStartX, FEndX), std::min(FStartY, FEndY), std::max(FStartX, FEndX),
                           std::max(FStartY, FEndY)};
    if (band.Empty())
        return std::nullopt;
    return band;
}

std::vector<PictureRect> AreaSelection::TakeBandAway()
{
    std::vector<PictureRect> bands;
    // Band() has a value here: FBandShown is set only after Band() gave one, and the corners have
    // not changed since.
    if (FBandShown)
        bands.push_back(*Band());
    FBandShown = false;
    return bands;
}

std::vector<PictureRect> AreaSelection::Press(PicturePoint at)
{
    std::vector<PictureRect> bands = TakeBandAway();
    FStartX = FEndX = at.x;
    FStartY = FEndY = at.y;
    return bands;
}

std::vector<PictureRect> AreaSelection::Move(PicturePoint at, bool leftButtonHeld)
{
    if (!leftButtonHeld)
        return {};
    std::vector<PictureRect> bands = TakeBandAway();
    FEndX = at.x;
    FEndY = at.y;
    if (const auto band = Band()) {
        bands.push_back(*band);
        FBandShown = true;
    }
    return bands;
}

AreaSelection::Released AreaSelection::Release(PicturePoint at)
{
    Released released{TakeBandAway(), {}};
    // Example: a press at x 50 and a release at x 20 give left 20 and right 50; a release at x 50
    // leaves both at 50, an empty selection.
    if (at.x > FStartX) {
        FEndX = at.x;
    } else {
        FEndX = FStartX;
        FStartX = at.x;
    }
    if (at.y > FStartY) {
        FEndY = at.y;
    } else {
        FEndY = FStartY;
        FStartY = at.y;
    }
    released.selection = {FStartX, FStartY, FEndX, FEndY};
    return released;
}

void CutToSelection(RgbImage& picture, const PictureRect& selection)
{
    // Negative sizes are rejected too, since they would turn into huge byte counts below.
    if (selection.left < 0 || selection.top < 0 || selection.right > picture.width ||
        selection.bottom > picture.height || selection.Width() < 0 || selection.Height() < 0)
        throw std::invalid_argument("selection outside the picture");
    const int width = selection.Width();
    const int height = selection.Height();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Row y of the cut-out never lies behind row y of the selection, so copying
    // from the top row down reads every source row before it is overwritten.
    for (int y = 0; y < height; ++y)
        std::memmove(picture.pixels.data() + static_cast<std::size_t>(y) * rowBytes,
                     picture.Row(selection.top + y) + static_cast<std::size_t>(selection.left) * 3, rowBytes);
    picture.width = width;
    picture.height = height;
    // The copied rows already sit at the front, so shrinking drops only pixels outside the
    // cut-out.
    picture.pixels.resize(rowBytes * static_cast<std::size_t>(height));
}
