#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A file being received, under a temporary name of its own in a folder for
// files being written. Appends are gathered into blocks, and the disk write of
// each block begins at once, so that little is left to write when Finish syncs
// the file. The temporary name goes with the object; a name given with LinkAs
// stays, one given with RenameTo replaces it. Failures throw UserError naming
// the file.
class IncomingFile {
public:
    explicit IncomingFile(const std::string& folder);
    ~IncomingFile();
    IncomingFile(const IncomingFile&) = delete;
    IncomingFile& operator=(const IncomingFile&) = delete;

    void Append(std::string_view bytes);
    std::uint64_t Size() const { return size_; }
    // The first `most` bytes appended (all of them when there are fewer), read
    // back from the file.
    std::string Head(std::size_t most);
    // Writes what is gathered and syncs the file's data and size to the disk.
    void Finish();

    // Gives the file a second name, unless that name exists: then false.
    bool LinkAs(const std::string& target) const;
    void RenameTo(const std::string& target);

private:
    void WriteGathered();

    std::string path_;
    int fd_ = -1;
    std::string gathered_;
    std::uint64_t written_ = 0;
    std::uint64_t size_ = 0;
};
