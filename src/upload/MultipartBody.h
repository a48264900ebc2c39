#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/FileLock.h"

// The body of an upload request: multipart/form-data with the part "XML" (the
// command message as it stands) and the part "image" (the picture file, its
// filename parameter the path exactly as the message names it). Every line
// break is CR LF.
//
// The picture file is opened when the body is made, with writing by others shut
// out, and is closed when the body is destroyed. Its bytes are never held whole
// in memory: Read streams them from the open file.
class MultipartBody {
public:
    // Gives a candidate boundary; tests replace the random one.
    using BoundarySource = std::function<std::string()>;

    // Throws UserError when the picture file cannot be opened.
    MultipartBody(const std::string& commandMessage, const std::string& pictureFile,
                  const BoundarySource& nextBoundary = RandomBoundary);

    // 36 random letters and digits behind a fixed lead: 59 characters, all of them
    // allowed in a boundary, none needing quotes in the Content-Type header.
    static std::string RandomBoundary();

    const std::string& Boundary() const { return boundary_; }
    // "multipart/form-data; boundary=" and the boundary.
    std::string ContentType() const;
    // The exact length of the body in bytes.
    std::uint64_t Size() const;
    // Copies the next bytes of the body into `buffer`; 0 once the body has ended.
    // Throws UserError when the file gives fewer bytes than it had when opened.
    std::size_t Read(char* buffer, std::size_t capacity);

private:
    std::size_t ReadFilePart(char* buffer, std::size_t capacity);

    std::string boundary_;
    std::string head_;
    LockedFileReader file_;
    std::uint64_t fileSize_;
    std::string tail_;
    std::uint64_t position_ = 0;
};
