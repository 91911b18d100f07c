/*
 * Reads observation CSV text only after checking that every byte sequence in it is well-formed
 * UTF-8, and formats cell values for display. first_line_not_utf8 skips ASCII bytes and validates
 * each multi-byte sequence with utf8_sequence_length. The first malformed sequence stops the read
 * with its line number. shows_whole_numbers_as_reals and shown_value decide how each cell is
 * written out.
 */
#include "observations/observation_table.h"

#include <algorithm>

#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead < 0x80) return 1;
    // Lead bytes 0xC0 and 0xC1 fall to the final branch and are rejected: they could only start
    // overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (i + length > text.size()) return 0;
    // Only the second byte gets the narrowed range; later bytes need only be continuation bytes.
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

std::size_t first_line_not_utf8(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i);
        // The line is one plus the newlines before the bad byte, so a bad byte on the third line
        // gives 3. Zero is kept for valid text, so the result also works as a flag.
        if (length == 0) return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + i, '\n'));
        i += length;
    }
    return 0;
}

ObservationTable parse_observations(std::string_view text, const std::string& source)
{
    // Text that is not UTF-8 would reach the database as broken TEXT values;
    // the modeller is asked to save the file as UTF-8 instead.
    if (const std::size_t line = first_line_not_utf8(text))
        throw Error("Cannot read " + source + ": line " + std::to_string(line) +
                    " is not UTF-8 text; save the file with UTF-8 encoding");
    return parse_csv(text, source);
}

ObservationTable read_observations(const std::string& path)
{
    return parse_observations(read_file_bytes(path), path);
}

bool shows_whole_numbers_as_reals(const ObservationTable& table)
{
    // The result is true only when every column is an integer or real column and at least one is
    // real. A text or boolean column, or a table without columns, gives false.
    bool any_real = false;
    for (const CsvColumn& column : table.columns) {
        if (column.kind() == CsvKind::Real)
            any_real = true;
        else if (column.kind() != CsvKind::Integer)
            return false;
    }
    return any_real;
}

std::string shown_value(const CsvColumn& column, std::size_t row, bool whole_as_real)
{
    // A missing cell shows as "nan" whatever its kind.
    if (column.is_missing(row)) return "nan";
    switch (column.kind()) {
    case CsvKind::Integer:
        // With whole_as_real, integers go through the real formatter too, so they are written like
        // the real columns.
        return whole_as_real ? number_text(column.number(row)) : number_text(static_cast<long long>(column.integer(row)));
    case CsvKind::Real: return number_text(column.number(row));
    case CsvKind::Boolean: return column.boolean(row) ? "True" : "False";
    case CsvKind::Text: break;
    }
    return std::string(column.text(row));
}

}  // namespace vantrel
