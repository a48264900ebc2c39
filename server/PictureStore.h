#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GroupedSync.h"
#include "IncomingFile.h"
#include "PictureIndex.h"
#include "PictureRecord.h"

// The stored pictures: JPEG files and thumbnails under the data folder, their
// records in the picture index. A picture's file is complete, synced and under
// its final name before its record is committed, so a crash at any moment
// leaves no record without its file and no partly written file under a
// picture's name. Uploads that are committed together share one sync of the
// pictures folder. A thumbnail comes after its picture's record (see
// ThumbnailWorker); it too takes its name only once it is complete and synced,
// and one lost to a crash is simply made again. Opening the store takes the
// data folder for this process alone and removes what an interrupted upload
// left behind.
//
//   <data folder>/pictures.db        the picture index
//   <data folder>/pictures/<id>.jpg  the pictures as uploaded
//   <data folder>/thumbnails/<id>.jpg
//   <data folder>/incoming/          files being written
class PictureStore {
public:
    // Throws UserError when the folder cannot be made or used, or when another
    // process holds it.
    explicit PictureStore(const std::string& dataFolder);
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // Where an upload is received (see IncomingFile) before it is added.
    std::string IncomingFolder() const;
    // Stores a received picture under a new identifier and returns it once its
    // record is committed. `record` supplies everything but the identifier.
    std::string Add(IncomingFile& picture, PictureRecord record);
    // Gives a stored picture its thumbnail, replacing any it had.
    void AddThumbnail(const std::string& id, std::string_view thumbnail);

    // Lookups take identifiers that IsImageId accepts; anything else finds nothing.
    std::optional<PictureRecord> Find(const std::string& id);
    std::optional<std::string> PictureBytes(const std::string& id);
    // Nothing also while the thumbnail is not made yet.
    std::optional<std::string> ThumbnailBytes(const std::string& id);
    bool HasThumbnail(const std::string& id) const;
    // The stored pictures that have no thumbnail yet.
    std::vector<std::string> PicturesWithoutThumbnail();
    std::vector<PictureRecord> Newest(std::int64_t skip, int count);
    std::int64_t Count();

private:
    std::string PicturePath(const std::string& id) const;
    std::string ThumbnailPath(const std::string& id) const;
    std::optional<std::string> StoredFile(const std::string& id, const std::string& path);
    void RemoveLeftovers();

    std::string folder_;
    int lockFd_ = -1;
    std::optional<PictureIndex> index_;
    GroupedSync picturesFolderSync_;
};
