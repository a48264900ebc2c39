#pragma once
#include <QImage>
#include <QPixmap>

#include "capture/RgbImage.h"

// Plain RGB pictures seen by the widgets that paint and show them.

// A view on the picture's own pixels: painting on it changes the picture. It
// must not outlive the picture or a change of its size. Null for an empty picture.
QImage ImageView(RgbImage& picture);

// A read-only view; painting on it paints on a copy.
QImage ImageView(const RgbImage& picture);

QPixmap ToPixmap(const RgbImage& picture);
