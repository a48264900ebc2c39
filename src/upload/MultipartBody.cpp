/*
 * Builds the body of an upload request as three pieces: a head string with the XML part and the
 * image part's headers, the picture file read in place, and a tail string that closes the form.
 * The constructor picks a boundary that the command message does not contain, then builds the head
 * and tail around it. Size adds the three lengths. Read walks one position across the pieces and
 * fills each call from a single piece, so callers loop until it returns 0.
 */
#include "upload/MultipartBody.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/UserError.h"

namespace {

// A boundary drawn at random could, in theory, occur in the message; another is
// drawn then, a few times at most.
constexpr int BoundaryAttempts = 16;

// Returns the first of up to 16 candidates that does not occur anywhere in `text`, and throws
// UserError if every one of them does.
std::string BoundaryNotIn(const std::string& text, const MultipartBody::BoundarySource& nextBoundary)
{
    for (int attempt = 0; attempt < BoundaryAttempts; ++attempt) {
        std::string boundary = nextBoundary();
        if (text.find(boundary) == std::string::npos)
            return boundary;
    }
    throw UserError("Cannot find a multipart boundary that the upload does not contain");
}

std::string Delimiter(const std::string& boundary) { return "--" + boundary + "\r\n"; }

// The XML part carries the message and its own CR LF. The image headers end in a blank line, so
// the file's bytes follow directly. The filename goes between quotes exactly as given.
std::string PartsBeforeFile(const std::string& boundary, const std::string& commandMessage,
                            const std::string& pictureFile)
{
    return Delimiter(boundary) + "Content-Disposition: form-data; name=\"XML\"\r\n\r\n" + commandMessage + "\r\n" +
           Delimiter(boundary) + "Content-Disposition: form-data; name=\"image\"; filename=\"" + pictureFile +
           "\"\r\nContent-Type: image/jpeg\r\n\r\n";
}

// The CR LF belongs to the closing delimiter, so the file's last byte ends the image part
// unchanged.
std::string PartsAfterFile(const std::string& boundary) { return "\r\n--" + boundary + "--\r\n"; }

} // namespace

MultipartBody::MultipartBody(const std::string& commandMessage, const std::string& pictureFile,
                             const BoundarySource& nextBoundary)
    : boundary_(BoundaryNotIn(commandMessage, nextBoundary)),
      head_(PartsBeforeFile(boundary_, commandMessage, pictureFile)),
      file_(pictureFile),
      fileSize_(file_.Size()),
      tail_(PartsAfterFile(boundary_))
{
}

std::string MultipartBody::RandomBoundary()
{
    static constexpr char Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device entropy;
    // sizeof counts the terminating NUL, so 62 characters give a highest index of 60 + 1 = 61,
    // which is sizeof - 2.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(Alphabet) - 2);
    std::string boundary = "----QuorbelFormBoundary";
    for (int i = 0; i < 36; ++i)
        boundary += Alphabet[pick(entropy)];
    return boundary;
}

std::string MultipartBody::ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

std::uint64_t MultipartBody::Size() const { return head_.size() + fileSize_ + tail_.size(); }

std::size_t MultipartBody::Read(char* buffer, std::size_t capacity)
{
    if (capacity == 0)
        return 0;
    const std::uint64_t fileEnd = head_.size() + fileSize_;
    std::size_t copied = 0;
    // Each call copies from only one piece, even when capacity would reach into the next. For
    // example, with a head of 300 bytes, position 250 and capacity 100, the call copies 50 bytes
    // and the next call starts the file.
    if (position_ < head_.size()) {
        copied = std::min<std::uint64_t>(capacity, head_.size() - position_);
        std::memcpy(buffer, head_.data() + position_, copied);
    } else if (position_ < fileEnd) {
        // The read is capped at the bytes left of the size taken at opening, so a file that has
        // grown is not read past that size.
        copied = ReadFilePart(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(capacity, fileEnd - position_)));
    } else if (position_ < Size()) {
        const std::uint64_t offset = position_ - fileEnd;
        copied = std::min<std::uint64_t>(capacity, tail_.size() - offset);
        std::memcpy(buffer, tail_.data() + offset, copied);
    }
    // Once the position reaches Size, no branch copies anything and 0 is returned.
    position_ += copied;
    return copied;
}

std::size_t MultipartBody::ReadFilePart(char* buffer, std::size_t capacity)
{
    const std::size_t got = file_.Read(buffer, capacity);
    // Throwing here keeps the body from ending short of the Size already reported.
    if (got == 0)
        throw UserError("The picture file became shorter while it was being sent");
    return got;
}
