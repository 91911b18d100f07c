/*
 * Splits a file into lines through one buffer that is used again and again. next scans the unread
 * bytes begin_..end_ for a newline, and when it finds none it calls fill. fill moves the unread
 * tail to the front and reads more after it. before_ counts the bytes dropped from the front, so
 * offset() stays a position in the file. A line given out is a view into buffer_, which the next
 * fill may move or reallocate.
 */
#include "results/file_lines.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "support/error.h"

namespace vantrel {

FileLines::FileLines(const std::string& path, std::size_t piece_bytes)
    : path_(path), in_(path, std::ios::binary), buffer_(std::max<std::size_t>(piece_bytes, 1))
{
    std::error_code ec;
    // A folder is refused as well as a path the stream cannot open.
    if (!in_ || std::filesystem::is_directory(path, ec)) throw Error("Cannot open the file " + path);
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw Error("Cannot read the file " + path);
    size_ = size;
}

// Keeps the unread bytes, moved to the front, and reads after them; the
// buffer doubles when one line fills it. False at the end of the file.
bool FileLines::fill()
{
    if (at_end_) return false;
    const std::size_t kept = end_ - begin_;
    if (begin_ > 0) std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    before_ += begin_;
    begin_ = 0;
    end_ = kept;
    // When the kept bytes fill the whole buffer, one line is longer than the buffer. Doubling
    // makes room to read more; a 1-byte buffer holding one unended byte grows to 2.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    in_.read(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
    const std::size_t got = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) throw Error("Cannot read the file " + path_);
    end_ += got;
    // A read of 0 bytes sets at_end_, so every later fill returns false at once.
    if (got == 0) at_end_ = true;
    return got > 0;
}

bool FileLines::next(std::string_view& line)
{
    // searched marks where memchr resumes, so bytes already scanned are not searched again.
    std::size_t searched = begin_;
    for (;;) {
        const char* start = buffer_.data() + searched;
        if (const void* found = std::memchr(start, '\n', end_ - searched)) {
            const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
            line = std::string_view(buffer_.data() + begin_, stop - begin_);
            begin_ = stop + 1;
            break;
        }
        const std::size_t searched_bytes = end_ - begin_;
        if (!fill()) {
            // Nothing is left, so there is no further line; a file ending in a newline gives no
            // empty last line.
            if (begin_ == end_) return false;
            line = std::string_view(buffer_.data() + begin_, end_ - begin_);
            begin_ = end_;
            break;
        }
        // fill has moved the unread bytes to the front (begin_ is 0), so the search goes on just
        // past the bytes already scanned.
        searched = begin_ + searched_bytes;
    }
    // Only one CR before the LF is removed, which covers CR LF ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return true;
}

}  // namespace vantrel
