#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "capture/RgbImage.h"

// Bringing a picked picture to the size of the fitting box and writing it anew.

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The size a width × height picture is written at. The box (the bounds
// themselves) applies only when both bounds are non-zero and the picture
// reaches both; otherwise the picture keeps its size. Then one side follows
// the picture's own aspect ratio: a landscape picture keeps the target width,
// a portrait one the target height, and a square one is made as wide as the
// target height.
// The product is formed in integers, the quotient in floating point, and a
// half goes to the even integer.
PictureSize FitSize(int width, int height, int widthBound, int heightBound);

// Nearest-neighbour stretch: target pixel (x, y) is source pixel
// (floor(x * W / w), floor(y * H / h)); pixels are dropped or repeated,
// nothing is smoothed. A size below 1 gives an empty picture.
RgbImage StretchNearest(const RgbImage& source, int width, int height);

// Decodes the JPEG stream at full size, stretches it to FitSize and codes it
// anew by the JPEG writing rules, progressive when the source has more than
// one scan. Throws UserError("JPEG error #N").
std::string FitJpeg(std::string_view coded, int widthBound, int heightBound);

// FitJpeg from the file `source` whole to the file `destination`. The destination is
// written whole at the end, so nothing is written when any step fails, and a
// source that is the destination itself is read before it is replaced.
// Throws UserError: the file-open message, "JPEG error #N", or the
// file-creation message (also when an upload holds the destination).
void FitJpegToBox(const std::string& source, const std::string& destination, int widthBound, int heightBound);
