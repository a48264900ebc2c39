#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PictureIndex.h"
#include "PictureRecord.h"

// The stored pictures: JPEG files and thumbnails under the data folder, their
// records in the picture index. A picture's files are complete, synced and under
// their final names before its record is committed, so a crash at any moment
// leaves no record without its files and no partly written file under a
// picture's name. Opening the store takes the data folder for this process
// alone and removes what an interrupted upload left behind.
//
//   <data folder>/pictures.db        the picture index
//   <data folder>/pictures/<id>.jpg  the pictures as uploaded
//   <data folder>/thumbnails/<id>.jpg
//   <data folder>/incoming/          uploads being written
class PictureStore {
public:
    // Throws UserError when the folder cannot be made or used, or when another
    // process holds it.
    explicit PictureStore(const std::string& dataFolder);
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // Stores a picture under a new identifier and returns it. `record` supplies
    // everything but the identifier.
    std::string Add(std::string_view jpeg, std::string_view thumbnail, PictureRecord record);

    // Lookups take identifiers that IsImageId accepts; anything else finds nothing.
    std::optional<PictureRecord> Find(const std::string& id);
    std::optional<std::string> PictureBytes(const std::string& id);
    std::optional<std::string> ThumbnailBytes(const std::string& id);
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
};
