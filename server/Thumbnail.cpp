/*
 * Builds a gallery thumbnail from a stored JPEG in two stages: libjpeg's scaled decode first
 * shrinks it cheaply by a power of two, then AverageDown box-filters those pixels to the exact
 * thumbnail size before the result is encoded again.
 */
#include "Thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "capture/JpegCodec.h"

namespace {

// libjpeg decodes at 1/1, 1/2, 1/4 or 1/8; take the smallest picture that is
// still at least as large as the thumbnail, so the averaging below has pixels to work with.
int ScaleDenominator(PictureSize picture, PictureSize target)
{
    // Tries the strongest reduction first: for a 320 x 240 thumbnail, a 4000 x 3000 picture
    // decodes at 1/8 (500 x 375), a 2000 x 1500 one at 1/4, and a picture no larger than the
    // thumbnail at 1/1.
    for (const int denominator : {8, 4, 2}) {
        if (picture.width / denominator >= target.width && picture.height / denominator >= target.height)
            return denominator;
    }
    return 1;
}

// Each target pixel is the mean of the source pixels its area covers.
RgbImage AverageDown(const RgbImage& source, PictureSize target)
{
    RgbImage result;
    result.width = target.width;
    result.height = target.height;
    result.pixels.resize(static_cast<std::size_t>(target.width) * target.height * 3);
    for (int y = 0; y < target.height; ++y) {
        const int top = y * source.height / target.height;
        // Each span covers at least one source row or column, so count is never zero; with 500
        // columns into 320, target column 0 reads source column 0 and target column 1 reads
        // columns 1 and 2.
        const int bottom = std::max(top + 1, (y + 1) * source.height / target.height);
        for (int x = 0; x < target.width; ++x) {
            const int left = x * source.width / target.width;
            const int right = std::max(left + 1, (x + 1) * source.width / target.width);
            std::uint64_t sum[3] = {0, 0, 0};
            for (int sy = top; sy < bottom; ++sy) {
                const std::uint8_t* pixel = source.Row(sy) + static_cast<std::ptrdiff_t>(left) * 3;
                for (int sx = left; sx < right; ++sx, pixel += 3) {
                    sum[0] += pixel[0];
                    sum[1] += pixel[1];
                    sum[2] += pixel[2];
                }
            }
            const auto count = static_cast<std::uint64_t>(bottom - top) * (right - left);
            std::uint8_t* out = result.Row(y) + static_cast<std::ptrdiff_t>(x) * 3;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return result;
}

} // namespace

PictureSize ThumbnailSize(PictureSize picture)
{
    // The smallest of 1 and the two box ratios keeps the aspect and never enlarges: 1000 x 100
    // gives 0.32, so 320 x 32.
    const double scale = std::min({1.0, static_cast<double>(ThumbnailBox.width) / picture.width,
                                   static_cast<double>(ThumbnailBox.height) / picture.height});
    return {std::max(1, static_cast<int>(std::lround(picture.width * scale))),
            std::max(1, static_cast<int>(std::lround(picture.height * scale)))};
}

std::string MakeThumbnail(std::string_view jpeg, PictureSize picture)
{
    const PictureSize target = ThumbnailSize(picture);
    const RgbImage decoded = DecodeJpegScaled(jpeg, ScaleDenominator(picture, target));
    return EncodeJpeg(AverageDown(decoded, target), false);
}
