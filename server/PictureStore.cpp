/*
 * Stores pictures in a data folder: JPEG files under pictures and thumbnails, uploads in progress
 * under incoming, and records in a PictureIndex. A lock file keeps a second server off the folder.
 * Add links a finished upload under a fresh identifier, syncs the folder, then commits the record,
 * so each committed record has a durable file. Readers check for the record before opening a file,
 * so a file still waiting for its record is not served, and files without a record are removed at
 * the next start.
 */
#include "PictureStore.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

#include "FileFailure.h"
#include "ImageId.h"
#include "platform/UserError.h"

namespace fs = std::filesystem;

namespace {

// Enough tries that running out means the identifier space is nearly full.
constexpr int IdentifierAttempts = 64;

// fsync on the folder makes the names created in it durable; errno is saved before close can
// change it.
void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        FailOn("open the folder", folder, errno);
    const int synced = fsync(fd);
    const int error = errno;
    close(fd);
    if (synced != 0)
        FailOn("sync the folder", folder, error);
}

// Removes a picture's file again unless its record was committed.
class PublishedFile {
public:
    explicit PublishedFile(std::string path) : path_(std::move(path)) {}
    ~PublishedFile()
    {
        if (!path_.empty())
            unlink(path_.c_str());
    }
    PublishedFile(const PublishedFile&) = delete;
    PublishedFile& operator=(const PublishedFile&) = delete;

    void Keep() { path_.clear(); }

private:
    std::string path_;
};

// An existing folder is no error.
void MakeFolder(const std::string& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw UserError("Cannot create the folder " + folder + ": " + error.message());
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A missing or unreadable file gives nullopt, just as a missing record does.
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return std::move(bytes).str();
}

int LockFolder(const std::string& folder)
{
    const std::string path = folder + "/lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        FailOn("create the file", path, errno);
    // The lock lasts while lockFd_ stays open; LOCK_NB makes a second server fail at once instead
    // of waiting.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK)
            throw UserError("Another quorbel-server uses the data folder " + folder);
        FailOn("lock the file", path, error);
    }
    return fd;
}

} // namespace

PictureStore::PictureStore(const std::string& dataFolder)
    : folder_(dataFolder), picturesFolderSync_([this] { SyncFolder(folder_ + "/pictures"); })
{
    for (const char* sub : {"", "/pictures", "/thumbnails", "/incoming"})
        MakeFolder(folder_ + sub);
    // Taken before the index is opened and leftovers are removed, so a running server's uploads
    // are not deleted.
    lockFd_ = LockFolder(folder_);
    try {
        index_.emplace(folder_ + "/pictures.db");
        RemoveLeftovers();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the lock is released here.
        close(lockFd_);
        throw;
    }
}

PictureStore::~PictureStore()
{
    // The database is closed while the folder is still locked.
    index_.reset();
    close(lockFd_);
}

std::string PictureStore::IncomingFolder() const { return folder_ + "/incoming"; }

std::string PictureStore::Add(IncomingFile& picture, PictureRecord record)
{
    // The data is synced before it gets a public name.
    picture.Finish();
    for (int attempt = 0; attempt < IdentifierAttempts; ++attempt) {
        std::string id = NewImageId();
        // The link claims the name: of two uploads that drew the same identifier only one gets it.
        if (index_->Contains(id) || !picture.LinkAs(PicturePath(id)))
            continue;
        // From here an exception or a taken id unlinks the name again; the temporary name goes
        // with the IncomingFile.
        PublishedFile published(PicturePath(id));
        // The link must be durable before the record is committed, or a crash could leave a record
        // without a file.
        picturesFolderSync_.Sync();
        record.id = id;
        // False means the id is taken in the index; the link is dropped and another id is drawn.
        if (!index_->Insert(record))
            continue;
        published.Keep();
        return id;
    }
    throw UserError("No free picture identifier was found");
}

// No sync of the thumbnails folder: a thumbnail whose name a crash takes back
// is made again at the next start.
void PictureStore::AddThumbnail(const std::string& id, std::string_view thumbnail)
{
    if (!IsImageId(id))
        throw UserError("Not a picture identifier: " + id);
    IncomingFile file(IncomingFolder());
    file.Append(thumbnail);
    file.Finish();
    // rename replaces any thumbnail already under this name in one step.
    file.RenameTo(ThumbnailPath(id));
}

std::optional<PictureRecord> PictureStore::Find(const std::string& id)
{
    if (!IsImageId(id))
        return std::nullopt;
    return index_->Find(id);
}

std::optional<std::string> PictureStore::PictureBytes(const std::string& id) { return StoredFile(id, PicturePath(id)); }

std::optional<std::string> PictureStore::ThumbnailBytes(const std::string& id)
{
    return StoredFile(id, ThumbnailPath(id));
}

bool PictureStore::HasThumbnail(const std::string& id) const
{
    return IsImageId(id) && access(ThumbnailPath(id).c_str(), F_OK) == 0;
}

std::vector<std::string> PictureStore::PicturesWithoutThumbnail()
{
    std::vector<std::string> ids;
    std::error_code error;
    // A folder that cannot be listed gives an empty list, because the error code turns the
    // iterator into an end iterator.
    for (const auto& entry : fs::directory_iterator(folder_ + "/pictures", error)) {
        const fs::path& path = entry.path();
        const std::string id = path.stem().string();
        if (path.extension() == ".jpg" && IsImageId(id) && !HasThumbnail(id) && index_->Contains(id))
            ids.push_back(id);
    }
    return ids;
}

std::vector<PictureRecord> PictureStore::Newest(std::int64_t skip, int count) { return index_->Newest(skip, count); }

std::int64_t PictureStore::Count() { return index_->Count(); }

std::string PictureStore::PicturePath(const std::string& id) const { return folder_ + "/pictures/" + id + ".jpg"; }

std::string PictureStore::ThumbnailPath(const std::string& id) const { return folder_ + "/thumbnails/" + id + ".jpg"; }

std::optional<std::string> PictureStore::StoredFile(const std::string& id, const std::string& path)
{
    // The record check keeps a picture that Add has linked but not yet committed from being
    // served.
    if (!IsImageId(id) || !index_->Contains(id))
        return std::nullopt;
    return ReadWholeFile(path);
}

// An upload that was interrupted leaves files in the incoming folder, or a
// picture's files without a record; neither was ever answered with an identifier.
void PictureStore::RemoveLeftovers()
{
    std::error_code error;
    // Runs from the constructor before any upload can start, so every file in incoming is a
    // leftover.
    for (const auto& entry : fs::directory_iterator(folder_ + "/incoming", error))
        fs::remove(entry.path(), error);
    for (const char* sub : {"/pictures", "/thumbnails"}) {
        for (const auto& entry : fs::directory_iterator(folder_ + sub, error)) {
            const fs::path& path = entry.path();
            const std::string id = path.stem().string();
            if (path.extension() == ".jpg" && IsImageId(id) && !index_->Contains(id))
                fs::remove(path, error);
        }
    }
}
