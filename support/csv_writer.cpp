/*
 * Builds each CSV row in an in-memory buffer and hands it to an AtomicFile in chunks. Every field
 * call first goes through separator(), which puts a comma before all but the first field of a row.
 * end_row() adds the line end and writes the buffer out once it passes 64 KiB. close() writes what
 * remains and commits the file, and does nothing when called a second time.
 */
#include "support/csv_writer.h"

#include <cmath>

#include "support/atomic_file.h"
#include "support/error.h"
#include "support/number_text.h"
#include "support/utf8_text.h"

namespace vantrel {

std::string csv_quote(std::string_view text)
{
    // Only fields holding a comma, a quote, CR or LF are quoted, and each quote inside is doubled,
    // so a"b is written as "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

CsvWriter::CsvWriter(const std::string& path) : file_(std::make_unique<AtomicFile>(path)) {}

CsvWriter::~CsvWriter() = default;

void CsvWriter::separator()
{
    // end_row() clears row_started_, so the first field of each row gets no leading comma.
    if (row_started_) buffer_ += ',';
    row_started_ = true;
}

CsvWriter& CsvWriter::text(std::string_view value)
{
    separator();
    // Readers of the products expect UTF-8, whatever bytes an input held.
    buffer_ += is_valid_utf8(value) ? csv_quote(value) : csv_quote(valid_utf8(value));
    return *this;
}

CsvWriter& CsvWriter::number(double value)
{
    separator();
    // NaN writes nothing after the separator, giving an empty field, the same as missing().
    if (!std::isnan(value)) append_number_text(buffer_, value);
    return *this;
}

CsvWriter& CsvWriter::number(float value)
{
    separator();
    if (!std::isnan(value)) append_number_text(buffer_, value);
    return *this;
}

CsvWriter& CsvWriter::number(long long value)
{
    separator();
    buffer_ += std::to_string(value);
    return *this;
}

CsvWriter& CsvWriter::missing()
{
    separator();
    return *this;
}

void CsvWriter::end_row()
{
    buffer_ += kLineEnd;
    row_started_ = false;
    // 1u << 16 is 65536 bytes. The size is checked only at row ends, so each write to the file
    // carries whole rows.
    if (buffer_.size() > (1u << 16)) flush_buffer();
}

void CsvWriter::header(const std::vector<std::string>& names)
{
    for (const auto& name : names) text(name);
    end_row();
}

void CsvWriter::flush_buffer()
{
    file_->write(buffer_);
    buffer_.clear();
}

void CsvWriter::close()
{
    if (closed_) return;
    // closed_ is set before flushing, so a second close() after a throwing write or commit does
    // nothing.
    closed_ = true;
    flush_buffer();
    file_->commit();
}

}  // namespace vantrel
