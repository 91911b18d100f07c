#pragma once
// A series table as CSV: the id columns, then the time columns.
#include <string>

#include "support/series_table.h"

namespace vantrel {

// Ids as integers (segment numbers) or as the whole-valued reals they are
// held as (flow ids, e.g. 3.0).
enum class IdText { Integer, Real };

void write_series_csv(const SeriesTable& table, const std::string& path, IdText ids);

}  // namespace vantrel
