/*
 * Keeps picture records in SQLite through two connections on the same file. The writer, in
 * write-ahead-log mode so that its commits do not block reads, runs the insert and the transaction
 * statements. The reader runs lookups, listing and counting. Every statement is prepared once in
 * the constructor and reused, reset after each use by StatementUse. Reads are serialized by
 * readLock_. Inserts join a queue under commitLock_, and one thread at a time commits the whole
 * queue in a single transaction.
 */
#include "PictureIndex.h"

#include <sqlite3.h>

#include "platform/UserError.h"

namespace {

// The primary key on id is what makes INSERT OR IGNORE skip a record whose id is already stored.
constexpr const char* Schema = R"sql(
CREATE TABLE IF NOT EXISTS pictures (
    id           TEXT PRIMARY KEY NOT NULL,
    created_at   INTEGER NOT NULL,
    size         INTEGER NOT NULL,
    width        INTEGER NOT NULL,
    height       INTEGER NOT NULL,
    kind         TEXT NOT NULL,
    display_name TEXT NOT NULL
))sql";

constexpr const char* Columns = "id, created_at, size, width, height, kind, display_name";

[[noreturn]] void Fail(sqlite3* db, const std::string& path, const std::string& step)
{
    throw UserError("The picture database " + path + " failed to " + step + ": " +
                    (db ? sqlite3_errmsg(db) : "out of memory"));
}

sqlite3* Open(const std::string& path)
{
    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOMUTEX drops SQLite's own locking of the connection, so each connection must be
    // used by one thread at a time; readLock_ and the committing_ flag see to that.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
        // A failed open can still return a handle, which has to be closed.
        sqlite3_close(db);
        throw UserError("Cannot open the picture database " + path + ": " + reason);
    }
    // Waits up to 5000 ms for a lock held by the other connection instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void Execute(sqlite3* db, const std::string& path, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(db, path, "set up the database");
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& path, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        Fail(db, path, "prepare a statement");
    return statement;
}

// Resets a statement when the step that used it ends, however it ends.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse()
    {
        // Resetting ends the statement's run, so a read statement stops holding its read
        // transaction open; cleared bindings keep one call's values out of the next.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* statement_;
};

std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const auto* text = sqlite3_column_text(statement, column);
    // A NULL column gives an empty string; the byte count is taken after the text, so it matches
    // that text.
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

PictureRecord ReadRecord(sqlite3_stmt* statement)
{
    PictureRecord record;
    record.id = ColumnText(statement, 0);
    record.createdAt = sqlite3_column_int64(statement, 1);
    record.size = sqlite3_column_int64(statement, 2);
    record.width = sqlite3_column_int(statement, 3);
    record.height = sqlite3_column_int(statement, 4);
    record.kind = ColumnText(statement, 5);
    record.displayName = ColumnText(statement, 6);
    return record;
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away before the statement
    // runs.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

bool Step(sqlite3_stmt* statement)
{
    StatementUse use(statement);
    return sqlite3_step(statement) == SQLITE_DONE;
}

} // namespace

PictureIndex::PictureIndex(const std::string& databasePath) : path_(databasePath)
{
    try {
        writer_ = Open(path_);
        Execute(writer_, path_, "PRAGMA journal_mode=WAL");
        // An upload is answered only after its row is on the disk.
        Execute(writer_, path_, "PRAGMA synchronous=FULL");
        Execute(writer_, path_, Schema);
        insert_ = Prepare(writer_, path_,
                          "INSERT OR IGNORE INTO pictures (id, created_at, size, width, height, kind, display_name)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        // IMMEDIATE takes the write lock when the transaction begins, so a conflict shows at BEGIN
        // rather than partway through the batch.
        begin_ = Prepare(writer_, path_, "BEGIN IMMEDIATE");
        commit_ = Prepare(writer_, path_, "COMMIT");
        rollback_ = Prepare(writer_, path_, "ROLLBACK");

        reader_ = Open(path_);
        find_ = Prepare(reader_, path_, std::string("SELECT ") + Columns + " FROM pictures WHERE id = ?1");
        newest_ = Prepare(reader_, path_,
                          std::string("SELECT ") + Columns + " FROM pictures ORDER BY rowid DESC LIMIT ?1 OFFSET ?2");
        count_ = Prepare(reader_, path_, "SELECT COUNT(*) FROM pictures");
    } catch (...) {
        // The destructor does not run when the constructor throws, so whatever was opened is
        // released here.
        Close();
        throw;
    }
}

PictureIndex::~PictureIndex() { Close(); }

void PictureIndex::Close()
{
    // Statements are finalized before their connections are closed; both calls accept null, so
    // this also serves a partly built index.
    for (sqlite3_stmt** statement : {&insert_, &begin_, &commit_, &rollback_, &find_, &newest_, &count_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    for (sqlite3** db : {&reader_, &writer_}) {
        sqlite3_close(*db);
        *db = nullptr;
    }
}

// Group commit: whoever finds no commit running commits everything that
// waits, its own record among it; the others wait for that commit to end.
bool PictureIndex::Insert(const PictureRecord& record)
{
    // Stays valid while it sits in a batch, because this thread does not return until its done
    // flag is set.
    PendingInsert mine;
    mine.record = &record;
    std::unique_lock lock(commitLock_);
    waiting_.push_back(&mine);
    // Example: A commits its record alone while B and C queue. When A clears committing_, B wakes,
    // takes both records and commits them in one transaction; C then finds done and only reads its
    // result.
    commitDone_.wait(lock, [&] { return mine.done || !committing_; });
    if (!mine.done) {
        committing_ = true;
        std::vector<PendingInsert*> batch;
        // Swapping empties the queue, so inserts that arrive during this commit gather for the
        // next one.
        batch.swap(waiting_);
        lock.unlock();
        CommitBatch(batch);
        lock.lock();
        for (PendingInsert* pending : batch)
            pending->done = true;
        committing_ = false;
        commitDone_.notify_all();
    }
    if (mine.failure)
        std::rethrow_exception(mine.failure);
    return mine.inserted;
}

void PictureIndex::CommitBatch(const std::vector<PendingInsert*>& batch)
{
    try {
        if (!Step(begin_))
            Fail(writer_, path_, "begin storing pictures");
        for (PendingInsert* pending : batch) {
            const PictureRecord& record = *pending->record;
            StatementUse use(insert_);
            BindText(insert_, 1, record.id);
            sqlite3_bind_int64(insert_, 2, record.createdAt);
            sqlite3_bind_int64(insert_, 3, record.size);
            sqlite3_bind_int(insert_, 4, record.width);
            sqlite3_bind_int(insert_, 5, record.height);
            BindText(insert_, 6, record.kind);
            BindText(insert_, 7, record.displayName);
            if (sqlite3_step(insert_) != SQLITE_DONE) {
                const std::string reason = sqlite3_errmsg(writer_);
                Step(rollback_);
                throw UserError("The picture database " + path_ + " failed to store a picture: " + reason);
            }
            // Zero changes means INSERT OR IGNORE met a taken id; that reports false without
            // failing the batch.
            pending->inserted = sqlite3_changes(writer_) == 1;
        }
        if (!Step(commit_)) {
            const std::string reason = sqlite3_errmsg(writer_);
            Step(rollback_);
            throw UserError("The picture database " + path_ + " failed to commit: " + reason);
        }
    } catch (...) {
        // Every record in the batch fails together, since none of them was committed.
        for (PendingInsert* pending : batch) {
            pending->inserted = false;
            pending->failure = std::current_exception();
        }
    }
}

std::optional<PictureRecord> PictureIndex::Find(const std::string& id)
{
    std::lock_guard lock(readLock_);
    StatementUse use(find_);
    BindText(find_, 1, id);
    const int step = sqlite3_step(find_);
    if (step == SQLITE_ROW)
        return ReadRecord(find_);
    if (step != SQLITE_DONE)
        Fail(reader_, path_, "look up a picture");
    return std::nullopt;
}

bool PictureIndex::Contains(const std::string& id) { return Find(id).has_value(); }

std::vector<PictureRecord> PictureIndex::Newest(std::int64_t skip, int count)
{
    std::lock_guard lock(readLock_);
    StatementUse use(newest_);
    sqlite3_bind_int(newest_, 1, count);
    // Example: skip 20 and count 10 give the 21st to 30th newest records, by descending rowid.
    sqlite3_bind_int64(newest_, 2, skip);
    std::vector<PictureRecord> records;
    int step;
    while ((step = sqlite3_step(newest_)) == SQLITE_ROW)
        records.push_back(ReadRecord(newest_));
    if (step != SQLITE_DONE)
        Fail(reader_, path_, "list the pictures");
    return records;
}

std::int64_t PictureIndex::Count()
{
    std::lock_guard lock(readLock_);
    StatementUse use(count_);
    if (sqlite3_step(count_) != SQLITE_ROW)
        Fail(reader_, path_, "count the pictures");
    return sqlite3_column_int64(count_, 0);
}
