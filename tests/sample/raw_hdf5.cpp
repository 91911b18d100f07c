/*
 * Reads an HDF5 file exactly as stored, using only the HDF5 C API. The constructor opens the file
 * once, read-only, and turns off automatic error printing. Each query opens the objects it needs,
 * reads them, and releases them through Closer guards before it returns. Failed HDF5 calls go
 * through must and become std::runtime_error, so most queries throw instead of returning partial
 * data. exists, is_group, is_dataset and attribute_names report through their return values
 * instead. Compound fields are read by name through a memory compound type that has just that one
 * member.
 */
#include "tests/sample/raw_hdf5.h"

#include <stdexcept>

namespace vantrel::fixtures {

namespace {

// Pairs an HDF5 id with its matching close function and closes it at scope exit. Negative ids from
// failed opens are skipped, so a guard can hold an unchecked open result, as is_group and
// is_dataset do.
struct Closer {
    hid_t id;
    herr_t (*close)(hid_t);
    ~Closer()
    {
        if (id >= 0) close(id);
    }
};

// HDF5 reports failure as a negative id or status. This throws with the object's name so a failing
// test shows which path broke. herr_t and ssize_t results pass through the same check.
hid_t must(hid_t id, const std::string& what)
{
    if (id < 0) throw std::runtime_error("HDF5 failure: " + what);
    return id;
}

// H5Aiterate callback that appends each attribute name to the vector passed as data. Returning 0
// keeps the iteration going over every attribute.
herr_t collect_attribute(hid_t, const char* name, const H5A_info_t*, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(name);
    return 0;
}

// The sign is only queried for integer classes. Other classes keep the H5T_SGN_ERROR default.
StoredType describe(hid_t type)
{
    StoredType t;
    t.type_class = H5Tget_class(type);
    t.size = H5Tget_size(type);
    if (t.type_class == H5T_INTEGER) t.sign = H5Tget_sign(type);
    return t;
}

}  // namespace

RawFile::RawFile(const std::string& path)
{
    // Stops the default error stack from printing, so expected failures stay quiet. Examples are
    // exists probing a missing link, or is_group opening a dataset.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    // A failed open leaves file_ negative instead of throwing. Callers check is_open.
    file_ = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
}

RawFile::~RawFile()
{
    if (file_ >= 0) H5Fclose(file_);
}

// Checks every prefix in turn, since H5Lexists only tests the last link of a path. For "/a/b" it
// checks "/a" (end 2), then "/a/b" (end npos, so 4), then start 5 ends the loop. An error result
// (negative) counts as missing. An empty path skips the loop and returns true.
bool RawFile::exists(const std::string& path) const
{
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (H5Lexists(file_, path.substr(0, end).c_str(), H5P_DEFAULT) <= 0) return false;
        start = end + 1;
    }
    return true;
}

bool RawFile::is_group(const std::string& path) const
{
    if (!exists(path)) return false;
    // Opening a dataset as a group fails with a negative id. Closer skips closing that id, and the
    // comparison below turns it into false.
    const Closer g{H5Gopen2(file_, path.c_str(), H5P_DEFAULT), H5Gclose};
    return g.id >= 0;
}

bool RawFile::is_dataset(const std::string& path) const
{
    if (!exists(path)) return false;
    const Closer d{H5Dopen2(file_, path.c_str(), H5P_DEFAULT), H5Dclose};
    return d.id >= 0;
}

std::vector<std::string> RawFile::members(const std::string& group) const
{
    // Members are listed in increasing name order, because the index is by name and the iteration
    // runs upward.
    const Closer g{must(H5Gopen2(file_, group.c_str(), H5P_DEFAULT), group), H5Gclose};
    H5G_info_t info;
    must(H5Gget_info(g.id, &info), group);
    std::vector<std::string> names;
    for (hsize_t i = 0; i < info.nlinks; ++i) {
        // The first call, with a null buffer, returns only the name's length without the
        // terminator.
        const ssize_t size = H5Lget_name_by_idx(g.id, ".", H5_INDEX_NAME, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
        std::string name(static_cast<std::size_t>(must(size, group)), '\0');
        // The buffer size is length + 1, leaving room for the terminator the library writes. That
        // byte lands on the string's own trailing null.
        H5Lget_name_by_idx(g.id, ".", H5_INDEX_NAME, H5_ITER_INC, i, name.data(), name.size() + 1, H5P_DEFAULT);
        names.push_back(name);
    }
    return names;
}

StoredType RawFile::type(const std::string& dataset) const
{
    const Closer d{must(H5Dopen2(file_, dataset.c_str(), H5P_DEFAULT), dataset), H5Dclose};
    const Closer t{must(H5Dget_type(d.id), dataset), H5Tclose};
    return describe(t.id);
}

std::vector<hsize_t> RawFile::shape(const std::string& dataset) const
{
    const Closer d{must(H5Dopen2(file_, dataset.c_str(), H5P_DEFAULT), dataset), H5Dclose};
    const Closer s{must(H5Dget_space(d.id), dataset), H5Sclose};
    // The vector is sized by the rank. A scalar dataspace has rank 0, so it gives an empty shape.
    std::vector<hsize_t> dims(H5Sget_simple_extent_ndims(s.id));
    H5Sget_simple_extent_dims(s.id, dims.data(), nullptr);
    return dims;
}

// Sized by the total number of points, which is the product of all dimensions. HDF5 converts the
// stored type to memory_type, so T must match memory_type's layout. An empty dataset skips H5Dread
// and returns an empty vector.
template <typename T>
std::vector<T> RawFile::read(const std::string& dataset, hid_t memory_type) const
{
    const Closer d{must(H5Dopen2(file_, dataset.c_str(), H5P_DEFAULT), dataset), H5Dclose};
    const Closer s{must(H5Dget_space(d.id), dataset), H5Sclose};
    std::vector<T> values(H5Sget_simple_extent_npoints(s.id));
    if (!values.empty())
        must(H5Dread(d.id, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), dataset);
    return values;
}

// The native memory types let HDF5 convert, for example stored doubles to float here.
std::vector<float> RawFile::floats(const std::string& dataset) const { return read<float>(dataset, H5T_NATIVE_FLOAT); }
std::vector<double> RawFile::doubles(const std::string& dataset) const
{
    return read<double>(dataset, H5T_NATIVE_DOUBLE);
}
std::vector<int> RawFile::ints(const std::string& dataset) const { return read<int>(dataset, H5T_NATIVE_INT); }

std::vector<std::string> RawFile::field_names(const std::string& dataset) const
{
    const Closer d{must(H5Dopen2(file_, dataset.c_str(), H5P_DEFAULT), dataset), H5Dclose};
    const Closer t{must(H5Dget_type(d.id), dataset), H5Tclose};
    std::vector<std::string> names;
    // Non-compound datasets have no fields and give an empty list, not an error.
    if (H5Tget_class(t.id) != H5T_COMPOUND) return names;
    for (int i = 0; i < H5Tget_nmembers(t.id); ++i) {
        char* name = H5Tget_member_name(t.id, static_cast<unsigned>(i));
        names.emplace_back(name);
        // The library allocates each member name. It is copied into the vector and then freed with
        // H5free_memory.
        H5free_memory(name);
    }
    return names;
}

StoredType RawFile::field_type(const std::string& dataset, const std::string& field) const
{
    const Closer d{must(H5Dopen2(file_, dataset.c_str(), H5P_DEFAULT), dataset), H5Dclose};
    const Closer t{must(H5Dget_type(d.id), dataset), H5Tclose};
    // Looks up the member by name. A negative index means the field is absent.
    const int index = H5Tget_member_index(t.id, field.c_str());
    if (index < 0) throw std::runtime_error("no field " + field);
    const Closer m{must(H5Tget_member_type(t.id, static_cast<unsigned>(index)), field), H5Tclose};
    return describe(m.id);
}

std::vector<int> RawFile::int_field(const std::string& dataset, const std::string& field) const
{
    // A one-member compound of sizeof(int) bytes named like the field. HDF5 matches compound
    // members by name when converting, so only that field is read, packed as native ints.
    const Closer memory{must(H5Tcreate(H5T_COMPOUND, sizeof(int)), field), H5Tclose};
    must(H5Tinsert(memory.id, field.c_str(), 0, H5T_NATIVE_INT), field);
    return read<int>(dataset, memory.id);
}

std::vector<std::string> RawFile::text_field(const std::string& dataset, const std::string& field) const
{
    // The fixed-length string type is given the stored field's byte size. That makes each element
    // of the buffer exactly size bytes wide.
    const std::size_t size = field_type(dataset, field).size;
    const Closer text{must(H5Tcopy(H5T_C_S1), field), H5Tclose};
    H5Tset_size(text.id, size);
    const Closer memory{must(H5Tcreate(H5T_COMPOUND, size), field), H5Tclose};
    must(H5Tinsert(memory.id, field.c_str(), 0, text.id), field);
    const Closer d{must(H5Dopen2(file_, dataset.c_str(), H5P_DEFAULT), dataset), H5Dclose};
    const Closer s{must(H5Dget_space(d.id), dataset), H5Sclose};
    const std::size_t n = H5Sget_simple_extent_npoints(s.id);
    std::string bytes(n * size, '\0');
    if (n > 0) must(H5Dread(d.id, memory.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()), dataset);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) {
        std::string value = bytes.substr(i * size, size);
        // Each slot is cut at its first NUL byte. With size 8, "abc" followed by NULs becomes
        // "abc". A slot of 8 characters with no NUL keeps all 8.
        value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
        out.push_back(value);
    }
    return out;
}

StoredString RawFile::text_attribute(const std::string& object, const std::string& name) const
{
    const Closer a{must(H5Aopen_by_name(file_, object.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT), name),
                   H5Aclose};
    const Closer t{must(H5Aget_type(a.id), name), H5Tclose};
    // Variable-length strings are rejected. Only fixed-length ones have a byte size to copy.
    if (H5Tget_class(t.id) != H5T_STRING || H5Tis_variable_str(t.id) > 0)
        throw std::runtime_error(name + " is not a fixed-length string");
    StoredString s;
    s.bytes.assign(H5Tget_size(t.id), '\0');
    s.pad = H5Tget_strpad(t.id);
    // The attribute is read with its own file type, so no conversion happens. bytes keeps every
    // stored byte, padding included, and pad records how the file pads it.
    must(H5Aread(a.id, t.id, s.bytes.data()), name);
    return s;
}

std::vector<std::string> RawFile::attribute_names(const std::string& object) const
{
    std::vector<std::string> names;
    // The iteration's status is not checked. A missing object gives an empty list rather than an
    // exception.
    H5Aiterate_by_name(file_, object.c_str(), H5_INDEX_NAME, H5_ITER_INC, nullptr, collect_attribute, &names,
                       H5P_DEFAULT);
    return names;
}

}  // namespace vantrel::fixtures
