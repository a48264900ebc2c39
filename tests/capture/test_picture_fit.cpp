/*
 * Tests how pictures are fitted into the 1024x768 box: FitSize picks the target size,
 * StretchNearest resamples without blending, and FitJpegToBox reads a JPEG file and writes the
 * fitted copy. The file tests check the written header and bytes against EncodeJpeg of the decoded
 * and stretched source, using the source's own baseline or progressive form. On failure they check
 * that an existing destination keeps its old bytes and that a new one is not created. The fixture
 * gives each test its own temporary folder and writes the source pictures there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "TestPictures.h"
#include "capture/JpegCodec.h"
#include "capture/PictureFit.h"
#include "platform/FileLock.h"
#include "platform/UserError.h"
#include "support/FailureOf.h"
#include "support/FileBytes.h"
#include "support/TempHome.h"

namespace {

// The box that pictures are fitted into, shared by the size rule and the file tests.
constexpr int BoxWidth = 1024;
constexpr int BoxHeight = 768;

struct FitCase {
    int width;
    int height;
    int widthBound;
    int heightBound;
    // The width and height FitSize should return for the source size and the two bounds.
    PictureSize expected;
};

TEST(FitSize, FollowsTheFittingRule)
{
    // By these cases, a picture is fitted only when it reaches the box in both directions. A
    // landscape one then takes the box width, a portrait one the box height and a square one the
    // smaller bound. The other side is scaled in proportion and rounded half to even: 3000x2000
    // gives 2000*1024/3000 = 682.67, so 683. A picture below the box in either direction, such as
    // 1200x500 or 900x900, keeps its size.
    const FitCase cases[] = {
        {2048, 1536, BoxWidth, BoxHeight, {1024, 768}},  // box, landscape
        {3000, 2000, BoxWidth, BoxHeight, {1024, 683}},  // 682.67
        {1920, 1080, BoxWidth, BoxHeight, {1024, 576}},
        {5000, 800, BoxWidth, BoxHeight, {1024, 164}},   // 163.84
        {2000, 1900, BoxWidth, BoxHeight, {1024, 973}},  // ends above the box
        {2048, 1025, BoxWidth, BoxHeight, {1024, 512}},  // 512.5 to the even 512
        {2048, 1027, BoxWidth, BoxHeight, {1024, 514}},  // 513.5 to the even 514
        {1536, 2048, BoxWidth, BoxHeight, {576, 768}},   // box, portrait
        {1080, 1920, BoxWidth, BoxHeight, {432, 768}},
        {2000, 2000, BoxWidth, BoxHeight, {768, 768}},   // box, square
        {1024, 1024, BoxWidth, BoxHeight, {768, 768}},
        {1024, 768, BoxWidth, BoxHeight, {1024, 768}},   // exactly the box
        {1200, 500, BoxWidth, BoxHeight, {1200, 500}},   // lower than the box
        {768, 1024, BoxWidth, BoxHeight, {768, 1024}},   // narrower than the box
        {800, 600, BoxWidth, BoxHeight, {800, 600}},
        {2048, 1536, 0, BoxHeight, {2048, 1536}},        // a bound of 0 switches fitting off
        {2048, 1536, BoxWidth, 0, {2048, 1536}},
        {3, 2, 0, 0, {3, 2}},                            // 2 stays 2 through the quotient
        {900, 900, BoxWidth, BoxHeight, {900, 900}},     // square of its own size
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(FitSize(c.width, c.height, c.widthBound, c.heightBound), c.expected);
    }
}

// The source pixel each target pixel shows, by the numbers NumberedPicture gives.
std::vector<int> ShownIndices(const RgbImage& stretched)
{
    // NumberedPicture stores the index with its low byte in red and its high byte in green, so
    // both are combined back here.
    std::vector<int> shown;
    for (std::size_t i = 0; i < stretched.pixels.size(); i += 3)
        shown.push_back(stretched.pixels[i] | stretched.pixels[i + 1] << 8);
    return shown;
}

TEST(StretchNearest, PicksTheSourcePixelAtTheFloorOfTheScaledPosition)
{
    struct Case {
        int sourceWidth, sourceHeight, width, height;
        std::vector<int> shown;  // source index per target pixel, rows top first
    };
    // Each target position x maps to floor(x * source / target). For 5 to 3 that gives 0,
    // floor(5/3) = 1 and floor(10/3) = 3. For 2x2 to 5x3 the columns are 0,0,0,1,1 and the rows
    // 0,0,1.
    const Case cases[] = {
        {4, 3, 2, 2, {0, 2, 4, 6}},                             // columns 0 2, rows 0 1
        {5, 1, 3, 1, {0, 1, 3}},                                // 5/3 drops pixels 2 and 4
        {2, 2, 5, 3, {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 2, 2, 2, 3, 3}},  // repeated, never blended
        {3, 2, 3, 2, {0, 1, 2, 3, 4, 5}},                       // same size: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        const RgbImage stretched = StretchNearest(NumberedPicture(c.sourceWidth, c.sourceHeight), c.width, c.height);
        ASSERT_EQ(stretched.width, c.width);
        ASSERT_EQ(stretched.height, c.height);
        EXPECT_EQ(ShownIndices(stretched), c.shown);
    }
}

class FitJpegToBoxTest : public testing::Test {
protected:
    std::string folder = TheTempHome().NewFolder("fit");
    std::string destination = folder + "/copy.jpg";

    // Writes the bytes to the fixture's folder and returns the path, so a case can feed in any
    // stream, broken ones included.
    std::string PictureFile(const std::string& name, const std::string& stream)
    {
        const std::string path = folder + "/" + name;
        WriteFileBytes(path, stream);
        return path;
    }
    // Writes a gradient JPEG of the given size, baseline unless progressive is asked for.
    std::string PictureFile(const std::string& name, int width, int height, bool progressive = false)
    {
        return PictureFile(name, EncodeJpeg(GradientPicture(width, height), progressive));
    }

};

TEST_F(FitJpegToBoxTest, WritesRealPicturesAtTheFittedSize)
{
    const FitCase cases[] = {
        {3000, 2000, BoxWidth, BoxHeight, {1024, 683}},
        {2048, 1025, BoxWidth, BoxHeight, {1024, 512}},
        {2048, 1027, BoxWidth, BoxHeight, {1024, 514}},
        {1080, 1920, BoxWidth, BoxHeight, {432, 768}},
        {1024, 1024, BoxWidth, BoxHeight, {768, 768}},
        {1024, 768, BoxWidth, BoxHeight, {1024, 768}},
        {1200, 500, BoxWidth, BoxHeight, {1200, 500}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The same source name is rewritten in every case, so each fit reads only that case's
        // picture.
        FitJpegToBox(PictureFile("picked.jpg", c.width, c.height), destination, c.widthBound, c.heightBound);
        const std::string written = ReadFileBytes(destination);
        const JpegHeader header = ReadJpegHeader(written);
        EXPECT_EQ(header.width, c.expected.width);
        EXPECT_EQ(header.height, c.expected.height);
        ExpectWrittenByTheJpegRules(written, false);
    }
}

TEST_F(FitJpegToBoxTest, KeepsTheSourcesScanStructureAndStretchesTheDecodedPicture)
{
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        // 1100x900 reaches the box, so it is fitted to 1024 by 900*1024/1100 = 837.8, which rounds
        // to 838.
        const std::string source = EncodeJpeg(GradientPicture(1100, 900), progressive);
        FitJpegToBox(PictureFile("picked.jpg", source), destination, BoxWidth, BoxHeight);
        const std::string written = ReadFileBytes(destination);
        ExpectWrittenByTheJpegRules(written, progressive);
        // Decoded, stretched and coded as a whole picture, the same bytes come out.
        EXPECT_EQ(written, EncodeJpeg(StretchNearest(DecodeJpeg(source).image, 1024, 838), progressive));
    }
}

TEST_F(FitJpegToBoxTest, GreySourceGivesAColourJpegWithGreyContent)
{
    // 40x30 is below the box, so only the colour conversion of the grey source is under test.
    const std::vector<std::uint8_t> grey(40 * 30, 150);
    FitJpegToBox(PictureFile("grey.jpg", GreyJpeg(40, 30, grey)), destination, BoxWidth, BoxHeight);
    const std::string written = ReadFileBytes(destination);
    ExpectWrittenByTheJpegRules(written, false);
    const RgbImage decoded = DecodeJpeg(written).image;
    for (std::size_t i = 0; i < decoded.pixels.size(); ++i)
        EXPECT_NEAR(decoded.pixels[i], 150, 2) << "byte " << i;
}

TEST_F(FitJpegToBoxTest, TruncatedSourceIsWrittenAsDecoded)
{
    const std::string whole = EncodeJpeg(GradientPicture(300, 200), false);
    // Two thirds of a 300x200 stream decode partly; the size stays below the box, so no stretching
    // happens.
    const std::string cut = whole.substr(0, whole.size() * 2 / 3);
    FitJpegToBox(PictureFile("cut.jpg", cut), destination, BoxWidth, BoxHeight);
    const std::string written = ReadFileBytes(destination);
    EXPECT_EQ(written, EncodeJpeg(DecodeJpeg(cut).image, false));
    EXPECT_EQ(ReadJpegHeader(written).width, 300);
}

TEST_F(FitJpegToBoxTest, FailuresWriteNothing)
{
    const std::string earlier = EncodeJpeg(GradientPicture(20, 20), false);
    // Places an earlier copy so the test can show that a failed fit leaves it untouched.
    WriteFileBytes(destination, earlier);
    const std::string png = PictureFile("drawing.jpg", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    const std::string missing = folder + "/missing.jpg";
    struct Case {
        const char* name;
        std::string source;
        std::string message;
    };
    const Case cases[] = {
        {"another kind of file", png, "JPEG error #53"},
        {"missing file", missing, "Cannot open file \"" + missing + "\". No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureOf([&] { FitJpegToBox(c.source, destination, BoxWidth, BoxHeight); }), c.message);
        EXPECT_EQ(ReadFileBytes(destination), earlier);
    }
    // With no earlier copy, a failed fit must not create the destination at all.
    const std::string fresh = folder + "/fresh.jpg";
    EXPECT_EQ(FailureOf([&] { FitJpegToBox(png, fresh, BoxWidth, BoxHeight); }), "JPEG error #53");
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(FitJpegToBoxTest, FilePickedFromTheDestinationFolderItselfIsReplacedByItsCopy)
{
    const std::string picked = PictureFile("beach.jpg", 2048, 1536);
    // Source and destination are the same file, so the source must be fully read before the file
    // is replaced.
    FitJpegToBox(picked, picked, BoxWidth, BoxHeight);
    const JpegHeader header = ReadJpegHeader(ReadFileBytes(picked));
    EXPECT_EQ(header.width, 1024);
    EXPECT_EQ(header.height, 768);
}

TEST_F(FitJpegToBoxTest, SecondFileOfTheSameNameOverwritesTheFirstCopy)
{
    const std::string other = TheTempHome().NewFolder("other") + "/beach.jpg";
    FitJpegToBox(PictureFile("beach.jpg", 800, 600), destination, BoxWidth, BoxHeight);
    WriteFileBytes(other, EncodeJpeg(GradientPicture(640, 480), false));
    FitJpegToBox(other, destination, BoxWidth, BoxHeight);
    // A width of 640 shows that the second source replaced the first copy of 800.
    EXPECT_EQ(ReadJpegHeader(ReadFileBytes(destination)).width, 640);
}

TEST_F(FitJpegToBoxTest, CopyHeldByAnUploadCannotBeWritten)
{
    const std::string earlier = EncodeJpeg(GradientPicture(20, 20), false);
    WriteFileBytes(destination, earlier);
    const std::string picked = PictureFile("picked.jpg", 50, 40);
    // The reader holds the destination for the whole fit, as an upload would.
    const LockedFileReader upload(destination);
    const std::string message = FailureOf([&] { FitJpegToBox(picked, destination, BoxWidth, BoxHeight); });
    // Only the start of the message, the file-creation text for the destination, is checked; rfind
    // at position 0 tests for that prefix whatever reason follows.
    EXPECT_EQ(message.rfind(CannotCreateFileMessage(destination, ""), 0), 0u) << message;
    EXPECT_EQ(ReadFileBytes(destination), earlier);
}

} // namespace
