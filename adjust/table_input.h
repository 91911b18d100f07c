#pragma once
// The adjustment's table arguments: a series table in memory, or the path of
// a CSV file holding one.
#include <memory>
#include <string>

#include "support/series_table.h"

namespace vantrel::adjust {

class TableInput {
public:
    // Refers to table, which must outlive the call it is passed to.
    TableInput(const SeriesTable& table) : table_(&table) {}
    TableInput(std::string path) : path_(std::move(path)) {}
    TableInput(const char* path) : path_(path) {}

    bool is_path() const { return table_ == nullptr; }
    const std::string& path() const { return path_; }
    const SeriesTable& table() const { return *table_; }

private:
    const SeriesTable* table_ = nullptr;
    std::string path_;
};

// Reads the CSV when x is a path: columns named From, To and Segment are the
// id columns, every other column a time column; a column whose values are
// not numbers throws Error naming the file. Any other x is returned as it is,
// not copied (the pointer then does not own it).
std::shared_ptr<const SeriesTable> load_table_if_path(const TableInput& x);

}  // namespace vantrel::adjust
