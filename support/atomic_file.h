#pragma once
// A product file written whole or not at all: the bytes go to "<path>.partial"
// beside it, and only a complete, flushed file is renamed over path. A run
// that fails, is killed or fills the disk leaves no truncated file under a
// product's name.
#include <string>
#include <string_view>

namespace vantrel {

class AtomicFile {
public:
    // Creates "<path>.partial" (another unused name beside path when that one
    // exists) for writing; throws WriteError "could not write <path>: <reason>".
    explicit AtomicFile(std::string path);
    // Without commit(): the partial file is removed, path is untouched.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Throws Error naming path when the bytes cannot be written.
    void write(std::string_view bytes);
    // Flushes to disk, closes and renames over path; throws Error naming path.
    void commit();

    const std::string& path() const { return path_; }

private:
    [[noreturn]] void fail(const std::string& reason);
    void discard() noexcept;

    std::string path_;
    std::string partial_;
    int fd_ = -1;
};

// The suffix of files being written.
inline constexpr std::string_view kPartialSuffix = ".partial";

// "could not write <path>: <reason>", the one wording of failed writes.
std::string write_failure(const std::string& path, const std::string& reason);

}  // namespace vantrel
