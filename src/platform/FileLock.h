#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A file opened for reading with writing by others shut out: it holds a shared
// lock that every writer of the same file checks (WriteLockedFile). The file is
// closed, and the lock dropped, when the reader is destroyed.
class LockedFileReader {
public:
    // Throws UserError naming the file when it cannot be opened for reading.
    explicit LockedFileReader(const std::string& path);
    ~LockedFileReader();
    LockedFileReader(const LockedFileReader&) = delete;
    LockedFileReader& operator=(const LockedFileReader&) = delete;

    std::uint64_t Size() const;
    // Reads the next bytes; 0 at the end of the file. Throws UserError on a read failure.
    std::size_t Read(char* buffer, std::size_t capacity);
    std::string ReadAll();

private:
    std::string path_;
    int fd_ = -1;
};

// Replaces the whole file with `bytes` (temporary file, then rename), unless a
// LockedFileReader holds it: then it fails with the file-creation message and
// the file stays as it was.
void WriteLockedFile(const std::string& path, std::string_view bytes);

// The file-creation failure's message, as every writer of user files reports it.
std::string CannotCreateFileMessage(const std::string& path, int errorNumber);
std::string CannotCreateFileMessage(const std::string& path, const std::string& reason);
