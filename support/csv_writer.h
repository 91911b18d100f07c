#pragma once
// The CSV writer every product shares: comma-separated, a header line, no
// row numbers, quoting only when a field holds a comma, a quote or a line
// break, numbers as number text, missing values (and NaN) as empty fields,
// the platform's line end. Text is written as UTF-8: ill-formed bytes become
// U+FFFD.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

#ifdef _WIN32
inline constexpr const char* kLineEnd = "\r\n";
#else
inline constexpr const char* kLineEnd = "\n";
#endif

// The field as it appears in the file: quoted when needed.
std::string csv_quote(std::string_view text);

class CsvWriter {
public:
    // Starts a new file for path (written beside it, see AtomicFile); throws
    // Error naming the file.
    explicit CsvWriter(const std::string& path);
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    CsvWriter& text(std::string_view value);
    CsvWriter& number(double value);
    CsvWriter& number(float value);
    CsvWriter& number(long long value);
    CsvWriter& number(int value) { return number(static_cast<long long>(value)); }
    CsvWriter& missing();
    void end_row();

    void header(const std::vector<std::string>& names);

    // Flushes and puts the complete file in place; throws Error naming the
    // file when anything failed. Without close() the file is not written.
    void close();

private:
    void separator();
    void flush_buffer();

    std::unique_ptr<class AtomicFile> file_;
    std::string buffer_;
    bool row_started_ = false;
    bool closed_ = false;
};

}  // namespace vantrel
