/*
 * Checks MultipartBody. It covers the exact bytes of the XML and image parts, and that reads of
 * any size stream the same bytes. It checks that a boundary found in the message is passed over,
 * and the form of random boundaries. It checks that the picture stays locked against writers while
 * the body lives, and that a missing or shrinking picture fails with UserError.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "platform/FileLock.h"
#include "platform/UserError.h"
#include "upload/MultipartBody.h"
#include "upload/UploadTestFiles.h"

namespace {

// Reads until Read returns 0, in steps of the given size. A step of 1 makes every part border fall
// in the middle of a read.
std::string ReadWhole(MultipartBody& body, std::size_t step)
{
    std::string bytes;
    std::string buffer(step, '\0');
    while (const std::size_t got = body.Read(buffer.data(), buffer.size()))
        bytes.append(buffer, 0, got);
    return bytes;
}

// Hands out the candidates in order, so a test fixes which boundary the body tries first and which
// one next.
MultipartBody::BoundarySource Boundaries(std::deque<std::string> candidates)
{
    return [candidates]() mutable {
        std::string next = candidates.front();
        candidates.pop_front();
        return next;
    };
}

TEST(MultipartBody, LaysOutBothPartsByteForByte)
{
    const std::string picture = WriteTestFile("beach & sea.jpg", AwkwardBytes());
    const std::string message = "<comm-xml><CMD>1001</CMD><PATHANDFILE>" + picture + "</PATHANDFILE></comm-xml>";
    MultipartBody body(message, picture, Boundaries({"b0und"}));

    const std::string expected = "--b0und\r\n"
                                 "Content-Disposition: form-data; name=\"XML\"\r\n"
                                 "\r\n" +
                                 message +
                                 "\r\n"
                                 "--b0und\r\n"
                                 "Content-Disposition: form-data; name=\"image\"; filename=\"" +
                                 picture +
                                 "\"\r\n"
                                 "Content-Type: image/jpeg\r\n"
                                 "\r\n" +
                                 AwkwardBytes() +
                                 "\r\n"
                                 "--b0und--\r\n";
    EXPECT_EQ(body.ContentType(), "multipart/form-data; boundary=b0und");
    // Size has to equal the streamed length, since the body's Content-Length depends on it.
    EXPECT_EQ(body.Size(), expected.size());
    // Reads of any size stream the same bytes, across the part borders.
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{64 * 1024}}) {
        MultipartBody again(message, picture, Boundaries({"b0und"}));
        EXPECT_EQ(ReadWhole(again, step), expected) << "reads of " << step;
    }
}

TEST(MultipartBody, DrawsAnotherBoundaryWhenTheMessageHoldsIt)
{
    const std::string picture = WriteTestFile("a.jpg", "x");
    // The message contains "xyz-boundary", so that candidate is passed over and "other" is taken.
    MultipartBody body("<FILENAME>xyz-boundary</FILENAME>", picture, Boundaries({"xyz-boundary", "other"}));
    EXPECT_EQ(body.Boundary(), "other");
}

TEST(MultipartBody, RandomBoundaryIsAllowedAndDiffersEachTime)
{
    const std::string allowed = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'()+_,-./:=?";
    const std::string first = MultipartBody::RandomBoundary();
    EXPECT_GE(first.size(), 40u);
    EXPECT_LE(first.size(), 70u);
    EXPECT_EQ(first.find_first_not_of(allowed), std::string::npos) << first;
    // A second call that gave the same value would fail this check.
    EXPECT_NE(MultipartBody::RandomBoundary(), first);
}

TEST(MultipartBody, HoldsThePictureShutForWritersUntilReleased)
{
    const std::string picture = WriteTestFile("held.jpg", "old");
    {
        MultipartBody body("<CMD>1001</CMD>", picture);
        // While the body holds the picture, a locked write is refused with UserError.
        EXPECT_THROW(WriteLockedFile(picture, "new"), UserError);
    }
    // The body was destroyed at the end of the block, so the same write now succeeds.
    WriteLockedFile(picture, "new");
    EXPECT_EQ(LockedFileReader(picture).ReadAll(), "new");
}

TEST(MultipartBody, FailsForAMissingPicture)
{
    const std::string missing = TheTempHome().NewFolder("empty") + "/gone.jpg";
    EXPECT_THROW(MultipartBody("<CMD>1001</CMD>", missing), UserError);
}

// A writer that ignores the lock shortens the file: the body must not end early
// and so break its own Content-Length.
TEST(MultipartBody, FailsWhenThePictureShrinksWhileSent)
{
    const std::string picture = WriteTestFile("shrinks.jpg", std::string(100000, 'j'));
    MultipartBody body("<CMD>1001</CMD>", picture);
    // Cuts the file to 10 bytes after the body was built for 100000 picture bytes.
    std::filesystem::resize_file(picture, 10);
    EXPECT_THROW(ReadWhole(body, 4096), UserError);
}

} // namespace
