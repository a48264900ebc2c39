#include "capture/PreviewLayout.h"

#include <algorithm>

namespace {
constexpr int LeastWidth = 300;
constexpr int LeastHeight = 100;
// The dialog's frame beside the picture, and the frame, caption and button bar below it.
constexpr int ExtraWidth = 10;
constexpr int ExtraHeight = 74;
} // namespace

OuterSize PreviewOuterSize(int cutOutWidth, int cutOutHeight)
{
    return {std::max(cutOutWidth, LeastWidth) + ExtraWidth, std::max(cutOutHeight, LeastHeight) + ExtraHeight};
}

int CentredPanelLeft(int outerWidth, int panelWidth) { return outerWidth / 2 - panelWidth / 2; }
