#include "support/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "support/error.h"

namespace vantrel {

std::string write_failure(const std::string& path, const std::string& reason)
{
    return "could not write " + path + ": " + reason;
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)), partial_(path_ + std::string(kPartialSuffix))
{
    fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw Error(write_failure(path_, std::strerror(errno)));
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept
{
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(partial_.c_str());
}

void AtomicFile::fail(const std::string& reason)
{
    discard();
    throw Error(write_failure(path_, reason));
}

void AtomicFile::write(std::string_view bytes)
{
    if (fd_ < 0) throw Error(write_failure(path_, "the file is already closed"));
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AtomicFile::commit()
{
    if (fd_ < 0) throw Error(write_failure(path_, "the file is already closed"));
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(std::strerror(errno));
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        const int error = errno;
        ::unlink(partial_.c_str());
        throw Error(write_failure(path_, std::strerror(error)));
    }
    if (std::rename(partial_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(partial_.c_str());
        throw Error(write_failure(path_, std::strerror(error)));
    }
}

}  // namespace vantrel
