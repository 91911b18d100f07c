/*
 * Opens the plan results file read-only and answers lookups over it through the HDF5 C API.
 * PlanFile shares one Shared record (path and file handle) among its copies, so the handle closes
 * with the last copy, and each lookup reaches the file through id(), which throws when nothing is
 * open. object_kind walks a path link by link before opening it, so a missing group yields
 * ObjectKind::None instead of a library error; open_group and open_dataset turn that into an Error
 * naming the file. Member and attribute listings follow creation order when the group tracks it.
 * Text attributes are decoded from both variable- and fixed-length strings.
 */
#include "hecras/plan_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "support/error.h"

namespace vantrel {

namespace {

enum class ObjectKind { None, Group, Dataset, Other };

// Checks each link from the root down: H5Lexists fails rather than answers
// when an intermediate group is missing.
ObjectKind object_kind(hid_t file, std::string_view path)
{
    // Every lookup passes here, on whichever thread reads the plan.
    hdf5::silence_errors();
    const std::string full = without_trailing_slash(path);
    // An empty path or "/" is the root group, which always exists, so no link is looked up.
    if (full.empty() || full == "/") return ObjectKind::Group;
    // Each prefix is tested in turn: "/a/b/c" checks "/a", "/a/b", then "/a/b/c". An error answer
    // from H5Lexists counts as absent.
    std::size_t pos = full[0] == '/' ? 1 : 0;
    while (pos <= full.size()) {
        std::size_t end = full.find('/', pos);
        if (end == std::string::npos) end = full.size();
        const std::string prefix = full.substr(0, end);
        // end > pos skips the empty segments that a doubled slash leaves.
        if (end > pos && H5Lexists(file, prefix.c_str(), H5P_DEFAULT) <= 0) return ObjectKind::None;
        pos = end + 1;
    }
    // Every link exists here, yet the open can still fail, for example through a link that leads
    // nowhere; that also counts as absent.
    hdf5::Object object(H5Oopen(file, full.c_str(), H5P_DEFAULT));
    if (!object) return ObjectKind::None;
    switch (H5Iget_type(object.id())) {
    case H5I_GROUP: return ObjectKind::Group;
    case H5I_DATASET: return ObjectKind::Dataset;
    default: return ObjectKind::Other;
    }
}

#if H5_VERSION_GE(1, 12, 0)
using LinkInfo = H5L_info2_t;
// Chooses the iteration call whose callback takes the same LinkInfo type that collect_name
// declares.
#define VANTREL_LITERATE H5Literate2
#else
using LinkInfo = H5L_info_t;
#define VANTREL_LITERATE H5Literate
#endif

// Appends each link name and returns 0 so the iteration goes on.
herr_t collect_name(hid_t, const char* name, const LinkInfo*, void* out)
{
    static_cast<std::vector<std::string>*>(out)->emplace_back(name);
    return 0;
}

// Gives nullopt for a non-string type or a failed read, and "" for a string attribute with no
// elements. Of an array attribute only the first element is returned.
std::optional<std::string> attribute_text(hid_t attribute)
{
    hdf5::Datatype type(H5Aget_type(attribute));
    if (!type || H5Tget_class(type.id()) != H5T_STRING) return std::nullopt;
    hdf5::Dataspace space(H5Aget_space(attribute));
    const hssize_t count = H5Sget_simple_extent_npoints(space.id());
    if (count < 1) return std::string();

    if (H5Tis_variable_str(type.id()) > 0) {
        // The memory type keeps the file's character set, so the library does not convert the text
        // while reading.
        hdf5::Datatype memory(H5Tcopy(H5T_C_S1));
        H5Tset_size(memory.id(), H5T_VARIABLE);
        H5Tset_cset(memory.id(), H5Tget_cset(type.id()));
        std::vector<char*> texts(static_cast<std::size_t>(count), nullptr);
        if (H5Aread(attribute, memory.id(), texts.data()) < 0) return std::nullopt;
        // Copies the first string before every library-allocated string is freed; a null element
        // reads as "".
        std::string text = texts[0] ? texts[0] : "";
        for (char* t : texts) H5free_memory(t);
        return text;
    }
    // Read with the declared type itself: the text may fill every byte, and a
    // converted read that keeps room for a terminator would lose the last one.
    const std::size_t size = H5Tget_size(type.id());
    // Room for every element at its declared size, though only the first is decoded.
    std::vector<char> bytes(size * static_cast<std::size_t>(count));
    if (H5Aread(attribute, type.id(), bytes.data()) < 0) return std::nullopt;
    return fixed_length_text(bytes.data(), size, H5Tget_strpad(type.id()));
}

// Carries the output vector through the iteration's void* argument.
struct AttributeWalk {
    std::vector<TextAttribute>* out;
};

herr_t collect_attribute(hid_t location, const char* name, const H5A_info_t*, void* data)
{
    // An attribute that cannot be opened is still listed, with no text.
    hdf5::Attribute attribute(H5Aopen(location, name, H5P_DEFAULT));
    TextAttribute entry{name, std::nullopt};
    if (attribute) entry.text = attribute_text(attribute.id());
    static_cast<AttributeWalk*>(data)->out->push_back(std::move(entry));
    return 0;
}

}  // namespace

struct PlanFile::Shared {
    std::string path;
    hdf5::File file;
};

PlanFile PlanFile::open(const std::string& path)
{
    hdf5::silence_errors();
    std::error_code ec;
    // The error code is ignored: if the test fails it returns false, and the file is reported as
    // missing.
    if (!std::filesystem::exists(path, ec))
        throw Error("The plan results file " + path + " does not exist");
    if (std::filesystem::is_directory(path, ec))
        throw Error("The plan results file " + path + " is a folder, not a file");
    // A negative answer is a failure to read the file, kept apart from a file that is readable but
    // not HDF5.
    const htri_t is_hdf5 = H5Fis_hdf5(path.c_str());
    if (is_hdf5 < 0) throw Error("The plan results file " + path + " cannot be read");
    if (is_hdf5 == 0)
        throw Error("The file " + path + " is not an HDF5 file, so it is no HEC-RAS plan results file");
    hdf5::File file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT));
    // It is HDF5 by its signature, so its structure is what fails.
    if (!file)
        throw Error("The plan results file " + path +
                    " could not be opened for reading: the file is damaged or was not written to the end");

    // The only place a PlanFile gets an open file; a default-constructed one stays closed.
    PlanFile plan;
    auto shared = std::make_shared<Shared>();
    shared->path = path;
    shared->file = std::move(file);
    plan.file_ = std::move(shared);
    return plan;
}

const std::string& PlanFile::path() const
{
    // A static empty string keeps the returned reference valid when no file is open.
    static const std::string none;
    return file_ ? file_->path : none;
}

hid_t PlanFile::id() const
{
    if (!file_) throw Error("No plan results file is open");
    return file_->file.id();
}

std::string PlanFile::describe() const
{
    // Ends in a space so callers can append "has ..." directly.
    return "The plan results file " + path() + " ";
}

PlanFileOpening PlanFile::opening() const
{
    PlanFileOpening out;
    // The opening records the shared record's ownership, and copies of this PlanFile share it.
    out.opened_ = file_;
    return out;
}

bool PlanFile::is_opening(const PlanFileOpening& opening) const
{
    // The weak pointer keeps the control block, so no later opening can share it.
    return file_ && !opening.opened_.owner_before(file_) && !file_.owner_before(opening.opened_);
}

bool PlanFile::has_group(std::string_view path) const
{
    return object_kind(id(), path) == ObjectKind::Group;
}

bool PlanFile::has_dataset(std::string_view path) const
{
    return object_kind(id(), path) == ObjectKind::Dataset;
}

hdf5::Group PlanFile::open_group(std::string_view path) const
{
    // The trailing slash is dropped so "/a/b/" and "/a/b" name the same group, both in the lookup
    // and in the message.
    const std::string name = without_trailing_slash(path);
    if (object_kind(id(), name) != ObjectKind::Group) throw Error(describe() + "has no group " + name);
    hdf5::Group group(H5Gopen2(id(), name.c_str(), H5P_DEFAULT));
    if (!group) throw Error(describe() + "has a group " + name + " that cannot be opened");
    return group;
}

hdf5::Dataset PlanFile::open_dataset(std::string_view path) const
{
    const std::string name = without_trailing_slash(path);
    if (object_kind(id(), name) != ObjectKind::Dataset) throw Error(describe() + "has no dataset " + name);
    hdf5::Dataset dataset(H5Dopen2(id(), name.c_str(), H5P_DEFAULT));
    if (!dataset) throw Error(describe() + "has a dataset " + name + " that cannot be opened");
    return dataset;
}

std::vector<std::string> PlanFile::member_names(std::string_view group_path) const
{
    const hdf5::Group group = open_group(group_path);
    hdf5::PropertyList creation(H5Gget_create_plist(group.id()));
    unsigned order_flags = 0;
    // If the creation property list cannot be had, order_flags stays 0 and names come in name
    // order.
    if (creation) H5Pget_link_creation_order(creation.id(), &order_flags);
    const H5_index_t index = (order_flags & H5P_CRT_ORDER_TRACKED) ? H5_INDEX_CRT_ORDER : H5_INDEX_NAME;

    std::vector<std::string> names;
    hsize_t position = 0;
    // Iteration starts at position 0 and runs in ascending order over the chosen index.
    if (VANTREL_LITERATE(group.id(), index, H5_ITER_INC, &position, collect_name, &names) < 0)
        throw Error(describe() + "has a group " + without_trailing_slash(group_path) +
                    " whose members cannot be listed");
    return names;
}

std::vector<TextAttribute> PlanFile::attributes(std::string_view group_path) const
{
    const hdf5::Group group = open_group(group_path);
    hdf5::PropertyList creation(H5Gget_create_plist(group.id()));
    unsigned order_flags = 0;
    if (creation) H5Pget_attr_creation_order(creation.id(), &order_flags);
    const H5_index_t index = (order_flags & H5P_CRT_ORDER_TRACKED) ? H5_INDEX_CRT_ORDER : H5_INDEX_NAME;

    std::vector<TextAttribute> attributes;
    AttributeWalk walk{&attributes};
    hsize_t position = 0;
    // Attributes are collected in the same way, with the attribute order flag read from the
    // group's creation list.
    if (H5Aiterate2(group.id(), index, H5_ITER_INC, &position, collect_attribute, &walk) < 0)
        throw Error(describe() + "has a group " + without_trailing_slash(group_path) +
                    " whose attributes cannot be read");
    return attributes;
}

std::optional<std::string> read_text_attribute(const PlanFile& file, std::string_view path, const std::string& name)
{
    const std::string at(path);
    // Confirms the object exists before H5Oopen, so a missing path gives nullopt and not a library
    // error.
    if (!file.has_group(at) && !file.has_dataset(at)) return std::nullopt;
    hdf5::Object object(H5Oopen(file.id(), at.c_str(), H5P_DEFAULT));
    // An error answer from H5Aexists counts as no attribute.
    if (!object || H5Aexists(object.id(), name.c_str()) <= 0) return std::nullopt;
    hdf5::Attribute attribute(H5Aopen(object.id(), name.c_str(), H5P_DEFAULT));
    if (!attribute) return std::nullopt;
    return attribute_text(attribute.id());
}

std::string without_trailing_slash(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

std::string join_path(std::string_view group, std::string_view name)
{
    // Exactly one slash goes between the two parts: "/a/" or "/a" with "b" gives "/a/b", and "" or
    // "/" with "b" gives "/b".
    std::string path = without_trailing_slash(group);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string fixed_length_text(const char* bytes, std::size_t size, H5T_str_t pad)
{
    // The search stays within size bytes, so a string that fills every byte needs no terminator.
    const char* end = static_cast<const char*>(std::memchr(bytes, '\0', size));
    std::string text(bytes, end ? static_cast<std::size_t>(end - bytes) : size);
    if (pad == H5T_STR_SPACEPAD) {
        const auto last = text.find_last_not_of(' ');
        // A string made only of blanks becomes empty.
        text.erase(last == std::string::npos ? 0 : last + 1);
    }
    return text;
}

}  // namespace vantrel
