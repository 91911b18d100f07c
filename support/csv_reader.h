#pragma once
// The CSV reader every input table shares: comma-separated, fields optionally
// in double quotes, the first line holding the column names, blank lines
// skipped. Each column gets one kind from its values: whole numbers, reals,
// true/false or text; empty fields and the usual markers (NA, N/A, NaN, NULL,
// ...) are missing values.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class CsvKind {
    Integer,  // every value a whole number, none missing
    Real,     // every present value a number (whole numbers with a missing one too)
    Boolean,  // every present value True/False in one of its usual forms
    Text,     // anything else; also every column of a file without rows
};

class CsvColumn {
public:
    const std::string& name() const { return name_; }
    CsvKind kind() const { return kind_; }
    std::size_t size() const { return size_; }
    bool is_missing(std::size_t row) const;

    // A numeric column's value as a real (NaN when missing); NaN for the
    // other kinds.
    double number(std::size_t row) const;
    // An Integer column's value.
    std::int64_t integer(std::size_t row) const { return integers_[row]; }
    // A Boolean column's value.
    bool boolean(std::size_t row) const { return integers_[row] != 0; }
    // The field as it stood in the file (quotes removed); kept for Text
    // columns only, "" for the other kinds. Valid while the column lives.
    std::string_view text(std::size_t row) const;

private:
    friend class CsvParser;
    std::string name_;
    CsvKind kind_ = CsvKind::Text;
    std::size_t size_ = 0;
    std::vector<std::int64_t> integers_;  // Integer; Boolean as 0/1
    std::vector<double> reals_;           // Real, NaN when missing
    // Text: the fields one after another, and where each row's field ends;
    // one block rather than a string per value keeps large files small.
    std::string text_bytes_;
    std::vector<std::size_t> text_ends_;
    std::vector<unsigned char> missing_;  // Boolean and Text
};

struct CsvTable {
    // Names as in the file; an empty name becomes "Unnamed: <position>", a
    // repeated one gets ".1", ".2", ... appended.
    std::vector<CsvColumn> columns;
    std::size_t rows = 0;

    // The first column of that exact name, or nullptr.
    const CsvColumn* find(std::string_view name) const;
};

// The whole file as bytes; throws Error naming it when it cannot be read.
std::string read_file_bytes(const std::string& path);

// Reads the file as UTF-8 (a leading byte-order mark is skipped). Throws
// Error naming the file when it cannot be read, holds no column names, or a
// line has more fields than there are names.
CsvTable read_csv(const std::string& path);
// The same for text already in memory; source names it in messages.
CsvTable parse_csv(std::string_view text, const std::string& source);

// A number as a CSV field may hold it: blanks around, an optional sign,
// decimal digits with an optional point and exponent, or inf/infinity.
// Independent of the C locale.
std::optional<double> csv_number(std::string_view field);

}  // namespace vantrel
