/*
 * Wraps the HDF5 C calls the plan writer needs into helpers that throw. Every handle is held in an
 * Id, which throws for a negative id and closes the handle in its destructor. A failure at any
 * step therefore unwinds and closes whatever was opened before it. Groups and datasets are created
 * with a property list that turns off object time tracking. Records packs compound rows into a
 * zeroed byte buffer; on write, it builds matching file and memory compound types and stores the
 * rows as a one-dimensional dataset.
 */
#include "sample/hdf5_output.h"

#include <algorithm>
#include <cstring>

#include "support/error.h"

namespace vantrel::h5out {

namespace {

// Object headers store no modification times: the same plan, the same bytes.
Id untimed_plist(hid_t cls)
{
    // H5Pcreate's result goes straight into an Id, so a failed creation throws before
    // H5Pset_obj_track_times can see an invalid id.
    Id plist(H5Pcreate(cls), H5Pclose, "a property list");
    check(H5Pset_obj_track_times(plist.get(), 0), "a property list");
    return plist;
}

}  // namespace

// A negative id throws here, so no Id object ever holds a failed id.
Id::Id(hid_t id, herr_t (*close)(hid_t), const std::string& what) : id_(id), close_(close)
{
    if (id_ < 0) throw Error("Cannot create " + what + " in the plan file");
}

Id::~Id()
{
    // A moved-from Id holds H5I_INVALID_HID, which is negative, so only the owner that still has
    // the id closes it.
    if (id_ >= 0) close_(id_);
}

Id& Id::operator=(Id&& other) noexcept
{
    if (this != &other) {
        // The handle already held is closed before the other one is taken, so assigning over a
        // live Id does not leak it.
        if (id_ >= 0) close_(id_);
        id_ = std::exchange(other.id_, H5I_INVALID_HID);
        close_ = other.close_;
    }
    return *this;
}

void check(herr_t status, const std::string& what)
{
    // Callers also pass -1 directly to raise their own shape errors with the same wording.
    if (status < 0) throw Error("Cannot write " + what + " to the plan file");
}

Id make_group(hid_t parent, const std::string& name)
{
    const Id gcpl = untimed_plist(H5P_GROUP_CREATE);
    return Id(H5Gcreate2(parent, name.c_str(), H5P_DEFAULT, gcpl.get(), H5P_DEFAULT), H5Gclose,
              "the group \"" + name + "\"");
}

Id make_groups(hid_t file, const std::string& path)
{
    // The path must begin with '/': the walk starts at index 1, from the root group. For
    // "/Geometry/2D Flow Areas" it visits "Geometry", then "2D Flow Areas". A trailing slash ends
    // the loop without producing an empty name.
    Id current(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose, "the root group");
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        const htri_t exists = H5Lexists(current.get(), name.c_str(), H5P_DEFAULT);
        // Only a positive H5Lexists result opens the existing group; zero or an error goes to
        // make_group. The new Id is built from current.get() before the assignment closes current,
        // so the parent is still open while the child is opened.
        if (exists > 0)
            current = Id(H5Gopen2(current.get(), name.c_str(), H5P_DEFAULT), H5Gclose, "the group \"" + name + "\"");
        else
            current = make_group(current.get(), name);
        start = end + 1;
    }
    return current;
}

Id fixed_string_type(std::size_t size, H5T_str_t pad)
{
    Id type(H5Tcopy(H5T_C_S1), H5Tclose, "a string type");
    // A string type cannot have size zero, so empty text still gets a one-byte type.
    check(H5Tset_size(type.get(), std::max<std::size_t>(size, 1)), "a string type");
    check(H5Tset_strpad(type.get(), pad), "a string type");
    check(H5Tset_cset(type.get(), H5T_CSET_ASCII), "a string type");
    return type;
}

void write_text_attribute(hid_t object, const std::string& name, const std::string& text, H5T_str_t pad)
{
    const Id type = fixed_string_type(text.size(), pad);
    const Id space(H5Screate(H5S_SCALAR), H5Sclose, "a dataspace");
    const Id attribute(H5Acreate2(object, name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT),
                       H5Aclose, "the attribute \"" + name + "\"");
    std::string bytes = text;
    // An empty string gets one zero byte, so H5Awrite has the one byte the type reads.
    if (bytes.empty()) bytes.push_back('\0');
    check(H5Awrite(attribute.get(), type.get(), bytes.data()), "the attribute \"" + name + "\"");
}

void write_int_attribute(hid_t object, const std::string& name, const std::vector<int>& values)
{
    const hsize_t dims[1] = {values.size()};
    const Id space(H5Screate_simple(1, dims, nullptr), H5Sclose, "a dataspace");
    const Id attribute(H5Acreate2(object, name.c_str(), H5T_STD_I32LE, space.get(), H5P_DEFAULT, H5P_DEFAULT),
                       H5Aclose, "the attribute \"" + name + "\"");
    check(H5Awrite(attribute.get(), H5T_NATIVE_INT, values.data()), "the attribute \"" + name + "\"");
}

// Rows unlimited and chunked, as HEC-RAS lays out its arrays.
Id create_dataset(hid_t group, const std::string& name, hid_t file_type, hsize_t rows, hsize_t columns,
                  int deflate_level)
{
    // Extents with H5S_UNLIMITED need a chunked layout, so every dataset here gets a chunk size.
    // With columns == 0 the rank is 1, and only the first entry of dims, maxdims and chunk is
    // read.
    const int rank = columns == 0 ? 1 : 2;
    const hsize_t dims[2] = {rows, columns};
    const hsize_t maxdims[2] = {H5S_UNLIMITED, columns};
    const Id space(H5Screate_simple(rank, dims, maxdims), H5Sclose, "a dataspace");
    const Id dcpl = untimed_plist(H5P_DATASET_CREATE);
    const hsize_t width = std::max<hsize_t>(columns, 1);
    const bool deflated = deflate_level >= 0;
    // Deflated data uses one-row chunks. Otherwise a chunk holds up to 16384 / width rows, and
    // never fewer than one, even for zero rows. For example, 1000 rows of 3 columns stay one 1000
    // x 3 chunk, because 16384 / 3 = 5461.
    const hsize_t chunk_rows = deflated ? 1 : std::clamp<hsize_t>(rows, 1, std::max<hsize_t>(1, 16384 / width));
    const hsize_t chunk[2] = {chunk_rows, width};
    check(H5Pset_chunk(dcpl.get(), rank, chunk), "the layout of \"" + name + "\"");
    if (deflated) check(H5Pset_deflate(dcpl.get(), static_cast<unsigned>(deflate_level)), "the layout of \"" + name + "\"");
    return Id(H5Dcreate2(group, name.c_str(), file_type, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT),
              H5Dclose, "the dataset \"" + name + "\"");
}

void write_values(hid_t dataset, hid_t memory_type, const void* values, const std::string& name)
{
    check(H5Dwrite(dataset, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values), "the dataset \"" + name + "\"");
}

void write_rows(hid_t dataset, hid_t memory_type, hsize_t first, hsize_t count, const void* values,
                const std::string& name)
{
    const std::string what = "the dataset \"" + name + "\"";
    const Id file_space(H5Dget_space(dataset), H5Sclose, "the dataspace of " + what);
    hsize_t dims[2] = {0, 0};
    // Only rank-2 datasets are accepted; one-dimensional arrays go through write_values.
    if (H5Sget_simple_extent_ndims(file_space.get()) != 2) check(-1, what + " (not rows of values)");
    check(H5Sget_simple_extent_dims(file_space.get(), dims, nullptr), what);
    // The extent is never grown here. With 10 rows, first 8 and count 2 writes rows 8 and 9, while
    // count 3 throws.
    if (first + count > dims[0]) check(-1, what + " (rows past its end)");
    const hsize_t start[2] = {first, 0};
    const hsize_t block[2] = {count, dims[1]};
    // The selection is count whole rows, and the memory space has the same count x columns shape,
    // so values must hold exactly that many elements.
    check(H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start, nullptr, block, nullptr), what);
    const Id memory_space(H5Screate_simple(2, block, nullptr), H5Sclose, "a dataspace");
    check(H5Dwrite(dataset, memory_type, memory_space.get(), file_space.get(), H5P_DEFAULT, values), what);
}

Records& Records::field(const std::string& name, Kind kind, std::size_t text_size)
{
    // Fields are packed with no alignment: text takes text_size bytes, and Int and Float take 4
    // each. A 16-byte Name followed by two floats gives offsets 0, 16 and 20 and a record size of
    // 24. A field's index is its position in call order.
    const std::size_t size = kind == Kind::Text ? text_size : 4;
    fields_.push_back({name, kind, offset_, size});
    offset_ += size;
    return *this;
}

// Uses the current record size, so every field must be added first. All bytes start at zero,
// including fields never set.
void Records::resize(std::size_t count) { bytes_.assign(count * offset_, 0); }

void Records::text(std::size_t record, std::size_t field, const std::string& value)
{
    const Field& f = fields_[field];
    // Text exactly as long as the field fills it with no terminator. Shorter text leaves the zeros
    // from resize after it.
    if (value.size() > f.size)
        throw Error("\"" + value + "\" is longer than the " + std::to_string(f.size) + " bytes of \"" + f.name + "\"");
    std::memcpy(at(record, field), value.data(), value.size());
}

void Records::integer(std::size_t record, std::size_t field, std::int32_t value)
{
    std::memcpy(at(record, field), &value, sizeof value);
}

void Records::real(std::size_t record, std::size_t field, float value)
{
    std::memcpy(at(record, field), &value, sizeof value);
}

void Records::write(hid_t group, const std::string& name) const
{
    const Id file_type = compound(true);
    const Id memory_type = compound(false);
    // offset_ is the record size, so this is the record count. With no fields it is zero instead
    // of a division by zero.
    const std::size_t count = offset_ == 0 ? 0 : bytes_.size() / offset_;
    const Id dataset = create_dataset(group, name, file_type.get(), count, 0);
    // An empty Records still gets its dataset, but nothing is written to it.
    if (count > 0) write_values(dataset.get(), memory_type.get(), bytes_.data(), name);
}

unsigned char* Records::at(std::size_t record, std::size_t field)
{
    return bytes_.data() + record * offset_ + fields_[field].offset;
}

Id Records::compound(bool in_file) const
{
    // Both types share the same packed offsets and size. Numeric members are little-endian in the
    // file and native in memory, and H5Dwrite converts between them.
    Id type(H5Tcreate(H5T_COMPOUND, offset_), H5Tclose, "a compound type");
    for (const Field& f : fields_) {
        // A string type is made for every field. It is only one byte wide and unused for numeric
        // fields, and it closes at the end of each iteration.
        const Id text_type = fixed_string_type(f.kind == Kind::Text ? f.size : 1, H5T_STR_NULLTERM);
        hid_t member = text_type.get();
        if (f.kind == Kind::Int) member = in_file ? H5T_STD_I32LE : H5T_NATIVE_INT32;
        if (f.kind == Kind::Float) member = in_file ? H5T_IEEE_F32LE : H5T_NATIVE_FLOAT;
        check(H5Tinsert(type.get(), f.name.c_str(), f.offset, member), "the field \"" + f.name + "\"");
    }
    return type;
}

}  // namespace vantrel::h5out
