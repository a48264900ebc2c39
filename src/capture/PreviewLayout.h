#pragma once

// The preview dialog's size and the place of its button panel.

struct OuterSize {
    int width = 0;
    int height = 0;
    bool operator==(const OuterSize&) const = default;
};

// The dialog's outer size, frame and caption included, for a cut-out of
// width × height: room for the cut-out, never smaller than 310 × 174.
OuterSize PreviewOuterSize(int cutOutWidth, int cutOutHeight);

// The left of the button panel: half the dialog's outer width minus half the
// panel's width, each half rounded down.
int CentredPanelLeft(int outerWidth, int panelWidth);
