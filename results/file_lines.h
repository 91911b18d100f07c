#pragma once
// The lines of a text file read a piece at a time into one buffer that is
// used again and again. A run's products run to tens of MiB, and memory
// touched for the first time is slow to get (a page fault per page): a
// buffer the size of the file cost the reader more than parsing it.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class FileLines {
public:
    // Throws Error naming the file when it cannot be opened.
    explicit FileLines(const std::string& path, std::size_t piece_bytes = std::size_t(256) << 10);

    // The next line without its end (LF, or CR LF), valid until the next
    // call; false after the last line. A last line without an end counts, an
    // empty file has no line. Throws Error naming the file when a read fails.
    bool next(std::string_view& line);
    // Lines given so far: the number of the last one.
    std::size_t number() const { return number_; }
    // The file's size in bytes, and the bytes of the lines given so far with their ends.
    std::uint64_t size() const { return size_; }
    std::uint64_t offset() const { return before_ + begin_; }

private:
    bool fill();

    std::string path_;
    std::ifstream in_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;  // unread bytes of buffer_
    std::uint64_t before_ = 0;         // bytes of the file before buffer_
    bool at_end_ = false;
    std::size_t number_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace vantrel
