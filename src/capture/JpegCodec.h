#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/RgbImage.h"

// The JPEG codec on libjpeg. Decoder failures throw UserError("JPEG error #N")
// with libjpeg's message number (53 for data that is not a JPEG); warnings are
// ignored and the picture is taken as decoded. Encoder failures carry the same
// message form.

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

// Receives a picture row by row while it is decoded, so that a caller that
// keeps only part of it (a shrunken copy) never holds the whole picture.
class JpegRowSink {
public:
    virtual ~JpegRowSink() = default;
    // Once, before the first row: the size of the rows to come, the source's
    // colour components and whether it has more than one scan.
    virtual void Begin(const JpegHeader& output) = 0;
    // Room for row y: output.width * 3 bytes that the decoder fills with RGB.
    virtual std::uint8_t* RowBuffer(int y) = 0;
    // Row y is in the buffer that RowBuffer(y) gave.
    virtual void RowDone(int y) = 0;
};

JpegHeader ReadJpegHeader(std::string_view bytes);

// Full-size decode with the decoder's default settings, to 24-bit RGB.
// Greyscale sources come out grey, CMYK and YCCK sources are converted to RGB.
DecodedJpeg DecodeJpeg(std::string_view bytes);

// The same decode, handing each row, top row first, to `sink`.
void DecodeJpegRows(std::string_view bytes, JpegRowSink& sink);

// Decode at 1/scaleDenominator of the full size (1, 2, 4 or 8): libjpeg's
// scaled decoding, for small previews and thumbnails. Any other denominator
// throws std::invalid_argument.
RgbImage DecodeJpegScaled(std::string_view bytes, int scaleDenominator);

// Quality 90, three components, the encoder's defaults otherwise; progressive
// (libjpeg's simple progression) only when asked. The stream is built in memory.
std::string EncodeJpeg(const RgbImage& image, bool progressive);
