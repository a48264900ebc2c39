/*
 * Coordinates readers and writers of user files with flock. A LockedFileReader takes a shared lock
 * on its open descriptor and keeps it for its lifetime. WriteLockedFile tries a non-blocking
 * exclusive lock on the current file before replacing it atomically, and it fails with an in-use
 * message while a reader holds the file. The file also builds the open and create failure messages
 * that both sides throw.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/UserError.h"

namespace {

std::string CannotOpenFileMessage(const std::string& path, int errorNumber)
{
    return "Cannot open file \"" + path + "\". " + std::strerror(errorNumber);
}

// Holds a descriptor for the length of one scope.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

std::string CannotCreateFileMessage(const std::string& path, int errorNumber)
{
    return CannotCreateFileMessage(path, std::string(std::strerror(errorNumber)));
}

std::string CannotCreateFileMessage(const std::string& path, const std::string& reason)
{
    return "Cannot create file \"" + path + "\". " + reason;
}

LockedFileReader::LockedFileReader(const std::string& path) : path_(path)
{
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw UserError(CannotOpenFileMessage(path, errno));
    struct stat info {};
    // A folder opens read-only without error, so it is refused here with EISDIR rather than at the
    // first read.
    if (fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(fd_);
        throw UserError(CannotOpenFileMessage(path, error));
    }
    // flock blocks while a writer holds an exclusive lock; a signal that interrupts the wait
    // (EINTR) only causes a retry.
    while (flock(fd_, LOCK_SH) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            close(fd_);
            throw UserError(CannotOpenFileMessage(path, error));
        }
    }
}

LockedFileReader::~LockedFileReader() { close(fd_); }

std::uint64_t LockedFileReader::Size() const
{
    struct stat info {};
    if (fstat(fd_, &info) != 0)
        throw UserError(CannotOpenFileMessage(path_, errno));
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t LockedFileReader::Read(char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t got = read(fd_, buffer, capacity);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw UserError("Cannot read file \"" + path_ + "\". " + std::strerror(errno));
    }
}

std::string LockedFileReader::ReadAll()
{
    // One byte of room past the size lets the read that finds the end fit
    // without growing the buffer.
    std::string bytes;
    // Example: a 10-byte file gets 11 bytes of room; the first read fills 10, the next returns 0
    // into the spare byte, and the loop ends without a resize. A file that grew after Size gets
    // 4096 more bytes each time the buffer fills.
    bytes.resize(static_cast<std::size_t>(Size()) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() + 4096);
        const std::size_t got = Read(bytes.data() + filled, bytes.size() - filled);
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

void WriteLockedFile(const std::string& path, std::string_view bytes)
{
    // The lock lives on the file that is there now; holding it while the new
    // file is renamed into place keeps a reader from opening it half-way.
    Descriptor existing{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    // A missing file gives no descriptor and nothing to lock, so a first write goes straight
    // ahead; EWOULDBLOCK means that a reader's shared lock is held.
    if (existing.fd >= 0 && flock(existing.fd, LOCK_EX | LOCK_NB) != 0)
        throw UserError(errno == EWOULDBLOCK
                            ? CannotCreateFileMessage(path, std::string("The file is in use by an upload"))
                            : CannotCreateFileMessage(path, errno));
    WriteFileAtomically(path, bytes);
}
