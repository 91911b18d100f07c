#pragma once
// The plan results file, open read-only, and the lookups every reader of it
// shares. Failures are vantrel::Error messages that name the file and what
// is missing or wrong in it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hecras/hdf5_handles.h"
#include "hecras/plan_opening.h"

namespace vantrel {

// One attribute of a group; text is empty when the attribute holds no text.
struct TextAttribute {
    std::string name;
    std::optional<std::string> text;
};

// A shared read-only handle: copies refer to the same open file, which is
// closed when the last copy goes away.
class PlanFile {
public:
    PlanFile() = default;

    // Throws Error when the file is missing, is not HDF5 or cannot be opened.
    static PlanFile open(const std::string& path);

    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const;
    hid_t id() const;

    bool has_group(std::string_view path) const;
    bool has_dataset(std::string_view path) const;

    hdf5::Group open_group(std::string_view path) const;
    hdf5::Dataset open_dataset(std::string_view path) const;

    // Member names of a group in the library's order: by creation order when
    // the group tracks it, ascending by name otherwise.
    std::vector<std::string> member_names(std::string_view group) const;

    // The attributes of a group in the file's order (creation order when the
    // group tracks it, by name otherwise), text ones decoded.
    std::vector<TextAttribute> attributes(std::string_view group) const;

    // "The plan results file <path> " — the start of every message about it.
    std::string describe() const;

    PlanFileOpening opening() const;
    // False for a file that is not open.
    bool is_opening(const PlanFileOpening& opening) const;

private:
    struct Shared;
    std::shared_ptr<const Shared> file_;
};

// "/a/b/" and "/a/b" are the same group.
// The text attribute `name` of the group or dataset at path; nothing when
// either is absent or the attribute holds no text.
std::optional<std::string> read_text_attribute(const PlanFile& file, std::string_view path, const std::string& name);

std::string without_trailing_slash(std::string_view path);
std::string join_path(std::string_view group, std::string_view name);

// The text held in a fixed-length HDF5 string of `size` bytes: up to the
// first NUL, trailing blanks dropped when the string is space-padded.
std::string fixed_length_text(const char* bytes, std::size_t size, H5T_str_t pad);

}  // namespace vantrel
