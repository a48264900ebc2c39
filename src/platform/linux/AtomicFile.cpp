/*
 * Writes a file by creating a uniquely named sibling with mkostemp, writing and fsyncing it,
 * closing it and renaming it over the target; the TemporaryFile destructor closes the sibling and
 * unlinks it on every path that does not reach the rename.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/FileLock.h"
#include "platform/UserError.h"
#include "platform/WriteAll.h"

namespace {

class TemporaryFile {
public:
    // mkostemp replaces the six X's with a unique suffix in place, so the sibling sits in the
    // target's folder, where a rename onto the target stays within one file system.
    explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX")
    {
        fd_ = mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0)
            throw UserError(CannotCreateFileMessage(target, errno));
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            close(fd_);
        if (!committed_)
            unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Returns 0 or the errno of the failed step.
    int Write(std::string_view bytes) { return WriteAll(fd_, bytes); }

    int CommitAs(const std::string& target)
    {
        // The new file keeps mkostemp's owner-only mode: these files are the user's own.
        if (fsync(fd_) != 0)
            return errno;
        const int fd = fd_;
        // fd_ is cleared before close so that the destructor never closes the descriptor a second
        // time, even when close reports an error.
        fd_ = -1;
        if (close(fd) != 0)
            return errno;
        if (rename(path_.c_str(), target.c_str()) != 0)
            return errno;
        // Set only after the rename succeeds, so the destructor leaves the renamed file alone but
        // removes the temporary file after any earlier failure.
        committed_ = true;
        return 0;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    TemporaryFile temporary(path);
    int error = temporary.Write(bytes);
    if (error == 0)
        error = temporary.CommitAs(path);
    if (error != 0)
        throw UserError(CannotCreateFileMessage(path, error));
}
