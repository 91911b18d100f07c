// "WASP_Boundaries.sdb" written from observation CSVs and read back with
// SQLite: column names and types, values, the Header table, other tables,
// and an earlier WASP_Boundaries that survives every failure.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "observations/observation_database.h"
#include "support/error.h"
#include "tests/failure_text.h"
#include "tests/observations/sqlite_readback.h"
#include "tests/temp_folder.h"

namespace vantrel {
namespace {

using fixtures::failure_text;
using fixtures::sql_columns;
using fixtures::sql_rows;
using fixtures::SqlRows;
using Strings = std::vector<std::string>;

// The exact statement expected in sqlite_master for Header.
// HoldsOnlyHeaderAndTheTableWithoutKeyOrIndex compares it verbatim, so any change to the writer's
// spacing, quoting or column types breaks that test. Its PRIMARY KEY is why SQLite adds the
// sqlite_autoindex_Header_1 entry.
constexpr char kHeaderSql[] =
    "CREATE TABLE Header ('Station_ID' TEXT PRIMARY KEY,Date_Time DATE,PCode TEXT,Result FLOAT)";

// The writer and every readback must agree on kObservationDatabaseName. This path is compared with
// summary.path and named in each failure message.
std::string database(const fixtures::TempFolder& folder) { return folder / kObservationDatabaseName; }

// Another program's lock is waited for briefly here: the tests that hold one
// need not each wait the full patience.
ObservationDatabaseSummary write(const fixtures::TempFolder& folder, const std::string& csv)
{
    // The CSV is parsed before write_observation_database is called. A parse failure therefore
    // throws before the database file is touched.
    return write_observation_database(parse_observations(csv, "case.csv"), folder.path().string(),
                                      std::chrono::milliseconds(100));
}

// There is no ORDER BY, so rows come back in SQLite's scan order. The row-order test compares
// expectations against that order. The table name is double-quoted, as in the stored CREATE
// statement.
SqlRows stored_rows(const std::string& path) { return sql_rows(path, "SELECT * FROM \"WASP_Boundaries\""); }

std::string file_bytes(const std::string& path)
{
    // The file is opened in binary mode so a CSV saved under the database's name compares byte for
    // byte, CR LF included. A missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs sql on its own connection to path, kept open (with any transaction
// it began) until destroyed.
class OtherProgram {
public:
    // sqlite3_open creates the file if it is absent. A failing statement becomes a non-fatal test
    // failure, and the object keeps its connection either way.
    OtherProgram(const std::string& path, const std::string& sql)
    {
        sqlite3_open(path.c_str(), &db_);
        char* error = nullptr;
        // sqlite3_exec runs the statements in order and stops at the first error. A BEGIN with no
        // COMMIT leaves its transaction, and the lock it took, open until the destructor.
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << error;
            sqlite3_free(error);
        }
    }
    // Closing the connection rolls back any transaction the sql left open. That releases the lock
    // the failure cases rely on.
    ~OtherProgram() { sqlite3_close(db_); }

private:
    // sqlite3_open can hand back a handle even when it fails, so the destructor closes whatever it
    // got.
    sqlite3* db_ = nullptr;
};

TEST(ObservationDatabase, StoresEachColumnWithItsNameTypeAndValues)
{
    struct Case {
        const char* what;
        std::string csv;
        Strings columns;
        // Rows are in sql_rows' tagged form. In the second case, column a has a gap, so its whole
        // numbers read back as real:1, while b has none and holds int:1.
        SqlRows rows;
    } cases[] = {
        {"the boundary template",
         "Station_ID,Date_Time,PCode,Result\n"
         "S1,2024-01-01 00:00,60,1.5\n"
         "S1,2024-01-01 01:00,60,2\n",
         {"Station_ID TEXT", "Date_Time TEXT", "PCode INTEGER", "Result REAL"},
         {{"text:S1", "text:2024-01-01 00:00", "int:60", "real:1.5"},
          {"text:S1", "text:2024-01-01 01:00", "int:60", "real:2"}}},
        {"whole numbers with a gap are reals, without one integers, dates text",
         "a,b,when\n1,1,2024-01-01\n2,2,2024-01-02\n,3,2024-01-03\n",
         {"a REAL", "b INTEGER", "when TEXT"},
         {{"real:1", "int:1", "text:2024-01-01"},
          {"real:2", "int:2", "text:2024-01-02"},
          {"NULL", "int:3", "text:2024-01-03"}}},
        {"quoted fields with commas, line breaks and quotes; CR LF; a byte-order mark",
         "\xEF\xBB\xBF\"Station, ID\",note\r\n"
         "\"S1, north\",\"line one\r\nline two\"\r\n"
         "\"S\"\"2\",\"\"\r\n",
         {"Station, ID TEXT", "note TEXT"},
         {{"text:S1, north", "text:line one\r\nline two"}, {"text:S\"2", "NULL"}}},
        {"unnamed and repeated columns", ",a,a,,a\n1,2,3,4,5\n",
         {"Unnamed: 0 INTEGER", "a INTEGER", "a.1 INTEGER", "Unnamed: 3 INTEGER", "a.2 INTEGER"},
         {{"int:1", "int:2", "int:3", "int:4", "int:5"}}},
        {"missing-value markers in a number and a text column",
         "v,t\n1.5,x\nNA,NA\nN/A,N/A\nNaN,NaN\nnan,nan\nNULL,NULL\nnull,null\n#N/A,#N/A\nn/a,n/a\n-NaN,-NaN\n,\n",
         {"v REAL", "t TEXT"},
         {{"real:1.5", "text:x"}, {"NULL", "NULL"}, {"NULL", "NULL"}, {"NULL", "NULL"}, {"NULL", "NULL"},
          {"NULL", "NULL"}, {"NULL", "NULL"}, {"NULL", "NULL"}, {"NULL", "NULL"}, {"NULL", "NULL"},
          {"NULL", "NULL"}}},
        {"true and false as 1 and 0", "flag,other\nTrue,TRUE\nfalse,FALSE\n,true\n",
         {"flag INTEGER", "other INTEGER"},
         {{"int:1", "int:1"}, {"int:0", "int:0"}, {"NULL", "int:1"}}},
        {"a short row padded with missing values", "a,b,c\n1,x,2.5\n3\n",
         {"a INTEGER", "b TEXT", "c REAL"},
         {{"int:1", "text:x", "real:2.5"}, {"int:3", "NULL", "NULL"}}},
        {"whole numbers beyond a double's precision stay exact", "n\n9007199254740993\n-9223372036854775808\n",
         {"n INTEGER"},
         {{"int:9007199254740993"}, {"int:-9223372036854775808"}}},
        {"text kept as written, a number-like text too", "code,name\n007,\" padded \"\nA1,Ünïcödé\n",
         {"code TEXT", "name TEXT"},
         {{"text:007", "text: padded "}, {"text:A1", "text:Ünïcödé"}}},
        {"a header without rows", "Station_ID,Date_Time,PCode,Result\n",
         {"Station_ID TEXT", "Date_Time TEXT", "PCode TEXT", "Result TEXT"}, {}},
    };
    // Each case gets a fresh folder, so no earlier table influences the columns or types chosen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempFolder folder;
        const ObservationDatabaseSummary summary = write(folder, c.csv);
        EXPECT_EQ(summary.path, database(folder));
        // For the header-only case both sides are 0.
        EXPECT_EQ(summary.rows, c.rows.size());
        Strings reported;
        // This is built in the same "name type" form as sql_columns, so the summary must agree
        // with the schema actually stored in the file.
        for (const DatabaseColumn& column : summary.columns) reported.push_back(column.name + " " + column.sql_type);
        EXPECT_EQ(reported, c.columns);
        EXPECT_EQ(sql_columns(database(folder), "WASP_Boundaries"), c.columns);
        EXPECT_EQ(stored_rows(database(folder)), c.rows);
    }
}

// Rows go in several per statement: none lost, doubled or reordered at the
// seams, whatever the count.
TEST(ObservationDatabase, KeepsEveryRowInOrderWhateverTheirNumber)
{
    // The counts include a single row, 63, 64 and 65 on either side of one boundary, 129 just past
    // twice that, and 200.
    for (const int count : {1, 63, 64, 65, 129, 200}) {
        SCOPED_TRACE(count);
        std::string csv = "n,x,t\n";
        SqlRows expected;
        for (int row = 0; row < count; ++row) {
            const std::string n = std::to_string(row * 7);
            // Every fifth row, starting with row 0, leaves x empty, which makes x a REAL column
            // with NULLs. For example, row 3 writes "21,21.5,r21", and row 0 writes "0,,r0".
            csv += n + "," + (row % 5 == 0 ? "" : n + ".5") + ",r" + n + "\n";
            expected.push_back({"int:" + n, row % 5 == 0 ? "NULL" : "real:" + n + ".5", "text:r" + n});
        }
        fixtures::TempFolder folder;
        write(folder, csv);
        EXPECT_EQ(stored_rows(database(folder)), expected);
    }
}

TEST(ObservationDatabase, HoldsOnlyHeaderAndTheTableWithoutKeyOrIndex)
{
    fixtures::TempFolder folder;
    write(folder, "Station_ID,Result\nS1,1.5\n");
    // The entries are sorted by name in binary order, so the capitalised "Header" and
    // "WASP_Boundaries" come before the lowercase "sqlite_autoindex…". WASP_Boundaries has no
    // autoindex because it has no key.
    const SqlRows expected = {
        {"text:table", "text:Header", std::string("text:") + kHeaderSql},
        {"text:table", "text:WASP_Boundaries",
         "text:CREATE TABLE \"WASP_Boundaries\" (\"Station_ID\" TEXT, \"Result\" REAL)"},
        {"text:index", "text:sqlite_autoindex_Header_1", "NULL"},  // Header's own primary key
    };
    EXPECT_EQ(fixtures::sql_schema(database(folder)), expected);
    // Header is created with no rows.
    EXPECT_EQ(sql_rows(database(folder), "SELECT count(*) FROM Header"), SqlRows{{"int:0"}});
}

TEST(ObservationDatabase, AColumnNameShapedLikeSqlIsOnlyAName)
{
    fixtures::TempFolder folder;
    // The CSV quoting turns the first header into x"; DROP TABLE Header; -- and the second field
    // into text holding a quote and SQL keywords.
    write(folder, "\"x\"\"; DROP TABLE Header; --\",\"b'); DELETE FROM x; --\"\n1,\"'); DROP TABLE Header; --\"\n");
    // Both names are kept verbatim, embedded quote included. The first column is INTEGER because
    // its only value is 1.
    EXPECT_EQ(sql_columns(database(folder), "WASP_Boundaries"),
              (Strings{"x\"; DROP TABLE Header; -- INTEGER", "b'); DELETE FROM x; -- TEXT"}));
    EXPECT_EQ(stored_rows(database(folder)), (SqlRows{{"int:1", "text:'); DROP TABLE Header; --"}}));
    // Header still exists and is still empty, so none of the names or values ran as SQL.
    EXPECT_EQ(sql_rows(database(folder), "SELECT count(*) FROM Header"), SqlRows{{"int:0"}});
}

TEST(ObservationDatabase, RewritingReplacesOnlyTheTableAndLeavesOtherTables)
{
    fixtures::TempFolder folder;
    const std::string csv = "Station_ID,Result\nS1,1.5\nS2,\n";
    write(folder, csv);
    {
        // The block closes this connection before the next write. Each statement outside a
        // transaction has already committed.
        OtherProgram other(database(folder),
                           "CREATE TABLE Mine (v TEXT); INSERT INTO Mine VALUES ('kept');"
                           "INSERT INTO Header VALUES ('S9', '2024-01-01', '60', 1.0)");
    }
    const SqlRows first = stored_rows(database(folder));
    // Writing identical input twice gives identical rows, with no duplicates appended.
    write(folder, csv);  // the same again
    EXPECT_EQ(stored_rows(database(folder)), first);
    // New columns replace the table wholesale, not just its rows.
    write(folder, "other,columns\nx,1\n");
    EXPECT_EQ(sql_columns(database(folder), "WASP_Boundaries"), (Strings{"other TEXT", "columns INTEGER"}));
    EXPECT_EQ(stored_rows(database(folder)), (SqlRows{{"text:x", "int:1"}}));
    EXPECT_EQ(sql_rows(database(folder), "SELECT * FROM Mine"), SqlRows{{"text:kept"}});
    // The row another program added to Header survives. The writer leaves an existing Header's
    // contents alone.
    EXPECT_EQ(sql_rows(database(folder), "SELECT Station_ID FROM Header"), SqlRows{{"text:S9"}});
    // Exactly one Header remains after two rewrites.
    EXPECT_EQ(sql_rows(database(folder), "SELECT count(*) FROM sqlite_master WHERE name = 'Header'"),
              SqlRows{{"int:1"}});
}

TEST(ObservationDatabase, WritingTwiceKeepsOneEmptyHeaderAndTheSameTable)
{
    fixtures::TempFolder folder;
    const std::string csv = "Station_ID,Date_Time,PCode,Result\nS1,2024-01-01,60,0.5\n";
    write(folder, csv);
    const SqlRows schema = fixtures::sql_schema(database(folder));
    const SqlRows rows = stored_rows(database(folder));
    write(folder, csv);
    // The second write changes no CREATE statement and adds no table or index.
    EXPECT_EQ(fixtures::sql_schema(database(folder)), schema);
    EXPECT_EQ(stored_rows(database(folder)), rows);
    EXPECT_EQ(sql_rows(database(folder), "SELECT count(*) FROM Header"), SqlRows{{"int:0"}});
}

// Each failure names the file and what failed, and leaves the earlier
// table (and the rest of the file) as it was.
TEST(ObservationDatabase, AFailureKeepsTheEarlierTable)
{
    // Each case first writes this table, then checks that the failing write left it exactly as it
    // was.
    const std::string earlier_csv = "Station_ID,Result\nS1,1.5\n";
    const SqlRows earlier_rows = {{"text:S1", "real:1.5"}};
    struct Case {
        const char* what;
        std::string csv;
        std::string other_sql;  // what another program holds open meanwhile
        // This is a substring the failure text must contain, besides the database path.
        std::string message;
    } cases[] = {
        // SQLite names are case-blind: the creation fails after the drop.
        {"names equal but for case", "a,A\n1,2\n", "", "create the table WASP_Boundaries"},
        {"another program writing", "x\n1\n", "BEGIN IMMEDIATE; INSERT INTO Header VALUES ('S', 'd', 'p', 1)",
         "database is locked"},
        // Rows that overflow SQLite's page cache must reach the file while
        // another program reads it: the write fails in mid-table.
        {"another program reading", "", "BEGIN; SELECT * FROM \"WASP_Boundaries\"", "cannot write row"},
    };
    // The 20000 rows are about 206 bytes each, roughly 4 MB of CSV. They are built here because
    // the case list cannot compute them.
    std::string many_rows = "id,text\n";
    for (int row = 0; row < 20000; ++row) many_rows += std::to_string(row) + "," + std::string(200, 'x') + "\n";
    // cases[2] is "another program reading"; its csv was left empty in the list above.
    cases[2].csv = many_rows;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempFolder folder;
        write(folder, earlier_csv);
        std::string message;
        {
            // With no other_sql there is no second connection. The block ends the other program's
            // connection before the readbacks and the final write, which would otherwise meet its
            // lock.
            std::optional<OtherProgram> other;
            if (!c.other_sql.empty()) other.emplace(database(folder), c.other_sql);
            message = failure_text([&] { write(folder, c.csv); });
        }
        // Every failure names the database file, whatever went wrong.
        EXPECT_NE(message.find(database(folder)), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(stored_rows(database(folder)), earlier_rows);
        // The earlier column types survive too, not only the values.
        EXPECT_EQ(sql_columns(database(folder), "WASP_Boundaries"), (Strings{"Station_ID TEXT", "Result REAL"}));
        // Nothing stays open: the file can be written again at once.
        write(folder, "y\n2\n");
        // The single value 2 is stored as INTEGER, confirming the earlier failure released
        // everything.
        EXPECT_EQ(stored_rows(database(folder)), SqlRows{{"int:2"}});
    }
}

TEST(ObservationDatabase, AFileThatIsNotADatabaseIsLeftAlone)
{
    fixtures::TempFolder folder;
    const std::string text = "Station_ID,Result\nthis is a CSV saved under the database's name\n";
    // This writes plain text under the database's name, so opening it as SQLite must fail.
    std::ofstream(database(folder), std::ios::binary) << text;
    const std::string message = failure_text([&] { write(folder, "a\n1\n"); });
    EXPECT_NE(message.find(database(folder)), std::string::npos) << message;
    EXPECT_NE(message.find("not a database"), std::string::npos) << message;
    // The file is neither truncated nor given a table.
    EXPECT_EQ(file_bytes(database(folder)), text);
}

TEST(ObservationDatabase, ALinkUnderTheDatabasesNameIsNotWrittenThrough)
{
    fixtures::TempFolder folder;
    const std::string text = "a file elsewhere\n";
    std::ofstream(folder / "elsewhere.txt", std::ios::binary) << text;
    // The database's name is a symlink to another file in the same folder.
    std::filesystem::create_symlink(folder / "elsewhere.txt", database(folder));
    const std::string message = failure_text([&] { write(folder, "a\n1\n"); });
    // The message is the path directly followed by ": it is a link".
    EXPECT_NE(message.find(database(folder) + ": it is a link"), std::string::npos) << message;
    EXPECT_EQ(file_bytes(folder / "elsewhere.txt"), text);
    // Nor a dangling one, which would create its target.
    std::filesystem::remove(folder / "elsewhere.txt");
    EXPECT_NE(failure_text([&] { write(folder, "a\n1\n"); }).find("it is a link"), std::string::npos);
    // The refused write did not create the dangling link's target.
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.txt"));
}

TEST(ObservationDatabase, AFolderThatCannotTakeTheFileIsNamed)
{
    fixtures::TempFolder folder;
    // The table is parsed once and written to both targets.
    const ObservationTable table = parse_observations("a\n1\n", "case.csv");
    // A missing folder; a folder standing where the database file should be.
    const std::string missing = folder / "gone";
    // A directory now sits where the database file would go inside folder.
    std::filesystem::create_directory(folder / kObservationDatabaseName);
    const std::pair<std::string, std::string> cases[] = {
        {missing, "does not exist"},
        {folder.path().string(), "cannot open"},
    };
    for (const auto& [target, part] : cases) {
        // This calls write_observation_database without the short wait used by write().
        const std::string message = failure_text([&] { write_observation_database(table, target); });
        // Even when the folder is missing, the message names the file that would have been
        // written.
        EXPECT_NE(message.find((std::filesystem::path(target) / kObservationDatabaseName).string()),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(part), std::string::npos) << message;
    }
    // The missing folder is not created by the failed write.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace vantrel
