/*
 * Wraps an RgbImage's own pixel buffer as an RGB888 QImage without copying it; the pixmap is
 * converted from the read-only view.
 */
#include "capture/QtPicture.h"

namespace {
// Explicit, tightly packed row length, so QImage does not assume its default row alignment.
qsizetype BytesPerLine(const RgbImage& picture) { return static_cast<qsizetype>(picture.width) * 3; }
} // namespace

QImage ImageView(RgbImage& picture)
{
    if (picture.pixels.empty())
        return {};
    return QImage(picture.pixels.data(), picture.width, picture.height, BytesPerLine(picture), QImage::Format_RGB888);
}

QImage ImageView(const RgbImage& picture)
{
    if (picture.pixels.empty())
        return {};
    return QImage(picture.pixels.data(), picture.width, picture.height, BytesPerLine(picture), QImage::Format_RGB888);
}

QPixmap ToPixmap(const RgbImage& picture) { return QPixmap::fromImage(ImageView(picture)); }
