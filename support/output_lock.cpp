/*
 * Holds an exclusive, non-blocking flock on a lock file inside the output folder for as long as an
 * OutputFolderLock lives. The open descriptor is the lock, so the destructor only closes it.
 */
#include "support/output_lock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/error.h"

namespace vantrel {

std::string busy_folder_message(const std::string& folder) { return "Another run is writing to " + folder; }

OutputFolderLock::OutputFolderLock(const std::string& folder)
{
    const std::string path = (std::filesystem::path(folder) / kOutputLockName).string();
    // O_NOFOLLOW refuses a symbolic link at the lock file's name. O_CREAT without O_EXCL reuses a
    // lock file left by an earlier run.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        // Where the lock file cannot be made, nothing else can be either.
        const int error = errno;
        throw Error("cannot write into " + folder + ": " + std::strerror(error));
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, which is reported as a
    // busy folder. An interrupted call is retried.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        ::close(fd_);
        fd_ = -1;
        if (error == EWOULDBLOCK) throw Error(busy_folder_message(folder));
        throw Error("The output folder " + folder + " cannot be locked for this run (" + path +
                    "): " + std::strerror(error));
    }
}

OutputFolderLock::~OutputFolderLock()
{
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace vantrel
