#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "TestPictures.h"
#include "capture/BmpFile.h"
#include "capture/JpegCodec.h"
#include "capture/PictureFit.h"
#include "platform/FileLock.h"
#include "platform/UserError.h"
#include "support/FailureOf.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

namespace {

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct PictureWriter {
    const char* name;
    std::function<void(const std::string& destination)> write;
};

// Every writer of a picture copy meets the disk faults that root cannot pass (a
// read-only folder is none for root): a full disk, made by a file-size limit,
// and a folder that is a regular file.
class PictureCopyDiskFault : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFileBytes(picked, EncodeJpeg(GradientPicture(300, 200), false));
        WriteBmpFile(grab, GradientPicture(300, 200));
    }

    // The fitted copy of an added picture, the grab's bitmap, and the JPEG sent for a grab.
    std::vector<PictureWriter> Writers() const
    {
        return {
            {"fitted copy", [this](const std::string& to) { FitJpegToBox(picked, to, 1024, 768); }},
            {"grab bitmap", [](const std::string& to) { WriteBmpFile(to, GradientPicture(300, 200)); }},
            {"grab as JPEG", [this](const std::string& to) { BitmapFileToJpeg(grab, to); }},
        };
    }

    std::string folder = TheTempHome().NewFolder("copies");
    std::string picked = folder + "/picked.jpg";
    std::string grab = folder + "/desktop-orig.bmp";
};

TEST_F(PictureCopyDiskFault, AFullDiskKeepsTheOldCopyWholeAndLeavesNoOtherFile)
{
    const std::string copy = folder + "/copy.jpg";
    const std::string old = "the old copy";
    for (const PictureWriter& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        WriteFileBytes(copy, old);
        std::string message;
        {
            FileSizeLimit diskFull(old.size());
            message = FailureOf([&] { writer.write(copy); });
        }
        EXPECT_EQ(message, CannotCreateFileMessage(copy, EFBIG));
        EXPECT_EQ(ReadFileBytes(copy), old);
        EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"copy.jpg", "desktop-orig.bmp", "picked.jpg"}));
    }
}

TEST_F(PictureCopyDiskFault, AFolderThatIsARegularFileGivesTheFileCreationMessage)
{
    const std::string notAFolder = folder + "/pictures";
    WriteFileBytes(notAFolder, "a regular file");
    const std::string copy = notAFolder + "/copy.jpg";
    for (const PictureWriter& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        EXPECT_EQ(FailureOf([&] { writer.write(copy); }), CannotCreateFileMessage(copy, ENOTDIR));
        EXPECT_EQ(ReadFileBytes(notAFolder), "a regular file");
    }
}

} // namespace
