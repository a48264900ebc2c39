#include "PictureIndex.h"

#include <sqlite3.h>

#include "platform/UserError.h"

namespace {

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

// Resets a statement when the lookup that used it ends, however it ends.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse()
    {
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
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

} // namespace

PictureIndex::PictureIndex(const std::string& databasePath) : path_(databasePath)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw UserError("Cannot open the picture database " + path_ + ": " + reason);
    }
    try {
        sqlite3_busy_timeout(db_, 5000);
        Execute("PRAGMA journal_mode=WAL");
        // An upload is answered only after its row is on the disk.
        Execute("PRAGMA synchronous=FULL");
        Execute(Schema);
        insert_ = Prepare("INSERT OR IGNORE INTO pictures (id, created_at, size, width, height, kind, display_name)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        find_ = Prepare((std::string("SELECT ") + Columns + " FROM pictures WHERE id = ?1").c_str());
        newest_ = Prepare(
            (std::string("SELECT ") + Columns + " FROM pictures ORDER BY rowid DESC LIMIT ?1 OFFSET ?2").c_str());
        count_ = Prepare("SELECT COUNT(*) FROM pictures");
    } catch (...) {
        Close();
        throw;
    }
}

PictureIndex::~PictureIndex() { Close(); }

void PictureIndex::Close()
{
    for (sqlite3_stmt*& statement : {std::ref(insert_), std::ref(find_), std::ref(newest_), std::ref(count_)}) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

bool PictureIndex::Insert(const PictureRecord& record)
{
    std::lock_guard lock(mutex_);
    StatementUse use(insert_);
    BindText(insert_, 1, record.id);
    sqlite3_bind_int64(insert_, 2, record.createdAt);
    sqlite3_bind_int64(insert_, 3, record.size);
    sqlite3_bind_int(insert_, 4, record.width);
    sqlite3_bind_int(insert_, 5, record.height);
    BindText(insert_, 6, record.kind);
    BindText(insert_, 7, record.displayName);
    if (sqlite3_step(insert_) != SQLITE_DONE)
        Fail("store a picture");
    return sqlite3_changes(db_) == 1;
}

std::optional<PictureRecord> PictureIndex::Find(const std::string& id)
{
    std::lock_guard lock(mutex_);
    StatementUse use(find_);
    BindText(find_, 1, id);
    const int step = sqlite3_step(find_);
    if (step == SQLITE_ROW)
        return ReadRecord(find_);
    if (step != SQLITE_DONE)
        Fail("look up a picture");
    return std::nullopt;
}

bool PictureIndex::Contains(const std::string& id) { return Find(id).has_value(); }

std::vector<PictureRecord> PictureIndex::Newest(std::int64_t skip, int count)
{
    std::lock_guard lock(mutex_);
    StatementUse use(newest_);
    sqlite3_bind_int(newest_, 1, count);
    sqlite3_bind_int64(newest_, 2, skip);
    std::vector<PictureRecord> records;
    int step;
    while ((step = sqlite3_step(newest_)) == SQLITE_ROW)
        records.push_back(ReadRecord(newest_));
    if (step != SQLITE_DONE)
        Fail("list the pictures");
    return records;
}

std::int64_t PictureIndex::Count()
{
    std::lock_guard lock(mutex_);
    StatementUse use(count_);
    if (sqlite3_step(count_) != SQLITE_ROW)
        Fail("count the pictures");
    return sqlite3_column_int64(count_, 0);
}

void PictureIndex::Execute(const char* sql)
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("set up the database");
}

sqlite3_stmt* PictureIndex::Prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        Fail("prepare a statement");
    return statement;
}

void PictureIndex::Fail(const std::string& step)
{
    throw UserError("The picture database " + path_ + " failed to " + step + ": " + sqlite3_errmsg(db_));
}
