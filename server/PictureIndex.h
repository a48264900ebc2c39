#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PictureRecord.h"

struct sqlite3;
struct sqlite3_stmt;

// The pictures' metadata in an SQLite database (write-ahead log, full sync,
// prepared statements only). One connection shared by all threads behind a lock.
// Failures throw UserError naming the database.
class PictureIndex {
public:
    explicit PictureIndex(const std::string& databasePath);
    ~PictureIndex();
    PictureIndex(const PictureIndex&) = delete;
    PictureIndex& operator=(const PictureIndex&) = delete;

    // Commits the record; false (nothing written) when its id is taken already.
    bool Insert(const PictureRecord& record);
    std::optional<PictureRecord> Find(const std::string& id);
    bool Contains(const std::string& id);
    // Newest first, in the order the pictures were stored.
    std::vector<PictureRecord> Newest(std::int64_t skip, int count);
    std::int64_t Count();

private:
    void Close();
    void Execute(const char* sql);
    sqlite3_stmt* Prepare(const char* sql);
    [[noreturn]] void Fail(const std::string& step);

    std::string path_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* newest_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
};
