#include "IncomingFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "FileFailure.h"
#include "platform/WriteAll.h"

namespace {

// Large enough that a picture takes a handful of writes, small enough that its
// first blocks are on their way to the disk while the rest still arrives.
constexpr std::size_t BlockBytes = std::size_t{128} * 1024;

} // namespace

IncomingFile::IncomingFile(const std::string& folder) : path_(folder + "/upload-XXXXXX")
{
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0)
        FailOn("create the file", path_, errno);
    gathered_.reserve(BlockBytes);
}

IncomingFile::~IncomingFile()
{
    close(fd_);
    if (!path_.empty())
        unlink(path_.c_str());
}

void IncomingFile::Append(std::string_view bytes)
{
    size_ += bytes.size();
    while (!bytes.empty()) {
        const std::size_t room = BlockBytes - gathered_.size();
        gathered_.append(bytes.substr(0, room));
        bytes.remove_prefix(std::min(room, bytes.size()));
        if (gathered_.size() == BlockBytes)
            WriteGathered();
    }
}

void IncomingFile::WriteGathered()
{
    if (gathered_.empty())
        return;
    if (const int error = WriteAll(fd_, gathered_); error != 0)
        FailOn("write the file", path_, error);
    // Only a head start for the disk: a failure shows in Finish's sync.
    sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(gathered_.size()), SYNC_FILE_RANGE_WRITE);
    written_ += gathered_.size();
    gathered_.clear();
}

std::string IncomingFile::Head(std::size_t most)
{
    WriteGathered();
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size_, most)), '\0');
    std::size_t done = 0;
    while (done < head.size()) {
        const ssize_t count = pread(fd_, head.data() + done, head.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            FailOn("read the file", path_, count < 0 ? errno : EIO);
        done += static_cast<std::size_t>(count);
    }
    return head;
}

// For a new file fdatasync also writes the size and the block map that reading it back needs.
void IncomingFile::Finish()
{
    WriteGathered();
    if (fdatasync(fd_) != 0)
        FailOn("write the file", path_, errno);
}

bool IncomingFile::LinkAs(const std::string& target) const
{
    if (link(path_.c_str(), target.c_str()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    FailOn("store the file", target, errno);
}

void IncomingFile::RenameTo(const std::string& target)
{
    if (rename(path_.c_str(), target.c_str()) != 0)
        FailOn("store the file", target, errno);
    path_.clear();
}
