// The JPEG decoder and the fitting of a picked picture, on any stream.
// Streams above 64 KiB, and pictures above MaxPixels, are left out so that the
// fuzzer spends its time on the decoder rather than on memory.
#include "FuzzSupport.h"
#include "capture/JpegCodec.h"
#include "capture/PictureFit.h"
#include "platform/UserError.h"

namespace {

constexpr std::size_t MaxInput = 64 * 1024;
constexpr std::uint64_t MaxPixels = 2'000'000;
constexpr int BoxWidth = 1024;
constexpr int BoxHeight = 768;

void CheckDecode(std::string_view stream, const JpegHeader& header)
{
    const DecodedJpeg decoded = DecodeJpeg(stream);
    Check(decoded.image.width == header.width && decoded.image.height == header.height,
          "the picture has the size its header gives");
    Check(decoded.image.pixels.size() == static_cast<std::size_t>(header.width) * header.height * 3,
          "the picture holds three bytes a pixel");
    const RgbImage small = DecodeJpegScaled(stream, 8);
    Check(small.width <= header.width && small.height <= header.height, "a scaled decode is no larger");
}

void CheckFit(std::string_view stream, const JpegHeader& header)
{
    const PictureSize expected = FitSize(header.width, header.height, BoxWidth, BoxHeight);
    std::string fitted;
    try {
        fitted = FitJpeg(stream, BoxWidth, BoxHeight);
    } catch (const UserError&) {
        // A fitted size without width or height cannot be coded: the encoder's failure.
        Check(expected.width < 1 || expected.height < 1, "a picture that decodes fits");
        return;
    }
    const JpegHeader written = ReadJpegHeader(fitted);
    Check(written.width == expected.width && written.height == expected.height, "the copy has the fitted size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    const std::string_view stream = AsText(data, size);
    try {
        const JpegHeader header = ReadJpegHeader(stream);
        if (static_cast<std::uint64_t>(header.width) * header.height > MaxPixels)
            return 0;
        CheckDecode(stream, header);
        CheckFit(stream, header);
    } catch (const UserError&) {
        // "JPEG error #N": the stream is refused, as it should be when it is damaged.
    }
    return 0;
}
