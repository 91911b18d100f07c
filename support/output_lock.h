#pragma once
// One writer per output folder: a run, the grid check and the copy of a
// minimum CSV each hold the folder's lock while they write into it, so two
// of them never mix their files or remove each other's.
#include <string>

namespace vantrel {

// The name of the lock file; it may stay in the folder between runs.
inline constexpr const char* kOutputLockName = ".vantrel.lock";

class OutputFolderLock {
public:
    // Takes the lock of folder at once or throws Error "Another run is
    // writing to <folder>"; throws Error naming the folder when the lock file
    // cannot be opened (a link under its name is never followed).
    explicit OutputFolderLock(const std::string& folder);
    ~OutputFolderLock();
    OutputFolderLock(const OutputFolderLock&) = delete;
    OutputFolderLock& operator=(const OutputFolderLock&) = delete;

private:
    int fd_ = -1;
};

// "Another run is writing to <folder>".
std::string busy_folder_message(const std::string& folder);

}  // namespace vantrel
