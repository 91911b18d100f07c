/*
 * Writes a file under a temporary name beside the target and renames it over the target only after
 * every byte has been written, synced and closed. If anything fails, or the object is destroyed
 * before commit, the temporary file is unlinked. The constructor picks a temporary name that does
 * not yet exist, write appends, and commit finishes. fd_ at -1 marks an object that is closed and
 * can no longer write.
 */
#include "support/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <unistd.h>

#include "support/error.h"
#include "support/system_files.h"

namespace vantrel {

std::string write_failure(const std::string& path, const std::string& reason)
{
    return "could not write " + path + ": " + reason;
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)), partial_(path_ + std::string(kPartialSuffix))
{
    // Never opened if it exists: a link planted under the partial name would
    // otherwise send the bytes to its target. A leftover of a killed write,
    // or such a link, is passed by for a name of this write's own.
    fd_ = create_new_file(partial_);
    // When the usual partial name exists, a name built from the process id, a process-wide counter
    // and a random number is tried, up to 100 times. An error other than EEXIST stops the search,
    // and its errno is what the throw below reports.
    if (fd_ < 0 && errno == EEXIST) {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            partial_ = path_ + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                       std::to_string(random() % 1000000) + std::string(kPartialSuffix);
            fd_ = create_new_file(partial_);
            if (fd_ < 0 && errno != EEXIST) break;
        }
    }
    if (fd_ < 0) throw WriteError(write_failure(path_, std::strerror(errno)));
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept
{
    // Returns at once after commit or an earlier failure, so the destructor does nothing to a file
    // that was already renamed or removed.
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(partial_.c_str());
}

void AtomicFile::fail(const std::string& reason)
{
    discard();
    throw WriteError(write_failure(path_, reason));
}

void AtomicFile::write(std::string_view bytes)
{
    if (fd_ < 0) throw WriteError(write_failure(path_, "the file is already closed"));
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(std::strerror(errno));
        }
        // A short write moves past the bytes it wrote and loops for the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AtomicFile::commit()
{
    if (fd_ < 0) throw WriteError(write_failure(path_, "the file is already closed"));
    // EINVAL and EROFS come from files that cannot be synced; they are let through so that the
    // rename still happens.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(std::strerror(errno));
    const int closed = ::close(fd_);
    // Cleared before the result is checked, so the destructor never closes the descriptor a second
    // time.
    fd_ = -1;
    if (closed != 0) {
        const int error = errno;
        ::unlink(partial_.c_str());
        throw WriteError(write_failure(path_, std::strerror(error)));
    }
    if (std::rename(partial_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(partial_.c_str());
        throw WriteError(write_failure(path_, std::strerror(error)));
    }
}

}  // namespace vantrel
