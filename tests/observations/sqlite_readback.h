#pragma once
// What an SQLite file holds, read back for assertions: values as text that
// carries their storage class, so 1, 1.0, '1' and NULL all differ.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::fixtures {

using SqlRows = std::vector<std::vector<std::string>>;

// Each value as "NULL", "int:<v>", "real:<v>" (%.17g) or "text:<v>".
inline SqlRows sql_rows(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    SqlRows rows;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {{"cannot open " + path}};
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        rows = {{std::string("error: ") + sqlite3_errmsg(db)}};
        sqlite3_close(db);
        return rows;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_NULL: row.push_back("NULL"); break;
            case SQLITE_INTEGER: row.push_back("int:" + std::to_string(sqlite3_column_int64(s, c))); break;
            case SQLITE_FLOAT: {
                char text[40];
                std::snprintf(text, sizeof text, "real:%.17g", sqlite3_column_double(s, c));
                row.push_back(text);
                break;
            }
            default:
                row.push_back("text:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                                    static_cast<std::size_t>(sqlite3_column_bytes(s, c))));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// "name type" of each column of table, in order.
inline std::vector<std::string> sql_columns(const std::string& path, const std::string& table)
{
    std::vector<std::string> columns;
    for (const auto& row : sql_rows(path, "SELECT name, type FROM pragma_table_info('" + table + "')"))
        columns.push_back(row.at(0).substr(5) + " " + row.at(1).substr(5));
    return columns;
}

// Every table of the file with its statement, ordered by name.
inline SqlRows sql_schema(const std::string& path)
{
    return sql_rows(path, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
}

}  // namespace vantrel::fixtures
