/*
 * Parses comma-separated text into typed columns; the first record names the columns. walk_records
 * scans the text twice: first so that a KindVote can settle each column as integer, real, boolean
 * or text, then so that CsvParser::store can append each value into that kind's storage. Missing
 * markers, short records and empty or repeated column names are resolved while parsing. read_csv
 * first reads the whole file into memory.
 */
#include "support/csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "support/error.h"

namespace vantrel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fields are compared exactly, without trimming, so " NA" with a leading blank is not a missing
// marker.
const std::string_view kMissingMarkers[] = {
    "",     "#N/A", "#N/A N/A", "#NA",  "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
    "<NA>", "N/A",  "NA",       "NULL", "NaN",     "None",     "n/a",  "nan",  "null",
};
const std::string_view kTrue[] = {"True", "TRUE", "true"};
const std::string_view kFalse[] = {"False", "FALSE", "false"};

template <std::size_t N>
bool one_of(std::string_view s, const std::string_view (&set)[N])
{
    return std::find(std::begin(set), std::end(set), s) != std::end(set);
}

std::string_view trim_blanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Takes blanks around the number and one '+', which from_chars rejects; "++5", "5x" and values
// beyond int64 give nothing.
std::optional<std::int64_t> whole_number(std::string_view s)
{
    s = trim_blanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// One field's contribution to its column's kind.
struct KindVote {
    bool any_missing = false;
    bool all_integer = true;
    bool all_number = true;
    bool all_boolean = true;
    bool any_present = false;
    std::size_t text_bytes = 0;  // of the present values, should they be text

    void add(std::string_view field)
    {
        if (one_of(field, kMissingMarkers)) {
            any_missing = true;
            return;
        }
        any_present = true;
        text_bytes += field.size();
        // Once a field fails as an integer, the column can never be Integer again. Parsing as a
        // real is tried only while every present field so far was a number. For example, "1" then
        // "2.5" leaves all_integer false and all_number true, so the column is Real.
        const bool integer = all_integer && whole_number(field).has_value();
        all_integer = integer;
        if (!integer && all_number) all_number = csv_number(field).has_value();
        if (all_boolean) all_boolean = one_of(field, kTrue) || one_of(field, kFalse);
    }

    // An integer column with any missing field becomes Real so that the gap can hold NaN: "1", "",
    // "3" reads as 1, NaN, 3. A column of only missing fields is Real, and a file with no data
    // rows makes every column Text.
    CsvKind kind(std::size_t rows) const
    {
        if (rows == 0) return CsvKind::Text;
        if (!any_present) return CsvKind::Real;  // all missing
        if (all_integer) return any_missing ? CsvKind::Real : CsvKind::Integer;
        if (all_number) return CsvKind::Real;
        if (all_boolean) return CsvKind::Boolean;
        return CsvKind::Text;
    }
};

// Walks the records of the text, unquoting fields. on_field(column, field)
// for every field, on_record_end(line, fields) after every record.
template <typename OnField, typename OnRecordEnd>
void walk_records(std::string_view text, OnField on_field, OnRecordEnd on_record_end)
{
    std::string scratch;
    std::size_t i = 0;
    std::size_t line = 1;
    const std::size_t n = text.size();
    while (i < n) {
        // The line on which the record starts, used in error messages even when a quoted field
        // runs across lines.
        const std::size_t record_line = line;
        // A blank line is skipped; it is not a record with one empty field.
        if (text[i] == '\n' || text[i] == '\r') {  // a blank line
            if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            ++i;
            ++line;
            continue;
        }
        std::size_t column = 0;
        for (;;) {
            std::string_view field;
            if (i < n && text[i] == '"') {
                scratch.clear();
                ++i;
                for (;;) {
                    if (i >= n) break;  // an unclosed quote runs to the end
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            scratch += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // A line feed inside quotes counts towards line numbers but does not end the
                    // record.
                    if (text[i] == '\n') ++line;
                    scratch += text[i++];
                }
                // Text after the closing quote belongs to the same field.
                while (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') scratch += text[i++];
                // Views scratch, so it is valid only until the next field is read; every caller
                // copies or stores the field before that.
                field = scratch;
            } else {
                const std::size_t start = i;
                while (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') ++i;
                field = text.substr(start, i - start);
            }
            on_field(column++, field);
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        // \r\n, a bare \r or a bare \n ends the record. column is now the number of fields the
        // record had.
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
        ++line;
        on_record_end(record_line, column);
    }
}

// Column names made unique as they come: an empty name becomes "Unnamed:
// <position>", a repeated one gets the first free ".1", ".2", ... The free
// suffix of a name only grows, so it is kept rather than searched again,
// which keeps a header of thousands of equal names linear.
class UniqueNames {
public:
    // position is the zero-based column index. Given "x", "x.1", "x", the third name becomes "x.2"
    // because "x.1" is taken; an empty name in the fourth column becomes "Unnamed: 3".
    void add(std::string name, std::size_t position)
    {
        if (name.empty()) name = "Unnamed: " + std::to_string(position);
        if (taken_.insert(name).second) {
            names_.push_back(std::move(name));
            return;
        }
        std::size_t& k = next_suffix_[name];
        for (;;) {
            std::string candidate = name + "." + std::to_string(++k);
            if (taken_.insert(candidate).second) {
                names_.push_back(std::move(candidate));
                return;
            }
        }
    }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, std::size_t> next_suffix_;
};

}  // namespace

// The sign is handled here because from_chars for double rejects '+', and a second sign is
// refused. NaN text is refused, so a NaN in a Real column always means a missing field.
std::optional<double> csv_number(std::string_view field)
{
    std::string_view s = trim_blanks(field);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (end != s.data() + s.size() || std::isnan(v)) return std::nullopt;
    // For example, "1e400" gives +infinity and "-1e-400" gives -0.0.
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone; the value overflows unless its exponent is negative.
        const std::size_t e = s.find_first_of("eE");
        v = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-' ? 0.0
                                                                                : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

// An Integer column never has gaps, since any missing field made it Real. Real columns mark gaps
// with NaN; Boolean and Text columns use the missing_ flags.
bool CsvColumn::is_missing(std::size_t row) const
{
    switch (kind_) {
    case CsvKind::Integer: return false;
    case CsvKind::Real: return std::isnan(reals_[row]);
    default: return missing_[row] != 0;
    }
}

// Boolean and Text columns give NaN, not their stored values.
double CsvColumn::number(std::size_t row) const
{
    if (kind_ == CsvKind::Integer) return static_cast<double>(integers_[row]);
    if (kind_ == CsvKind::Real) return reals_[row];
    return kNaN;
}

// text_ends_ holds cumulative end offsets into one byte buffer, and a missing row adds no bytes.
// For example, "ab", missing, "c" gives bytes "abc" and ends 2, 2, 3, so row 2 spans offsets 2 to
// 3.
std::string_view CsvColumn::text(std::size_t row) const
{
    if (kind_ != CsvKind::Text) return {};
    const std::size_t start = row == 0 ? 0 : text_ends_[row - 1];
    return std::string_view(text_bytes_).substr(start, text_ends_[row] - start);
}

// Names were made unique, so the first match found by this linear scan is the only one.
const CsvColumn* CsvTable::find(std::string_view name) const
{
    for (const auto& c : columns)
        if (c.name() == name) return &c;
    return nullptr;
}

// Two passes over the text: the first settles each column's kind, the second
// stores typed values, so a large numeric file is never held as strings.
class CsvParser {
public:
    static CsvTable parse(std::string_view text, const std::string& source)
    {
        // A UTF-8 byte order mark at the start is dropped so that it does not become part of the
        // first column name.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

        UniqueNames unique;
        // A reference, so it follows the names as unique.add appends them.
        const std::vector<std::string>& names = unique.names();
        std::vector<KindVote> votes;
        std::size_t rows = 0;
        bool header = true;
        walk_records(
            text,
            [&](std::size_t column, std::string_view field) {
                if (header) {
                    unique.add(std::string(field), column);
                    return;
                }
                // Without this, a record with extra fields would index past the end of votes.
                if (column >= names.size()) return;  // reported at the record's end
                votes[column].add(field);
            },
            [&](std::size_t line, std::size_t fields) {
                if (header) {
                    header = false;
                    votes.resize(names.size());
                    return;
                }
                if (fields > names.size())
                    throw Error("Cannot read " + source + ": line " + std::to_string(line) + " has " +
                                std::to_string(fields) + " fields but there are " + std::to_string(names.size()) +
                                " column names");
                // A short record's absent fields vote as missing, so a column that some record
                // leaves out can never be Integer.
                for (std::size_t c = fields; c < names.size(); ++c) votes[c].add("");
                ++rows;
            });
        // Empty text, or text of only blank lines, has no header record.
        if (names.empty()) throw Error("Cannot read " + source + ": the file holds no column names");

        CsvTable table;
        table.rows = rows;
        table.columns.resize(names.size());
        // Each column reserves only the storage for its kind, sized from the first pass, so the
        // second pass appends without regrowing.
        for (std::size_t c = 0; c < names.size(); ++c) {
            CsvColumn& col = table.columns[c];
            col.name_ = names[c];
            col.kind_ = votes[c].kind(rows);
            col.size_ = rows;
            switch (col.kind_) {
            case CsvKind::Integer: col.integers_.reserve(rows); break;
            case CsvKind::Real: col.reals_.reserve(rows); break;
            case CsvKind::Boolean:
                col.integers_.reserve(rows);
                col.missing_.reserve(rows);
                break;
            case CsvKind::Text:
                col.text_bytes_.reserve(votes[c].text_bytes);
                col.text_ends_.reserve(rows);
                col.missing_.reserve(rows);
                break;
            }
        }

        // The second walk sees the same records as the first. Every column index is therefore in
        // range, and every field parses as its column's kind.
        header = true;
        walk_records(
            text,
            [&](std::size_t column, std::string_view field) {
                if (!header) store(table.columns[column], field);
            },
            [&](std::size_t, std::size_t fields) {
                if (header) {
                    header = false;
                    return;
                }
                for (std::size_t c = fields; c < table.columns.size(); ++c) store(table.columns[c], "");
            });
        return table;
    }

private:
    static void store(CsvColumn& col, std::string_view field)
    {
        const bool missing = one_of(field, kMissingMarkers);
        switch (col.kind_) {
        // whole_number always gives a value here: Integer is chosen only when every field passed
        // it and none was missing.
        case CsvKind::Integer: col.integers_.push_back(*whole_number(field)); break;
        case CsvKind::Real:
            if (missing) {
                col.reals_.push_back(kNaN);
            } else if (auto w = whole_number(field)) {
                col.reals_.push_back(static_cast<double>(*w));
            } else {
                col.reals_.push_back(*csv_number(field));
            }
            break;
        case CsvKind::Boolean:
            // A missing boolean stores 0 and sets its missing flag.
            col.integers_.push_back(!missing && one_of(field, kTrue) ? 1 : 0);
            col.missing_.push_back(missing ? 1 : 0);
            break;
        case CsvKind::Text:
            if (!missing) col.text_bytes_ += field;
            col.text_ends_.push_back(col.text_bytes_.size());
            col.missing_.push_back(missing ? 1 : 0);
            break;
        }
    }
};

CsvTable parse_csv(std::string_view text, const std::string& source) { return CsvParser::parse(text, source); }

// Opening at the end makes tellg the file size, which sizes the buffer for a single read.
std::string read_file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw Error("Cannot open the file " + path);
    // A folder opens as a stream whose end lies at the largest offset.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw Error("Cannot read the file " + path + ": it is a folder");
    const std::streamoff size = in.tellg();
    if (size < 0) throw Error("Cannot read the file " + path);
    std::string content;
    try {
        // Allocating the whole file at once can fail for a very large file.
        content.assign(static_cast<std::size_t>(size), '\0');
    } catch (const std::exception&) {  // length_error or bad_alloc
        throw Error("Cannot read the file " + path + ": it is too large to hold in memory");
    }
    in.seekg(0);
    // A read that yields fewer bytes than the size fails.
    if (!in.read(content.data(), size)) throw Error("Cannot read the file " + path);
    return content;
}

// The path names the source in every parse error.
CsvTable read_csv(const std::string& path) { return parse_csv(read_file_bytes(path), path); }

}  // namespace vantrel
