/*
 * Makes test pictures, codes grey and CMYK JPEG streams through libjpeg, and reads a JPEG stream's
 * marker segments back to check how the stream was written. ReadJpegMarkers walks the segments
 * from the start marker. It hands quantisation-table payloads to ReadQuantTables and skips each
 * scan's coded data with SkipCodedData. ExpectWrittenByTheJpegRules then compares the tables it
 * finds with StandardTableForQuality90, which scales the example tables and reorders them through
 * ZigzagToNatural. Byte reads through string_view::at, so reading past the end of a stream or
 * payload throws std::out_of_range instead of reading beyond it.
 */
#include "TestPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>
#include <jpeglib.h>

namespace {

std::uint8_t Clamp(double value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)); }

// Codes `samples` with libjpeg's defaults for the colour space; `samples` holds rows of width ×
// components bytes, one row after another. With jpeg_std_error, a libjpeg error ends the process
// rather than throwing.
std::string Compress(int width, int height, int components, J_COLOR_SPACE space,
                     const std::vector<std::uint8_t>& samples)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines takes a non-const row pointer, hence the cast; next_scanline picks
        // the row to hand over.
        auto row = const_cast<JSAMPROW>(samples.data() +
                                        static_cast<std::size_t>(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated the buffer and set buffer and size when compression finished, so the
    // stream is copied out before the buffer is freed with std::free.
    std::string stream(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return stream;
}

// For each position in zigzag order, the index of the same coefficient in natural row-by-row
// order.
constexpr std::array<int, 64> ZigzagToNatural{
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The example tables of the JPEG standard (its annex K), in natural order.
constexpr std::array<int, 64> StandardLuminance{
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35,  55,  64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> StandardChrominance{
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Gives the byte as 0 to 255; string_view::at throws std::out_of_range past the end.
int Byte(std::string_view stream, std::size_t at) { return static_cast<std::uint8_t>(stream.at(at)); }

// The position just past the entropy-coded data that starts at `at`.
std::size_t SkipCodedData(std::string_view stream, std::size_t at)
{
    // Inside coded data, 0xFF followed by 0x00 is a stuffed byte, and 0xFF followed by 0xD0 to
    // 0xD7 is a restart marker; both belong to the data. Any other 0xFF pair starts the next
    // marker, and its 0xFF position is returned. Without one, the stream's size is returned, which
    // ends ReadJpegMarkers' loop.
    while (at + 1 < stream.size()) {
        const int next = Byte(stream, at + 1);
        if (Byte(stream, at) == 0xFF && next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
            return at;
        ++at;
    }
    return stream.size();
}

// A segment may hold several tables. Each starts with a byte whose high nibble gives the precision
// (0 for 8-bit values, otherwise 16-bit big-endian) and whose low nibble gives the table number.
// Then follow 64 values, kept in stream order. E.g. a leading byte 0x01 starts 8-bit table 1,
// which takes 65 bytes.
void ReadQuantTables(std::string_view payload, JpegMarkers& markers)
{
    std::size_t at = 0;
    while (at < payload.size()) {
        const int precision = Byte(payload, at) >> 4;
        const int number = Byte(payload, at) & 0x0F;
        ++at;
        std::array<int, 64> values{};
        for (int& value : values) {
            value = precision ? Byte(payload, at) << 8 | Byte(payload, at + 1) : Byte(payload, at);
            at += precision ? 2 : 1;
        }
        markers.quantTables.emplace_back(number, values);
    }
}

} // namespace

// Red rises with x and is lifted by 30 where (x/16 + y/16) is a multiple of 5, e.g. the 16-pixel
// block at x 48, y 32 (3 + 2 = 5), giving diagonal stripes. Green falls with y. Blue follows a
// sine and is clamped to 0..190.
RgbImage GradientPicture(int width, int height)
{
    RgbImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* pixel = image.Row(y);
        for (int x = 0; x < width; ++x, pixel += 3) {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            const bool edge = (x / 16 + y / 16) % 5 == 0;
            pixel[0] = Clamp(40 + 180 * u + (edge ? 30 : 0));
            pixel[1] = Clamp(200 - 150 * v);
            pixel[2] = Clamp(90 + 100 * std::sin(6 * u + 3 * v));
        }
    }
    return image;
}

// The pixel index y × width + x gives red its low byte, green its next byte and blue the index mod
// 7; e.g. index 300 gives 44, 1, 6.
RgbImage NumberedPicture(int width, int height)
{
    RgbImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int index = 0; index < width * height; ++index) {
        image.pixels[static_cast<std::size_t>(index) * 3] = static_cast<std::uint8_t>(index & 0xFF);
        image.pixels[static_cast<std::size_t>(index) * 3 + 1] = static_cast<std::uint8_t>(index >> 8);
        image.pixels[static_cast<std::size_t>(index) * 3 + 2] = static_cast<std::uint8_t>(index % 7);
    }
    return image;
}

// Only the sizes are checked, and a mismatch throws std::invalid_argument. The loop then runs over
// a's bytes, so both buffers are taken to hold width × height × 3 bytes.
int LargestDifference(const RgbImage& a, const RgbImage& b)
{
    if (a.width != b.width || a.height != b.height)
        throw std::invalid_argument("pictures of different sizes");
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        largest = std::max(largest, std::abs(a.pixels[i] - b.pixels[i]));
    return largest;
}

std::string GreyJpeg(int width, int height, const std::vector<std::uint8_t>& grey)
{
    return Compress(width, height, 1, JCS_GRAYSCALE, grey);
}

std::string CmykJpeg(int width, int height, const std::vector<std::uint8_t>& inks)
{
    return Compress(width, height, 4, JCS_CMYK, inks);
}

// Segments follow the start marker 0xFF 0xD8. Each has a two-byte big-endian length that counts
// itself, so its payload is length − 2 bytes. Anything but 0xFF where a marker belongs throws. The
// walk stops at 0xD9 or at the end of the stream.
JpegMarkers ReadJpegMarkers(std::string_view stream)
{
    JpegMarkers markers;
    if (stream.size() < 2 || Byte(stream, 0) != 0xFF || Byte(stream, 1) != 0xD8)
        throw std::invalid_argument("not a JPEG stream");
    std::size_t at = 2;
    while (at + 1 < stream.size()) {
        if (Byte(stream, at) != 0xFF)
            throw std::invalid_argument("no marker where one belongs");
        const int marker = Byte(stream, at + 1);
        at += 2;
        // A second 0xFF is fill: stepping back makes it the prefix of the marker that follows.
        if (marker == 0xFF) {
            --at;
            continue;
        }
        if (marker == 0xD9)
            break;
        const std::size_t length = static_cast<std::size_t>(Byte(stream, at) << 8 | Byte(stream, at + 1));
        const std::string_view payload = stream.substr(at + 2, length - 2);
        at += length;
        if (marker == 0xDB)
            ReadQuantTables(payload, markers);
        // Frame headers are 0xC0 to 0xCF, but 0xC4, 0xC8 and 0xCC are other segments. The payload
        // starts with precision (1 byte), height (2) and width (2), so byte 5 is the component
        // count.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            markers.frameMarker = marker;
            markers.components = Byte(payload, 5);
        }
        // Coded data after a scan header has no length of its own, so it is skipped to the next
        // marker. Counting scans tells a progressive stream (more than one) from a baseline one.
        if (marker == 0xDA) {
            ++markers.scans;
            at = SkipCodedData(stream, at);
        }
    }
    return markers;
}

// Table 0 takes the luminance table and any other number the chrominance table. Each value is
// scaled with rounding, kept within 1 to 255 and read in zigzag order to match the stream; e.g. a
// natural value of 99 gives (99 × 20 + 50) / 100 = 20.
std::array<int, 64> StandardTableForQuality90(int table)
{
    const std::array<int, 64>& natural = table == 0 ? StandardLuminance : StandardChrominance;
    // Quality 90 scales the example tables to 20 %.
    constexpr int percent = 200 - 2 * 90;
    std::array<int, 64> zigzag{};
    for (std::size_t k = 0; k < 64; ++k)
        zigzag[k] = std::clamp((natural[static_cast<std::size_t>(ZigzagToNatural[k])] * percent + 50) / 100, 1, 255);
    return zigzag;
}

// The ASSERT ends the function unless there are exactly two tables. Each table is then compared
// with the standard table chosen by its own number.
void ExpectWrittenByTheJpegRules(const std::string& stream, bool progressive)
{
    const JpegMarkers markers = ReadJpegMarkers(stream);
    EXPECT_EQ(markers.frameMarker, progressive ? 0xC2 : 0xC0);
    EXPECT_EQ(markers.scans > 1, progressive);
    EXPECT_EQ(markers.components, 3);
    ASSERT_EQ(markers.quantTables.size(), 2u);
    for (const auto& [number, values] : markers.quantTables)
        EXPECT_EQ(values, StandardTableForQuality90(number)) << "table " << number;
}
