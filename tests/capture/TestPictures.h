#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/RgbImage.h"

// Pictures made for the tests, and a reader of the markers of JPEG streams.

// Smooth gradients with a few hard edges: what a photograph gives a coder.
RgbImage GradientPicture(int width, int height);

// Every pixel a different colour (its index spread over R, G and B), for
// following where each pixel goes.
RgbImage NumberedPicture(int width, int height);

// The largest difference of one channel between two pictures of the same size.
int LargestDifference(const RgbImage& a, const RgbImage& b);

// Single-component and Adobe-CMYK JPEG streams, coded with libjpeg directly.
std::string GreyJpeg(int width, int height, const std::vector<std::uint8_t>& grey);
std::string CmykJpeg(int width, int height, const std::vector<std::uint8_t>& inks);

// What a JPEG stream's markers tell.
struct JpegMarkers {
    int frameMarker = 0;  // 0xC0 baseline, 0xC2 progressive, ...
    int components = 0;
    int scans = 0;
    // Quantisation tables by their number, the 64 values in the stream's zigzag order.
    std::vector<std::pair<int, std::array<int, 64>>> quantTables;
};
JpegMarkers ReadJpegMarkers(std::string_view stream);

// The tables of the JPEG standard's example (luminance 0, chrominance 1)
// scaled for quality 90 by the usual quality scale, in zigzag order.
std::array<int, 64> StandardTableForQuality90(int table);

// Checks the JPEG writing rules on a written stream: three components, the
// quality 90 tables, and baseline (one scan) or progressive as asked.
void ExpectWrittenByTheJpegRules(const std::string& stream, bool progressive);
