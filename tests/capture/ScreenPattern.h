#pragma once
#include <cstdint>

#include "capture/RgbImage.h"

// The picture that tests put on the screen: every pixel tells where it is, so
// a grab that is shifted, scaled or covered by a window does not match it.
inline void PatternPixel(int x, int y, std::uint8_t* rgb)
{
    rgb[0] = static_cast<std::uint8_t>(x);
    rgb[1] = static_cast<std::uint8_t>(y);
    rgb[2] = static_cast<std::uint8_t>((x >> 8) * 16 + (y >> 8) * 4 + ((x ^ y) & 3) * 64 + 1);
}

inline RgbImage PatternPicture(int width, int height)
{
    RgbImage picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            PatternPixel(x, y, picture.Row(y) + static_cast<std::size_t>(x) * 3);
    return picture;
}
