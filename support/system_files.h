#pragma once
// The file-system calls the standard library has no portable form of, kept
// here so that no other folder calls the system itself: a private folder of
// a unique name, a file's identity and the exclusive create. Each is a POSIX
// call; docs/windows.md names what would take its place on Windows.
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace vantrel {

// Makes a new folder "<parent>/<prefix>" followed by six characters chosen so
// that the name is unused, which only this user may enter. Returns its path,
// or an empty string with `error` set.
std::string make_private_folder(const std::string& parent, const std::string& prefix, std::error_code& error);

// What tells two paths to one file apart from two files of equal bytes.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && file == other.file; }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of the regular file at path; nothing for anything else or when
// path cannot be read. follow_links false: a link is not a regular file.
std::optional<FileIdentity> regular_file_identity(const std::string& path, bool follow_links);

// Creates path for writing only if nothing of that name exists, a link
// included; returns the descriptor, or -1 with errno set.
int create_new_file(const std::string& path) noexcept;

}  // namespace vantrel
