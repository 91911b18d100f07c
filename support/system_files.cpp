/*
 * Wraps three POSIX calls behind standard types: mkdtemp for a fresh folder, stat or lstat for a
 * device and inode pair, and open with O_EXCL for a new file. Failures come back as an error_code,
 * an empty optional, or -1 with errno.
 */
#include "support/system_files.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

std::string make_private_folder(const std::string& parent, const std::string& prefix, std::error_code& error)
{
    const std::string pattern = (std::filesystem::path(parent) / (prefix + "XXXXXX")).string();
    // mkdtemp rewrites the six X in place, so the pattern is copied into a writable,
    // null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        error.assign(errno, std::generic_category());
        return {};
    }
    error.clear();
    return name.data();
}

std::optional<FileIdentity> regular_file_identity(const std::string& path, bool follow_links)
{
    struct stat st {};
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int create_new_file(const std::string& path) noexcept
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace vantrel
