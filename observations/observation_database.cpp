/*
 * Writes an observation table into an SQLite database file in a folder, replacing the
 * WASP_Boundaries table inside one immediate transaction. Writer runs the steps in order: open
 * without following links and install the busy handler, create Header when absent, begin, drop and
 * recreate the table from the columns' kinds, insert the rows in batches, commit, close. LockWait
 * is reached by SQLite through the busy handler and gives one time budget for the whole write;
 * insert_rows checks it after every batch. A failure after BEGIN rolls back and throws an Error
 * naming the file.
 */
#include "observations/observation_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "support/error.h"

namespace vantrel {

namespace {

// Header is created outside the transaction and left as it is once it exists.
constexpr char kHeaderStatement[] =
    "CREATE TABLE IF NOT EXISTS Header ('Station_ID' TEXT PRIMARY KEY,Date_Time DATE,PCode TEXT,Result FLOAT)";
constexpr char kTableName[] = "WASP_Boundaries";
// This is the upper bound on rows per INSERT; the SQLite variable limit can lower it.
constexpr std::size_t kRowsPerStatement = 64;

struct CloseDatabase {
    // sqlite3_close_v2 defers the close while statements remain unfinalized, so the deleter works
    // whatever order the Statements and the Database are destroyed in.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Waits for another program's lock within one budget for the whole write.
// SQLite's own timeout restarts at every attempt, and while rows spill from
// its page cache it attempts again at every page, so a reader that keeps the
// file open would stall the write for good.
class LockWait {
public:
    explicit LockWait(std::chrono::milliseconds patience) : patience_(patience) {}
    // This static trampoline matches the busy-handler callback. The void pointer is the LockWait
    // given at registration, and the retry count SQLite passes is ignored.
    static int retry(void* self, int) { return static_cast<LockWait*>(self)->retry(); }
    bool gave_up() const { return gave_up_; }

private:
    int retry()
    {
        const auto now = std::chrono::steady_clock::now();
        // The deadline starts at the first contention, not at construction, and is never reset, so
        // every later wait draws on the same budget.
        if (!started_) {
            started_ = true;
            deadline_ = now + patience_;
        }
        // Once the handler has given up, every later call refuses at once. Returning 0 makes
        // SQLite report the lock as busy.
        if (gave_up_ || now >= deadline_) {
            gave_up_ = true;
            return 0;
        }
        // The handler sleeps 10 ms and returns nonzero so SQLite tries again. With the default
        // 2000 ms that is at most about 200 attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 1;
    }

    std::chrono::milliseconds patience_;
    bool started_ = false;
    bool gave_up_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

class Writer {
public:
    Writer(const ObservationTable& table, std::string path, std::chrono::milliseconds lock_patience)
        : table_(table), path_(std::move(path)), lock_wait_(lock_patience)
    {
    }

    ObservationDatabaseSummary write()
    {
        open();
        execute(kHeaderStatement, "create the table Header");
        // IMMEDIATE takes the write lock at the start, so waiting for another program happens here
        // rather than partway through the rows.
        execute("BEGIN IMMEDIATE", "start writing");
        try {
            replace_table();
            execute("COMMIT", "commit the table " + std::string(kTableName));
        } catch (...) {
            // Closing would roll back as well; saying so keeps the intent plain.
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // close runs only on success. On failure the Database deleter closes the handle as the
        // exception unwinds.
        close();

        ObservationDatabaseSummary summary;
        summary.path = path_;
        summary.rows = table_.rows;
        // The summary reports the table's row count and columns as given; nothing is read back
        // from the file.
        for (const CsvColumn& column : table_.columns) summary.columns.push_back({column.name(), sql_type(column.kind())});
        return summary;
    }

private:
    [[noreturn]] void fail(const std::string& what, const std::string& reason) const
    {
        throw Error("cannot " + what + " in " + path_ + ": " + reason);
    }
    [[noreturn]] void fail_sqlite(const std::string& what) const { fail(what, sqlite3_errmsg(db_.get())); }

    void open()
    {
        // The database is changed in place, so a link under its name would
        // send the writes to whatever it points to: refused, never followed.
        std::error_code ec;
        // symlink_status is called with an error code, so a path that does not exist yet is not a
        // link and goes on to be created.
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(path_, ec)))
            throw Error("cannot open " + path_ + ": it is a link; remove it or write the database elsewhere");
        sqlite3* db = nullptr;
        const int status = sqlite3_open_v2(path_.c_str(), &db,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
        db_.reset(db);  // a handle comes back even when opening fails
        if (status != SQLITE_OK) {
            // The status text is used when no handle came back to ask for a message.
            const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(status);
            throw Error("cannot open " + path_ + ": " + reason);
        }
        sqlite3_extended_result_codes(db, 1);
        // lock_wait_ is passed by address, so the Writer must not move while the handle is open.
        // Every statement of the write, COMMIT included, waits through it.
        sqlite3_busy_handler(db, &LockWait::retry, &lock_wait_);
    }

    void close()
    {
        // sqlite3_close fails while any statement is unfinalized. Every Statement here is scoped
        // to the call that made it, so none remain at this point.
        if (sqlite3_close(db_.get()) != SQLITE_OK) fail_sqlite("close the database");
        // The handle is released only after a successful close, so the deleter does not close it a
        // second time. If the close fails, the deleter still closes it.
        db_.release();
    }

    Statement prepare(const std::string& sql, const std::string& what) const
    {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        // Passing the length with the terminator included lets SQLite read the buffer as it is.
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size() + 1), &statement, &tail) !=
            SQLITE_OK)
            fail_sqlite(what);
        Statement owned(statement);
        // Identifiers are quoted, so this cannot happen; it would mean a name
        // ended the statement early.
        if (tail != sql.c_str() + sql.size()) fail(what, "the statement text is not one statement");
        return owned;
    }

    void execute(const std::string& sql, const std::string& what) const
    {
        Statement statement = prepare(sql, what);
        // This is only for statements without result rows; SQLITE_ROW counts as a failure too.
        if (sqlite3_step(statement.get()) != SQLITE_DONE) fail_sqlite(what);
    }

    void replace_table()
    {
        const std::string table_name = quoted_identifier(kTableName);
        execute("DROP TABLE IF EXISTS " + table_name, "drop the earlier table " + std::string(kTableName));

        std::string create = "CREATE TABLE " + table_name + " (";
        for (std::size_t c = 0; c < table_.columns.size(); ++c) {
            const CsvColumn& column = table_.columns[c];
            // SQLite would end the identifier at a NUL byte.
            if (column.name().find('\0') != std::string::npos)
                fail("create the table " + std::string(kTableName), "a column name holds a NUL character");
            if (c > 0) create += ", ";
            // Column order and types come straight from the table, each kind mapped by sql_type.
            create += quoted_identifier(column.name()) + " " + sql_type(column.kind());
        }
        create += ")";
        execute(create, "create the table " + std::string(kTableName));
        insert_rows(table_name);
    }

    // Several rows per statement: each step costs far less per row.
    void insert_rows(const std::string& table_name)
    {
        const std::size_t columns = table_.columns.size();
        // A new value of -1 reads the limit without changing it.
        const auto parameter_limit = static_cast<std::size_t>(sqlite3_limit(db_.get(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
        // Rows per statement are the variable limit divided by the column count, kept between 1
        // and 64. For example, limit 32766 with 5 columns gives 6553, clamped to 64; limit 999
        // with 20 columns gives 49.
        const std::size_t batch = std::clamp<std::size_t>(parameter_limit / columns, 1, kRowsPerStatement);
        const auto statement_for = [&](std::size_t rows) {
            std::string row = "(?";
            for (std::size_t c = 1; c < columns; ++c) row += ",?";
            row += ")";
            std::string insert = "INSERT INTO " + table_name + " VALUES " + row;
            for (std::size_t r = 1; r < rows; ++r) insert += "," + row;
            return prepare(insert, "prepare the rows of " + std::string(kTableName));
        };

        // At most two statements are prepared: one for full batches and one for the remainder. For
        // example, 150 rows at 64 per batch use full for rows 1 to 128 and rest for the last 22.
        Statement full = table_.rows >= batch ? statement_for(batch) : nullptr;
        Statement rest = table_.rows % batch != 0 ? statement_for(table_.rows % batch) : nullptr;
        for (std::size_t first = 0; first < table_.rows; first += batch) {
            const std::size_t count = std::min(batch, table_.rows - first);
            sqlite3_stmt* s = count == batch ? full.get() : rest.get();
            // Parameters are numbered continuously across the batch, row by row and column by
            // column: with 5 columns, the second row's first value has index 6.
            int index = 1;
            for (std::size_t row = first; row < first + count; ++row)
                for (const CsvColumn& column : table_.columns) bind(s, index++, column, row);
            const std::string what = count == 1 ? "write row " + std::to_string(first + 1)
                                                : "write rows " + std::to_string(first + 1) + " to " +
                                                      std::to_string(first + count);
            if (sqlite3_step(s) != SQLITE_DONE) fail_sqlite(what + " of " + std::string(kTableName));
            // Reset readies the statement for the next batch. Every parameter is bound again
            // there, so no old value carries over.
            sqlite3_reset(s);
            // Rows that no longer fit in memory could not reach the file.
            if (lock_wait_.gave_up())
                fail(what + " of " + std::string(kTableName), "database is locked by another program");
        }
    }

    void bind(sqlite3_stmt* s, int index, const CsvColumn& column, std::size_t row) const
    {
        int status = SQLITE_OK;
        // A missing value becomes NULL whatever the column's kind.
        if (column.is_missing(row)) {
            status = sqlite3_bind_null(s, index);
        } else {
            switch (column.kind()) {
            case CsvKind::Integer: status = sqlite3_bind_int64(s, index, column.integer(row)); break;
            case CsvKind::Real: status = sqlite3_bind_double(s, index, column.number(row)); break;
            // Booleans are stored as 1 or 0, matching the INTEGER column type.
            case CsvKind::Boolean: status = sqlite3_bind_int(s, index, column.boolean(row) ? 1 : 0); break;
            case CsvKind::Text: {
                const std::string_view text = column.text(row);
                // The table outlives the step that reads the value: no copy.
                status = sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
            }
        }
        // The row number in the message counts from 1.
        if (status != SQLITE_OK)
            fail_sqlite("write row " + std::to_string(row + 1) + " of " + std::string(kTableName) + ", column \"" +
                        column.name() + "\"");
    }

    const ObservationTable& table_;
    std::string path_;
    LockWait lock_wait_;
    Database db_;
};

}  // namespace

const char* sql_type(CsvKind kind)
{
    switch (kind) {
    case CsvKind::Integer:
    case CsvKind::Boolean: return "INTEGER";
    case CsvKind::Real: return "REAL";
    case CsvKind::Text: break;
    }
    return "TEXT";
}

std::string quoted_identifier(std::string_view name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        // Each double quote is doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

ObservationDatabaseSummary write_observation_database(const ObservationTable& table, const std::string& folder,
                                                      std::chrono::milliseconds lock_patience)
{
    const std::string path = (std::filesystem::path(folder) / kObservationDatabaseName).string();
    std::error_code ec;
    // With an error code, is_directory returns false instead of throwing when the folder cannot be
    // examined.
    if (!std::filesystem::is_directory(folder, ec))
        throw Error("cannot write " + path + ": the folder " + folder + " does not exist");
    // The Writer is a temporary, so its handle is closed by the end of this call whether write
    // returns or throws.
    return Writer(table, path, lock_patience).write();
}

}  // namespace vantrel
