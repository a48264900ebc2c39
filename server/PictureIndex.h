#pragma once
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PictureRecord.h"

struct sqlite3;
struct sqlite3_stmt;

// The pictures' metadata in an SQLite database (write-ahead log, full sync,
// prepared statements only). Two connections: one for lookups, one for
// inserts. Inserts that arrive while a commit is under way are committed
// together in the next transaction, so that concurrent uploads share the
// disk syncs instead of queueing behind one another's.
// Failures throw UserError naming the database.
class PictureIndex {
public:
    explicit PictureIndex(const std::string& databasePath);
    ~PictureIndex();
    PictureIndex(const PictureIndex&) = delete;
    PictureIndex& operator=(const PictureIndex&) = delete;

    // Commits the record (it is on the disk when this returns); false, with
    // nothing written, when its id is taken already.
    bool Insert(const PictureRecord& record);
    std::optional<PictureRecord> Find(const std::string& id);
    bool Contains(const std::string& id);
    // Newest first, in the order the pictures were stored.
    std::vector<PictureRecord> Newest(std::int64_t skip, int count);
    std::int64_t Count();

private:
    struct PendingInsert {
        const PictureRecord* record = nullptr;
        bool done = false;
        bool inserted = false;
        std::exception_ptr failure;
    };

    void CommitBatch(const std::vector<PendingInsert*>& batch);
    void Close();

    std::string path_;
    sqlite3* writer_ = nullptr;
    sqlite3* reader_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* newest_ = nullptr;
    sqlite3_stmt* count_ = nullptr;

    std::mutex readLock_;
    std::mutex commitLock_;
    std::condition_variable commitDone_;
    std::vector<PendingInsert*> waiting_;
    bool committing_ = false;
};
