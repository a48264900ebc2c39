/*
 * Tests EncodeJpeg, ReadJpegHeader, DecodeJpeg and DecodeJpegScaled against streams made here and
 * in TestPictures: round trips in baseline and progressive, grey and Adobe CMYK sources, truncated
 * input, and scaled decoding. Each failure must surface as the message built from libjpeg's JERR
 * code, the same for every decoding path.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <random>

#include "TestPictures.h"
#include "capture/JpegCodec.h"
#include "platform/UserError.h"
#include "support/FailureOf.h"

namespace {

// Builds the expected text from libjpeg's own message constants, so the tests follow the library's
// numbering.
std::string JpegErrorText(int code) { return "JPEG error #" + std::to_string(code); }

TEST(JpegEncoding, WritesByTheRulesBaselineUnlessAskedForProgressive)
{
    // Neither 37 nor 23 is a multiple of 8, so the encoder must code partial blocks at the right
    // and bottom edges.
    const RgbImage picture = GradientPicture(37, 23);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::string stream = EncodeJpeg(picture, progressive);
        ExpectWrittenByTheJpegRules(stream, progressive);

        const JpegHeader header = ReadJpegHeader(stream);
        EXPECT_EQ(header.width, 37);
        EXPECT_EQ(header.height, 23);
        EXPECT_EQ(header.components, 3);
        EXPECT_EQ(header.progressive, progressive);

        const DecodedJpeg decoded = DecodeJpeg(stream);
        EXPECT_EQ(decoded.progressive, progressive);
        // Coding is lossy; 32 is the largest difference allowed per channel.
        EXPECT_LE(LargestDifference(decoded.image, picture), 32);
    }
}

TEST(JpegEncoding, EmptyPictureFailsWithTheEncodersMessage)
{
    // Encoding an image with no pixels passes libjpeg's own error on, not a message of the codec.
    EXPECT_EQ(FailureOf([] { EncodeJpeg(RgbImage{}, false); }), JpegErrorText(JERR_EMPTY_IMAGE));
}

TEST(JpegDecoding, GreySourceComesOutAsGreyRgb)
{
    std::vector<std::uint8_t> grey(24 * 16);
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(40 + (i % 24) * 8);
    const std::string stream = GreyJpeg(24, 16, grey);
    EXPECT_EQ(ReadJpegHeader(stream).components, 1);

    const RgbImage decoded = DecodeJpeg(stream).image;
    ASSERT_EQ(decoded.width, 24);
    ASSERT_EQ(decoded.height, 16);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        EXPECT_EQ(decoded.pixels[i * 3], decoded.pixels[i * 3 + 1]);
        EXPECT_EQ(decoded.pixels[i * 3], decoded.pixels[i * 3 + 2]);
        // The three channels must match exactly; only the grey level itself may drift, by at most
        // 6.
        EXPECT_NEAR(decoded.pixels[i * 3], grey[i], 6);
    }
}

TEST(JpegDecoding, AdobeCmykSourceIsConvertedToRgb)
{
    // Adobe stores the inks inverted: 255 is no ink. Left half full magenta
    // and yellow (red), right half no ink at all (white).
    std::vector<std::uint8_t> inks;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (std::uint8_t ink : x < 8 ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                                          : std::array<std::uint8_t, 4>{255, 255, 255, 255})
                inks.push_back(ink);
    const RgbImage decoded = DecodeJpeg(CmykJpeg(16, 16, inks)).image;
    // Columns 2 and 13 lie well away from the colour edge at column 8, where decoding blurs the
    // two halves together.
    const std::uint8_t* red = decoded.Row(8) + 2 * 3;
    const std::uint8_t* white = decoded.Row(8) + 13 * 3;
    EXPECT_NEAR(red[0], 255, 8);
    EXPECT_NEAR(red[1], 0, 8);
    EXPECT_NEAR(red[2], 0, 8);
    EXPECT_NEAR(white[0], 255, 8);
    EXPECT_NEAR(white[1], 255, 8);
    EXPECT_NEAR(white[2], 255, 8);
}

TEST(JpegDecoding, TruncatedStreamDecodesAsFarAsItGoes)
{
    const std::string stream = EncodeJpeg(GradientPicture(256, 256), false);
    const RgbImage whole = DecodeJpeg(stream).image;
    // Cutting at half the bytes still leaves a complete header, so the decode returns the full
    // 256x256 size.
    const RgbImage cut = DecodeJpeg(std::string_view(stream).substr(0, stream.size() / 2)).image;
    ASSERT_EQ(cut.width, 256);
    ASSERT_EQ(cut.height, 256);
    // The first MCU rows are all in the first half of the stream.
    for (int y = 0; y < 32; ++y)
        for (int i = 0; i < 256 * 3; ++i)
            ASSERT_EQ(cut.Row(y)[i], whole.Row(y)[i]) << "row " << y;
    // The rows that are lost differ, which shows that the cut really dropped data.
    EXPECT_GT(LargestDifference(cut, whole), 0);
}

TEST(JpegDecoding, FailuresCarryLibjpegsMessageNumber)
{
    // A fixed seed keeps the noise the same on every run.
    std::mt19937 random(7);
    std::string noise(4000, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    // The first byte is set so that it is not 0xFF, which means the noise cannot begin with a JPEG
    // marker.
    noise[0] = 0x12;
    // The length is given because the PNG signature and its chunk length contain NUL bytes that
    // would end a C string.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + noise;
    std::string badFrame = EncodeJpeg(GradientPicture(16, 16), false);
    // The frame header's width: FF C0, length, precision, height, width.
    const std::size_t frame = badFrame.find("\xFF\xC0");
    // Counting from the marker: the marker takes bytes 0-1, the length 2-3, the precision 4 and
    // the height 5-6, so the width is at bytes 7 and 8.
    badFrame[frame + 7] = 0;
    badFrame[frame + 8] = 0;

    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"PNG file", png, "JPEG error #53"},
        {"random bytes", noise, "JPEG error #53"},
        {"empty", "", JpegErrorText(JERR_INPUT_EMPTY)},
        {"start marker only", "\xFF\xD8", JpegErrorText(JERR_NO_IMAGE)},
        {"frame of width 0", badFrame, JpegErrorText(JERR_EMPTY_IMAGE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain and the scaled decode must fail with the same message.
        EXPECT_EQ(FailureOf([&] { DecodeJpeg(c.bytes); }), c.message);
        EXPECT_EQ(FailureOf([&] { DecodeJpegScaled(c.bytes, 2); }), c.message);
    }
    EXPECT_EQ(FailureOf([&] { ReadJpegHeader(png); }), "JPEG error #53");
}

TEST(JpegDecoding, ScaledDecodeShrinksByTheDenominator)
{
    const RgbImage picture = GradientPicture(64, 48);
    const std::string stream = EncodeJpeg(picture, false);
    // libjpeg scales a decode by 1/N, and these four denominators are the ones the test accepts.
    for (int denominator : {1, 2, 4, 8}) {
        SCOPED_TRACE(denominator);
        const RgbImage scaled = DecodeJpegScaled(stream, denominator);
        // The sizes divide evenly, for example 64/8 = 8 and 48/8 = 6.
        EXPECT_EQ(scaled.width, 64 / denominator);
        EXPECT_EQ(scaled.height, 48 / denominator);
        // A pixel of the shrunken picture shows its block of the picture.
        const std::uint8_t* corner = scaled.Row(scaled.height - 1) + (scaled.width - 1) * 3;
        const std::uint8_t* original = picture.Row(47) + 63 * 3;
        EXPECT_NEAR(corner[1], original[1], 16);
    }
    // A denominator outside 1, 2, 4 and 8 is rejected before any decoding.
    EXPECT_THROW(DecodeJpegScaled(stream, 3), std::invalid_argument);
}

} // namespace
