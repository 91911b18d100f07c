#pragma once
// A scratch file for arrays too large to hold in memory (the filter's face
// flows): made in a private folder under TMPDIR, or the system's temporary
// folder, and nameless from the moment it is open, so that it never outlives
// the program, even one killed. The folder is removed at once; closing the
// file frees its space.
#include <cstdint>
#include <cstddef>
#include <string>

namespace vantrel {

// TMPDIR when set and not empty, else the system's temporary folder.
std::string temporary_folder();

class ScratchFile {
public:
    // Reserves `bytes` where the file system allows it, so that a full folder
    // fails here rather than midway. `what` names the contents in messages.
    // Throws Error naming the temporary folder when it cannot be written or
    // has no room.
    ScratchFile(std::uint64_t bytes, std::string what);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Safe from several threads at once on regions that do not overlap.
    // Throw Error naming the temporary folder.
    void write(std::uint64_t offset, const void* data, std::size_t bytes) const;
    void read(std::uint64_t offset, void* data, std::size_t bytes) const;

    const std::string& folder() const { return folder_; }

private:
    [[noreturn]] void fail_write(int error) const;

    int fd_ = -1;
    std::string folder_;
    std::uint64_t bytes_ = 0;
    std::string what_;
};

}  // namespace vantrel
