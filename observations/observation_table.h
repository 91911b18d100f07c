#pragma once
// The observation table: an observation CSV read with the shared CSV reader
// (kinds, missing values, column names), as text valid in UTF-8 only, and the
// text each of its values shows in a table view.
#include <cstddef>
#include <string>

#include "support/csv_reader.h"

namespace vantrel {

using ObservationTable = CsvTable;

// Reads the observation CSV at path. Throws Error naming the file when it
// cannot be read, is empty, holds bytes that are not UTF-8 (naming the
// first such line), or has a line with more fields than column names.
ObservationTable read_observations(const std::string& path);

// The same for text already in memory; source names it in messages.
ObservationTable parse_observations(std::string_view text, const std::string& source);

// The 1-based line of the first byte that does not belong to well-formed
// UTF-8 (no overlong forms, surrogates or code points past U+10FFFF), or 0
// when all of the text is UTF-8.
std::size_t first_line_not_utf8(std::string_view text);

// True when every column holds numbers (whole or real) and one holds reals:
// then a row shows its whole numbers as reals too.
bool shows_whole_numbers_as_reals(const ObservationTable& table);

// How one value shows: text unchanged, numbers in number text, a missing
// value as "nan", true/false as "True"/"False"; whole numbers as reals
// ("5.0") when whole_as_real.
std::string shown_value(const CsvColumn& column, std::size_t row, bool whole_as_real);

}  // namespace vantrel
