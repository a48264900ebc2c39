#pragma once
#include <optional>
#include <vector>

#include "capture/RgbImage.h"

// The arithmetic of marking an area on the frozen desktop: where a mouse
// position falls in the picture, the corners of the drag, the rubber band and
// the cut-out.

struct PicturePoint {
    int x = 0;
    int y = 0;
    bool operator==(const PicturePoint&) const = default;
};

// The pixels from (left, top) up to, not including, (right, bottom).
struct PictureRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
    bool operator==(const PictureRect&) const = default;
};

// How the frozen picture lies in the overlay: its upper-left corner in view
// units, how many picture pixels one view unit holds (the display's scale
// factor), and the picture's size in pixels.
struct PictureView {
    double left = 0;
    double top = 0;
    double pixelRatio = 1;
    int width = 0;
    int height = 0;
};

// The picture position under a view position, kept within the picture: a
// corner may lie on the picture's right or bottom edge, never beyond it.
PicturePoint ToPicturePoint(double viewX, double viewY, const PictureView& view);

// The corners of one drag and the rubber band that shows them. The band is
// drawn by inversion, so drawing the same band again takes it away: every
// band handed out here is to be drawn once, in the order given.
class AreaSelection {
public:
    // A button went down: both corners at the press position. A band still
    // shown (a second button pressed during a drag) is handed out to be taken away.
    std::vector<PictureRect> Press(PicturePoint at);

    // The mouse moved. Only a drag with the left button moves the band: the
    // old band is handed out to be taken away, then the new one to be drawn.
    std::vector<PictureRect> Move(PicturePoint at, bool leftButtonHeld);

    struct Released {
        // The band still shown, to be taken away before the picture is cut.
        std::vector<PictureRect> bands;
        // Upper-left and lower-right corners: the release position decides
        // the second corner, not the last drawn band.
        PictureRect selection;
    };
    // Any button went up.
    Released Release(PicturePoint at);

    // The picture under the band was replaced: no band is shown any more. The
    // corners stay as they were until the next press.
    void PictureReplaced() { FBandShown = false; }

    int StartX() const { return FStartX; }
    int StartY() const { return FStartY; }
    int EndX() const { return FEndX; }
    int EndY() const { return FEndY; }

private:
    // The outline of the pixels between the corners; nothing for a flat drag.
    std::optional<PictureRect> Band() const;
    std::vector<PictureRect> TakeBandAway();

    int FStartX = 0;
    int FStartY = 0;
    int FEndX = 0;
    int FEndY = 0;
    bool FBandShown = false;
};

// Copies the selected pixels to the picture's upper-left corner (the two
// blocks may overlap) and cuts the picture down to the selection's size. The
// selection must lie within the picture.
void CutToSelection(RgbImage& picture, const PictureRect& selection);
