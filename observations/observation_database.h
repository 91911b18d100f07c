#pragma once
// The observation database "WASP_Boundaries.sdb": an empty `Header` table
// of the boundary template's columns, created when absent, and the table
// `WASP_Boundaries` rewritten from the observation table in one transaction.
#include <cstddef>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "observations/observation_table.h"

namespace vantrel {

inline constexpr char kObservationDatabaseName[] = "WASP_Boundaries.sdb";

struct DatabaseColumn {
    std::string name;
    std::string sql_type;  // INTEGER, REAL or TEXT
};

// What a write put into the database.
struct ObservationDatabaseSummary {
    std::string path;
    std::size_t rows = 0;
    std::vector<DatabaseColumn> columns;
};

// The column type a kind is stored as: INTEGER for whole numbers and
// true/false, REAL for reals, TEXT otherwise.
const char* sql_type(CsvKind kind);

// name as an SQL identifier: in double quotes, a double quote inside doubled.
std::string quoted_identifier(std::string_view name);

// Writes the table into kObservationDatabaseName in folder, creating the
// file when absent. Drops, creates and fills `WASP_Boundaries` in one
// transaction, so a failure leaves an earlier one as it was; never touches
// other tables. Missing values are NULL, true/false 1/0. Throws Error saying
// what failed and with which file; the database is closed in every case.
// Another program using the file gets lock_patience in all to let go of it.
inline constexpr std::chrono::milliseconds kObservationLockPatience{2000};
ObservationDatabaseSummary write_observation_database(const ObservationTable& table, const std::string& folder,
                                                      std::chrono::milliseconds lock_patience = kObservationLockPatience);

}  // namespace vantrel
