#pragma once
#include <string>
#include <string_view>

#include "capture/RgbImage.h"

// Windows bitmap files (BMP).

// A 24-bit bottom-up BMP: the file header, a BITMAPINFOHEADER, and the rows
// from the bottom up in blue-green-red order, each padded to four bytes.
std::string EncodeBmp(const RgbImage& image);

// Reads an uncompressed 24- or 32-bit BMP (32-bit also with the usual
// bit-field masks), bottom-up or top-down. Throws UserError
// "Bitmap image is not valid." for a damaged file and "Bitmap image format is
// not supported (...)." for other kinds.
RgbImage DecodeBmp(std::string_view bytes);

// Writes EncodeBmp(image) whole through WriteLockedFile.
void WriteBmpFile(const std::string& path, const RgbImage& image);
RgbImage ReadBmpFile(const std::string& path);

// Loads the BMP file and writes it to `jpegPath` as a baseline JPEG by the
// JPEG writing rules (quality 90, three components).
void BitmapFileToJpeg(const std::string& bmpPath, const std::string& jpegPath);
