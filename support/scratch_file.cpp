/*
 * Backs large arrays with a file that has no name. The constructor makes a private folder under
 * the temporary folder, opens a nameless file in it, and removes the folder at once; on Linux it
 * also reserves the full size. write() and read() use pwrite and pread at explicit offsets, so
 * they share no file position, and they loop until every byte has moved. Write failures go through
 * fail_write, which tells a full disk or quota apart from other errors.
 */
#include "support/scratch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/error.h"
#include "support/system_files.h"

namespace vantrel {

namespace {

std::string mib_text(std::uint64_t bytes)
{
    // Rounds up to whole MiB: 1 byte gives "1 MiB" and 1048577 bytes give "2 MiB".
    return std::to_string((bytes + (std::uint64_t(1) << 20) - 1) >> 20) + " MiB";
}

bool is_out_of_room(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// A file in folder with no name: O_TMPFILE where the file system has it,
// else created and unlinked at once.
int open_nameless(const std::string& folder)
{
#ifdef O_TMPFILE
    // O_TMPFILE is given the folder, not a file name. Where the file system lacks it, the call
    // fails with one of the three codes checked below, and only then is a named file tried.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
    const std::string path = folder + "/flows";
    const int named = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The name is removed right after opening, so it does not stay behind if the program is later
    // killed.
    if (named >= 0) ::unlink(path.c_str());
    return named;
}

}  // namespace

std::string temporary_folder()
{
    // An empty TMPDIR counts as unset.
    if (const char* dir = std::getenv("TMPDIR"); dir && *dir) return dir;
#ifdef P_tmpdir
    return P_tmpdir;
#else
    return "/tmp";
#endif
}

ScratchFile::ScratchFile(std::uint64_t bytes, std::string what)
    : folder_(temporary_folder()), bytes_(bytes), what_(std::move(what))
{
    std::error_code made_error;
    const std::string made = make_private_folder(folder_, "vantrel-", made_error);
    if (made.empty())
        throw Error("The temporary folder " + folder_ + " cannot be written (" + made_error.message() +
                    "): set TMPDIR to a folder with room for the " + what_ + " (" + mib_text(bytes_) + ")");
    fd_ = open_nameless(made);
    // errno is saved before rmdir, which may change it.
    const int open_error = errno;
    ::rmdir(made.c_str());
    if (fd_ < 0)
        throw Error("The temporary folder " + folder_ + " cannot be written (" + std::strerror(open_error) +
                    "): set TMPDIR to a folder with room for the " + what_ + " (" + mib_text(bytes_) + ")");
#ifdef __linux__
    // File systems without fallocate report EOPNOTSUPP or ENOSYS and are then used without a
    // reservation. Any other failure, such as ENOSPC, ends construction with fail_write's message.
    if (bytes_ > 0 && ::fallocate(fd_, 0, 0, static_cast<off_t>(bytes_)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        fail_write(error);
    }
#endif
}

ScratchFile::~ScratchFile()
{
    if (fd_ >= 0) ::close(fd_);
}

void ScratchFile::fail_write(int error) const
{
    if (is_out_of_room(error))
        throw Error("The temporary folder " + folder_ + " has no room for the " + what_ + " (" + mib_text(bytes_) +
                    "): " + std::strerror(error) + "; free space there or set TMPDIR to another folder");
    throw Error("Cannot write the " + what_ + " into the temporary folder " + folder_ + ": " + std::strerror(error));
}

void ScratchFile::write(std::uint64_t offset, const void* data, std::size_t bytes) const
{
    const char* from = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t done = ::pwrite(fd_, from, bytes, static_cast<off_t>(offset));
        if (done < 0) {
            if (errno == EINTR) continue;
            fail_write(errno);
        }
        // pwrite returning 0 with bytes still left is treated as no room.
        if (done == 0) fail_write(ENOSPC);
        from += done;
        offset += static_cast<std::uint64_t>(done);
        bytes -= static_cast<std::size_t>(done);
    }
}

void ScratchFile::read(std::uint64_t offset, void* data, std::size_t bytes) const
{
    char* to = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t done = ::pread(fd_, to, bytes, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        // A 0 from pread means the file ends before offset + bytes.
        if (done <= 0)
            throw Error("Cannot read the " + what_ + " back from the temporary folder " + folder_ + ": " +
                        (done < 0 ? std::strerror(errno) : "the file is shorter than written"));
        to += done;
        offset += static_cast<std::uint64_t>(done);
        bytes -= static_cast<std::size_t>(done);
    }
}

}  // namespace vantrel
