#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/RgbImage.h"

// The JPEG codec on libjpeg. Decoder failures throw UserError("JPEG error #N")
// with libjpeg's message number (53 for data that is not a JPEG); warnings are
// ignored and the picture is taken as decoded.

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;
};

struct DecodedJpeg {
    RgbImage image;
    bool progressive = false;
};

JpegHeader ReadJpegHeader(std::string_view bytes);

// Full-size decode with the decoder's default settings, to 24-bit RGB.
DecodedJpeg DecodeJpeg(std::string_view bytes);

// Decode at 1/scaleDenominator of the full size (1, 2, 4 or 8): libjpeg's
// scaled decoding, for small previews and thumbnails.
RgbImage DecodeJpegScaled(std::string_view bytes, int scaleDenominator);

// Quality 90, three components, the encoder's defaults otherwise; progressive
// (libjpeg's simple progression) only when asked. The stream is built in memory.
std::string EncodeJpeg(const RgbImage& image, bool progressive);
