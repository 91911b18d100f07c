#pragma once
// The CSV writer every product shares: comma-separated, a header line, no
// row numbers, quoting only when a field holds a comma, a quote or a line
// break, numbers as number text, missing values (and NaN) as empty fields,
// the platform's line end.
#include <fstream>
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
    // Opens path for writing from its start; throws Error naming the file.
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

    // Flushes and closes; throws Error naming the file when anything failed.
    void close();

private:
    void separator();
    void flush_buffer();

    std::string path_;
    std::ofstream stream_;
    std::string buffer_;
    bool row_started_ = false;
    bool closed_ = false;
};

}  // namespace vantrel
