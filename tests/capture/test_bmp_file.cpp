/*
 * Tests BMP coding and the bitmap-to-JPEG conversion against an independent reference. HandMadeBmp
 * writes files byte by byte in the layout a BmpKind describes. EncodeBmp's output is compared with
 * it, and DecodeBmp must read every kind back to the same pixels. Damaged and unsupported files
 * must fail with exact messages, caught through FailureOf. The on-disk tests use a fresh folder
 * per test. They check that BitmapFileToJpeg writes a baseline JPEG by the rules and leaves an
 * existing JPEG unchanged when it fails.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <filesystem>
#include <functional>

#include "TestPictures.h"
#include "capture/BmpFile.h"
#include "capture/JpegCodec.h"
#include "platform/FileLock.h"
#include "platform/UserError.h"
#include "support/FailureOf.h"
#include "support/FileBytes.h"
#include "support/TempHome.h"

namespace {


// Writes `value` little-endian into `size` bytes at `at`. The bytes must already exist: operator[]
// neither grows nor checks the string.
void Put(std::string& bytes, std::size_t at, std::uint32_t value, int size = 4)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// How a hand-made BMP file lays out its pixels.
struct BmpKind {
    // Compression 0 stores blue, green and red bytes; compression 3 stores a little-endian word
    // built from the masks. topDown stores a negative height and keeps the rows in picture order.
    int bits = 24;
    std::uint32_t compression = 0;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue, for compression 3
    // 40 is the basic header; the larger sizes used here, 108 and 124, hold the masks inside the
    // header.
    std::uint32_t headerSize = 40;
    bool topDown = false;
};

// Builds a BMP file of `picture` independently of the code under test.
std::string HandMadeBmp(const RgbImage& picture, const BmpKind& kind)
{
    const std::size_t pixelBytes = static_cast<std::size_t>(kind.bits / 8);
    // Rows are padded to a multiple of 4 bytes: width 5 at 24 bits gives 15 bytes and a stride of
    // 16.
    const std::size_t stride = (picture.width * pixelBytes + 3) / 4 * 4;
    // With a 40-byte header, the masks follow it as 12 extra bytes. A larger header already spans
    // the same bytes 54 to 65, so the masks are written there in both cases.
    const std::size_t masksAfterHeader = kind.compression == 3 && kind.headerSize == 40 ? 12 : 0;
    const std::size_t offset = 14 + kind.headerSize + masksAfterHeader;
    std::string bytes(offset + stride * picture.height, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The file size goes at 2 and the pixel offset at 10. The header then holds its size, width,
    // height (a negative height is stored as its two's complement), one plane, bits per pixel,
    // compression and image size. The resolution fields at 38 to 45 stay zero.
    Put(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
    Put(bytes, 10, static_cast<std::uint32_t>(offset));
    Put(bytes, 14, kind.headerSize);
    Put(bytes, 18, static_cast<std::uint32_t>(picture.width));
    Put(bytes, 22, static_cast<std::uint32_t>(kind.topDown ? -picture.height : picture.height));
    Put(bytes, 26, 1, 2);
    Put(bytes, 28, static_cast<std::uint32_t>(kind.bits), 2);
    Put(bytes, 30, kind.compression);
    Put(bytes, 34, static_cast<std::uint32_t>(stride * picture.height));
    for (std::size_t i = 0; i < 3; ++i)
        if (kind.compression == 3)
            Put(bytes, 54 + 4 * i, kind.masks[i]);
    for (int y = 0; y < picture.height; ++y) {
        // Bottom-up files store the last picture row first.
        const int fileRow = kind.topDown ? y : picture.height - 1 - y;
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* rgb = picture.Row(y) + x * 3;
            char* pixel = bytes.data() + offset + static_cast<std::size_t>(fileRow) * stride + x * pixelBytes;
            if (kind.compression == 3) {
                std::uint32_t value = 0;
                for (std::size_t c = 0; c < 3; ++c)
                    value |= static_cast<std::uint32_t>(rgb[c]) << std::countr_zero(kind.masks[c]);
                Put(bytes, static_cast<std::size_t>(pixel - bytes.data()), value);
                continue;
            }
            pixel[0] = static_cast<char>(rgb[2]);
            pixel[1] = static_cast<char>(rgb[1]);
            pixel[2] = static_cast<char>(rgb[0]);
            if (kind.bits == 32)
                pixel[3] = '\x5A';  // unused byte: must not matter
        }
    }
    return bytes;
}

TEST(BmpFile, WrittenFileHasTheWindowsLayoutAndReadsBack)
{
    // Widths 1 to 4 give row padding of 1, 2, 3 and 0 bytes; 5 and 7 repeat that padding with more
    // pixels. Height 3 checks the row order.
    for (int width : {1, 2, 3, 4, 5, 7}) {
        for (int height : {1, 3}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            const RgbImage picture = NumberedPicture(width, height);
            const std::string bytes = EncodeBmp(picture);
            const std::string expected = HandMadeBmp(picture, {});
            // All but the resolution fields, which readers ignore.
            EXPECT_EQ(bytes.substr(0, 38), expected.substr(0, 38));
            EXPECT_EQ(bytes.substr(46), expected.substr(46));
            const RgbImage read = DecodeBmp(bytes);
            EXPECT_EQ(read.width, width);
            EXPECT_EQ(read.height, height);
            EXPECT_EQ(read.pixels, picture.pixels);
        }
    }
}

TEST(BmpFile, ReadsTheUsualKinds)
{
    const RgbImage picture = NumberedPicture(5, 4);
    struct Case {
        const char* name;
        BmpKind kind;
    };
    // Three mask orders check that channels are found by their masks, not by position. The version
    // 5 case also puts the masks inside a 124-byte header, with a top-down picture.
    const Case cases[] = {
        {"24 bits, top-down", {24, 0, {}, 40, true}},
        {"32 bits", {32, 0, {}, 40, false}},
        {"32 bits, top-down", {32, 0, {}, 40, true}},
        {"32 bits, bit fields", {32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF}, 40, false}},
        {"32 bits, bit fields in red-green-blue order", {32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, 40, false}},
        {"32 bits, bit fields in a version 5 header", {32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}, 124, true}},
        {"24 bits, version 4 header", {24, 0, {}, 108, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBmp(HandMadeBmp(picture, c.kind)).pixels, picture.pixels);
    }
}

TEST(BmpFile, LastRowMayLackItsPadding)
{
    const RgbImage picture = NumberedPicture(5, 3);  // rows of 15 bytes padded to 16
    std::string bytes = EncodeBmp(picture);
    // The last bytes of a bottom-up file are the top row's padding, so one byte less still holds
    // every pixel. The second byte removed is pixel data.
    bytes.pop_back();
    EXPECT_EQ(DecodeBmp(bytes).pixels, picture.pixels);
    bytes.pop_back();
    EXPECT_EQ(FailureOf([&] { DecodeBmp(bytes); }), "Bitmap image is not valid");
}

TEST(BmpFile, DamagedOrOtherKindsOfFilesAreRefused)
{
    const std::string good = EncodeBmp(NumberedPicture(5, 3));
    // Copies the good file with one field overwritten, so each case breaks just one thing.
    const auto changed = [&](std::size_t at, std::uint32_t value, int size = 4) {
        std::string bytes = good;
        Put(bytes, at, value, size);
        return bytes;
    };
    const std::string damaged = "Bitmap image is not valid";
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Offsets follow HandMadeBmp's layout: 10 pixel offset, 14 header size, 18 width, 22 height,
    // 28 bits, 30 compression. INT_MIN has no positive counterpart as a height, and 0xFFFFFFFF as
    // a pixel offset lies past any file. Unsupported kinds are named by bits per pixel and
    // compression, or as an OS/2 header when the header size is 12.
    const Case cases[] = {
        {"shorter than its headers", good.substr(0, 40), damaged},
        {"no BM signature", changed(0, 'B' | 'X' << 8, 2), damaged},
        {"header size 0", changed(14, 0), damaged},
        {"header larger than the file", changed(14, 100000), damaged},
        {"width 0", changed(18, 0), damaged},
        {"negative width", changed(18, static_cast<std::uint32_t>(-5)), damaged},
        {"height 0", changed(22, 0), damaged},
        {"smallest height", changed(22, static_cast<std::uint32_t>(INT_MIN)), damaged},
        {"rows too many for the file", changed(22, 1000), damaged},
        {"width too large for the file", changed(18, 0x7FFFFFFF), damaged},
        {"pixels past the end", changed(10, static_cast<std::uint32_t>(good.size())), damaged},
        {"pixels far past the end", changed(10, 0xFFFFFFFF), damaged},
        {"pixels inside the headers", changed(10, 20), damaged},
        {"16 bits", changed(28, 16, 2), "Bitmap image format is not supported (16 bits per pixel, compression 0)"},
        {"8 bits", changed(28, 8, 2), "Bitmap image format is not supported (8 bits per pixel, compression 0)"},
        {"run-length coded", changed(30, 1), "Bitmap image format is not supported (24 bits per pixel, compression 1)"},
        {"OS/2 header", changed(14, 12), "Bitmap image format is not supported (OS/2 bitmap header)"},
        {"bit fields of other widths",
         HandMadeBmp(NumberedPicture(2, 2), {32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, 40, false}),
         "Bitmap image format is not supported (32 bits per pixel, compression 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureOf([&] { DecodeBmp(c.bytes); }), c.message);
    }
}

class BmpFileOnDisk : public testing::Test {
protected:
    std::string folder = TheTempHome().NewFolder("bmp");
    std::string bmp = folder + "/desktop-orig.bmp";
    std::string jpeg = folder + "/quorbelclient.jpg";
};

TEST_F(BmpFileOnDisk, FileRoundTrip)
{
    const RgbImage picture = GradientPicture(33, 17);
    WriteBmpFile(bmp, picture);
    EXPECT_EQ(ReadFileBytes(bmp), EncodeBmp(picture));
    EXPECT_EQ(ReadBmpFile(bmp).pixels, picture.pixels);
}

TEST_F(BmpFileOnDisk, BitmapFileBecomesABaselineJpegByTheRules)
{
    // An odd size gives partial JPEG blocks and BMP row padding (333 × 3 = 999 bytes, padded to
    // 1000). 32 per channel is the difference allowed for the lossy coding.
    const RgbImage picture = GradientPicture(333, 171);
    WriteBmpFile(bmp, picture);
    BitmapFileToJpeg(bmp, jpeg);
    const std::string written = ReadFileBytes(jpeg);
    ExpectWrittenByTheJpegRules(written, false);
    const RgbImage decoded = DecodeJpeg(written).image;
    ASSERT_EQ(decoded.width, 333);
    ASSERT_EQ(decoded.height, 171);
    EXPECT_LE(LargestDifference(decoded, picture), 32);
}

TEST_F(BmpFileOnDisk, FailuresWriteNothing)
{
    WriteBmpFile(bmp, GradientPicture(8, 8));
    const std::string earlier = "earlier picture";
    WriteFileBytes(jpeg, earlier);
    {
        // While the reader lock is held on the JPEG, the conversion cannot create it. rfind at
        // position 0 only matches a prefix, so the message must start with the cannot-create
        // message for that path.
        const LockedFileReader upload(jpeg);
        const std::string message = FailureOf([&] { BitmapFileToJpeg(bmp, jpeg); });
        EXPECT_EQ(message.rfind(CannotCreateFileMessage(jpeg, ""), 0), 0u) << message;
    }
    // The lock is gone here, and the earlier content must be intact.
    EXPECT_EQ(ReadFileBytes(jpeg), earlier);

    const std::string missing = folder + "/missing.bmp";
    EXPECT_EQ(FailureOf([&] { BitmapFileToJpeg(missing, jpeg); }),
              "Cannot open file \"" + missing + "\". No such file or directory");
    // A file that starts with BM but is far too short is refused as damaged, again leaving the
    // JPEG untouched.
    WriteFileBytes(bmp, "BM broken");
    EXPECT_EQ(FailureOf([&] { BitmapFileToJpeg(bmp, jpeg); }), "Bitmap image is not valid");
    EXPECT_EQ(ReadFileBytes(jpeg), earlier);
}

} // namespace
