/*
 * Reads whole datasets, compound fields, text and integer attributes from the plan's HDF5 file
 * into standard containers, and turns each HDF5 failure into an Error naming the file and the
 * path. Numeric reads classify the stored type, map it to one of three memory types and go through
 * read_as. read_as sizes the buffer only after check_declared_size has passed, then tries the
 * threaded chunk reader and falls back to H5Dread. Compound field reads build a memory record with
 * one named member, so that HDF5 extracts that field from each record. check_declared_size is
 * called before the numeric and fixed-length text buffers are sized.
 */
#include "hecras/dataset_reader.h"

#include <algorithm>
#include <limits>

#include "hecras/chunk_reader.h"
#include "support/error.h"
#include "support/memory.h"

namespace vantrel {

namespace {

// Classifies by HDF5 class and byte size. Floats other than 4 or 8 bytes and integers of other
// sizes become Other, and any sign other than H5T_SGN_NONE counts as signed.
ElementType classify(hid_t type)
{
    const std::size_t size = H5Tget_size(type);
    switch (H5Tget_class(type)) {
    case H5T_FLOAT:
        return size == 4 ? ElementType::Float32 : size == 8 ? ElementType::Float64 : ElementType::Other;
    case H5T_INTEGER: {
        const bool is_signed = H5Tget_sign(type) != H5T_SGN_NONE;
        switch (size) {
        case 1: return is_signed ? ElementType::Int8 : ElementType::UInt8;
        case 2: return is_signed ? ElementType::Int16 : ElementType::UInt16;
        case 4: return is_signed ? ElementType::Int32 : ElementType::UInt32;
        case 8: return is_signed ? ElementType::Int64 : ElementType::UInt64;
        default: return ElementType::Other;
        }
    }
    case H5T_STRING: return ElementType::Text;
    case H5T_COMPOUND: return ElementType::Compound;
    default: return ElementType::Other;
    }
}

std::vector<std::size_t> extent(hid_t dataset)
{
    hdf5::Dataspace space(H5Dget_space(dataset));
    const int rank = H5Sget_simple_extent_ndims(space.id());
    // A failed rank query (negative) gives an empty shape, the same as a scalar; callers that go
    // on to allocate rely on check_declared_size to throw for the negative rank.
    std::vector<hsize_t> dims(rank > 0 ? static_cast<std::size_t>(rank) : 0);
    if (rank > 0) H5Sget_simple_extent_dims(space.id(), dims.data(), nullptr);
    return std::vector<std::size_t>(dims.begin(), dims.end());
}

std::size_t element_count(const std::vector<std::size_t>& shape)
{
    // An empty shape gives 1 (a scalar holds one element), and any zero dimension gives 0. The
    // product is not checked for overflow here; check_declared_size checks it.
    std::size_t n = 1;
    for (std::size_t d : shape) n *= d;
    return n;
}

std::size_t record_count(hid_t dataset)
{
    hdf5::Dataspace space(H5Dget_space(dataset));
    const hssize_t n = H5Sget_simple_extent_npoints(space.id());
    // A failed query (negative) counts as no records.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string byte_text(unsigned long long bytes) { return std::to_string(bytes) + " bytes"; }

// Deflate never shrinks data by more than about 1032 to 1; other filters
// HEC-RAS might use do no better.
constexpr unsigned long long kCompressionBound = 1100;
// Chunks never written read as the fill value: a little of that is allowed.
constexpr unsigned long long kUnstoredAllowance = 64ull << 20;

// Refuses a dataset whose header declares more data than the file can hold,
// or than memory can take, before anything is allocated: a damaged or
// crafted header must end in a message, not in an exhausted machine.
void check_declared_size(const PlanFile& file, const std::string& path, hid_t dataset, std::size_t memory_element)
{
    hdf5::Dataspace space(H5Dget_space(dataset));
    const int rank = H5Sget_simple_extent_ndims(space.id());
    if (rank < 0) throw Error(file.describe() + "has a dataset " + path + " whose shape cannot be read");
    std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
    if (rank > 0) H5Sget_simple_extent_dims(space.id(), dims.data(), nullptr);
    const std::vector<std::size_t> shape(dims.begin(), dims.end());
    hdf5::Datatype type(H5Dget_type(dataset));
    const std::size_t file_element = type.valid() ? H5Tget_size(type.id()) : 0;
    // Checks against the wider of the file and memory element sizes, and never less than 1, so the
    // division below cannot divide by zero.
    const std::size_t widest = std::max<std::size_t>({file_element, memory_element, 1});

    // limit is the largest element count whose bytes still fit in size_t. Each dimension is tested
    // against limit / d before multiplying, so count * d never overflows; with 8-byte elements on
    // a 64-bit size_t, limit is about 2^61.
    const unsigned long long limit = std::numeric_limits<std::size_t>::max() / widest;
    unsigned long long count = 1;
    for (hsize_t d : dims) {
        if (d != 0 && count > limit / d)
            throw Error(file.describe() + "has a dataset " + path + " of shape " + shape_text(shape) +
                        ", more elements than any memory can hold: the file is damaged");
        count *= d;
    }
    // An empty dataset allocates nothing, so the storage and memory checks do not apply to it.
    if (count == 0) return;

    // Cannot overflow: count <= limit and file_element <= widest.
    const unsigned long long declared = count * file_element;
    const unsigned long long stored = H5Dget_storage_size(dataset);
    hdf5::PropertyList create(H5Dget_create_plist(dataset));
    const bool filtered = create.valid() && H5Pget_nfilters(create.id()) > 0;
    // For example, a filtered dataset storing 1 MB may declare up to 1100 MB plus the 64 MB
    // allowance; an unfiltered one storing 1 MB may declare up to 65 MB.
    const unsigned long long capacity =
        (filtered ? stored * kCompressionBound : stored) + kUnstoredAllowance;
    if (declared > capacity)
        throw Error(file.describe() + "has a dataset " + path + " of shape " + shape_text(shape) +
                    " (" + byte_text(declared) + ") but stores only " + byte_text(stored) +
                    ": the file is damaged or was not written to the end");

    // The memory check is skipped when available_physical_memory gives no figure.
    const unsigned long long needed = count * memory_element;
    if (const auto available = available_physical_memory(); available && needed > *available)
        throw Error(file.describe() + "has a dataset " + path + " of shape " + shape_text(shape) +
                    " that needs " + byte_text(needed) + " of memory, more than the " + byte_text(*available) +
                    " available");
}

// The shape is taken before the size check, but nothing is allocated until the resize, which runs
// only after the check has passed; a shape that cannot be read makes check_declared_size throw.
template <class T>
AnyArray read_as(const PlanFile& file, const std::string& path, hid_t dataset, hid_t memory_type)
{
    TypedArray<T> array;
    array.shape = extent(dataset);
    check_declared_size(file, path, dataset, sizeof(T));
    array.data.resize(element_count(array.shape));
    // A dataset with no elements is returned with its shape and no read.
    if (array.data.empty()) return array;
    // A chunk that does not inflate is left to H5Dread, which reads the
    // dataset again and reports what it finds.
    if (read_deflated_chunks(dataset, memory_type, array.data.data()) == ChunkReadResult::Read) return array;
    // H5Dread converts from the file type to memory_type, for example stored 16-bit integers into
    // the int32 buffer.
    if (H5Dread(dataset, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, array.data.data()) < 0)
        throw Error(file.describe() + "has a dataset " + path + " that cannot be read");
    return array;
}

// The file type of a compound dataset and the position of one of its fields.
struct Field {
    hdf5::Datatype record;
    hdf5::Datatype type;
};

// record is the whole file record type; callers use its size in their memory checks. Throws when
// the dataset is not compound or has no member with that name.
Field compound_field(const PlanFile& file, const std::string& path, hid_t dataset, std::string_view name)
{
    Field field{hdf5::Datatype(H5Dget_type(dataset)), {}};
    if (H5Tget_class(field.record.id()) != H5T_COMPOUND)
        throw Error(file.describe() + "has a dataset " + path + " that holds no records with named fields");
    const std::string field_name(name);
    const int index = H5Tget_member_index(field.record.id(), field_name.c_str());
    if (index < 0) throw Error(file.describe() + "has a dataset " + path + " without the field \"" + field_name + "\"");
    field.type = hdf5::Datatype(H5Tget_member_type(field.record.id(), static_cast<unsigned>(index)));
    return field;
}

}  // namespace

// Absence gives nullopt before any open is tried.
std::optional<DatasetInfo> find_dataset_info(const PlanFile& file, std::string_view path)
{
    if (!file.has_dataset(path)) return std::nullopt;
    return dataset_info(file, path);
}

DatasetInfo dataset_info(const PlanFile& file, std::string_view path)
{
    const hdf5::Dataset dataset = file.open_dataset(path);
    hdf5::Datatype type(H5Dget_type(dataset.id()));
    return DatasetInfo{classify(type.id()), extent(dataset.id())};
}

// Integers are widened so that every stored value fits: 8-, 16- and 32-bit signed and 8- and
// 16-bit unsigned read as int32; UInt32 and Int64 read as int64. UInt64, Text, Compound and Other
// reach the error below.
AnyArray read_array(const PlanFile& file, std::string_view path_view)
{
    const std::string path = without_trailing_slash(path_view);
    const hdf5::Dataset dataset = file.open_dataset(path);
    hdf5::Datatype type(H5Dget_type(dataset.id()));
    const ElementType element = classify(type.id());
    switch (element) {
    case ElementType::Float32: return read_as<float>(file, path, dataset.id(), H5T_NATIVE_FLOAT);
    case ElementType::Float64: return read_as<double>(file, path, dataset.id(), H5T_NATIVE_DOUBLE);
    case ElementType::Int8:
    case ElementType::UInt8:
    case ElementType::Int16:
    case ElementType::UInt16:
    case ElementType::Int32: return read_as<std::int32_t>(file, path, dataset.id(), H5T_NATIVE_INT32);
    case ElementType::UInt32:
    case ElementType::Int64: return read_as<std::int64_t>(file, path, dataset.id(), H5T_NATIVE_INT64);
    default: break;
    }
    throw Error(file.describe() + "has a dataset " + path + " of " + std::string(element_type_name(element)) +
                " elements where numbers are expected");
}

// Names come in member order; a null name becomes an empty string, and H5free_memory releases
// HDF5's copy.
std::vector<std::string> compound_field_names(const PlanFile& file, std::string_view path_view)
{
    const std::string path = without_trailing_slash(path_view);
    const hdf5::Dataset dataset = file.open_dataset(path);
    hdf5::Datatype type(H5Dget_type(dataset.id()));
    if (H5Tget_class(type.id()) != H5T_COMPOUND)
        throw Error(file.describe() + "has a dataset " + path + " that holds no records with named fields");
    std::vector<std::string> names;
    const int count = H5Tget_nmembers(type.id());
    for (int i = 0; i < count; ++i) {
        char* name = H5Tget_member_name(type.id(), static_cast<unsigned>(i));
        names.emplace_back(name ? name : "");
        H5free_memory(name);
    }
    return names;
}

std::vector<std::int64_t> read_integer_field(const PlanFile& file, std::string_view path_view,
                                             std::string_view name)
{
    const std::string path = without_trailing_slash(path_view);
    const hdf5::Dataset dataset = file.open_dataset(path);
    const Field field = compound_field(file, path, dataset.id(), name);
    if (H5Tget_class(field.type.id()) != H5T_INTEGER)
        throw Error(file.describe() + "has a dataset " + path + " whose field \"" + std::string(name) +
                    "\" holds no whole numbers");

    // HDF5 picks a field out of each record by name when the memory record
    // names only that field.
    hdf5::Datatype memory(H5Tcreate(H5T_COMPOUND, sizeof(std::int64_t)));
    // HDF5 matches compound members by name, so this reads only the named field of each record and
    // converts its integers to int64.
    H5Tinsert(memory.id(), std::string(name).c_str(), 0, H5T_NATIVE_INT64);
    // HDF5 converts through a buffer of whole records.
    check_declared_size(file, path, dataset.id(), sizeof(std::int64_t) + H5Tget_size(field.record.id()));
    // record_count counts the elements of every dimension, so a multi-dimensional record dataset
    // gives one flat list.
    std::vector<std::int64_t> values(record_count(dataset.id()));
    if (!values.empty() && H5Dread(dataset.id(), memory.id(), H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0)
        throw Error(file.describe() + "has a dataset " + path + " whose field \"" + std::string(name) +
                    "\" cannot be read");
    return values;
}

std::vector<std::string> read_text_field(const PlanFile& file, std::string_view path_view, std::string_view name)
{
    const std::string path = without_trailing_slash(path_view);
    const hdf5::Dataset dataset = file.open_dataset(path);
    const Field field = compound_field(file, path, dataset.id(), name);
    if (H5Tget_class(field.type.id()) != H5T_STRING)
        throw Error(file.describe() + "has a dataset " + path + " whose field \"" + std::string(name) +
                    "\" holds no text");
    // Per element, the check counts a whole file record plus the std::string it becomes.
    check_declared_size(file, path, dataset.id(), H5Tget_size(field.record.id()) + sizeof(std::string));
    const std::size_t count = record_count(dataset.id());
    std::vector<std::string> texts;
    texts.reserve(count);
    if (count == 0) return texts;
    const auto cannot_read = [&] {
        return Error(file.describe() + "has a dataset " + path + " whose field \"" + std::string(name) +
                     "\" cannot be read");
    };

    // The variable-length memory string keeps the field's own character set, so HDF5 reads it
    // without a character-set conversion.
    if (H5Tis_variable_str(field.type.id()) > 0) {
        hdf5::Datatype text(H5Tcopy(H5T_C_S1));
        H5Tset_size(text.id(), H5T_VARIABLE);
        H5Tset_cset(text.id(), H5Tget_cset(field.type.id()));
        hdf5::Datatype memory(H5Tcreate(H5T_COMPOUND, sizeof(char*)));
        H5Tinsert(memory.id(), std::string(name).c_str(), 0, text.id());
        std::vector<char*> pointers(count, nullptr);
        if (H5Dread(dataset.id(), memory.id(), H5S_ALL, H5S_ALL, H5P_DEFAULT, pointers.data()) < 0)
            throw cannot_read();
        // HDF5 allocates each string; it is copied and then freed, and a null pointer becomes an
        // empty string.
        for (char* p : pointers) {
            texts.emplace_back(p ? p : "");
            H5free_memory(p);
        }
        return texts;
    }
    // The stored string type unchanged: no conversion can drop a last byte.
    const std::size_t size = H5Tget_size(field.type.id());
    hdf5::Datatype memory(H5Tcreate(H5T_COMPOUND, size));
    H5Tinsert(memory.id(), std::string(name).c_str(), 0, field.type.id());
    std::vector<char> bytes(size * count);
    if (H5Dread(dataset.id(), memory.id(), H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) < 0) throw cannot_read();
    const H5T_str_t pad = H5Tget_strpad(field.type.id());
    for (std::size_t i = 0; i < count; ++i) texts.push_back(fixed_length_text(bytes.data() + i * size, size, pad));
    return texts;
}

// A missing attribute, a failed open or a non-integer type gives nullopt. An attribute with no
// elements gives an empty list, not nullopt. A failed read throws. Values are converted to int64.
std::optional<std::vector<std::int64_t>> read_integer_list_attribute(const PlanFile& file, const std::string& path,
                                                                     const std::string& name)
{
    const hdf5::Dataset dataset = file.open_dataset(path);
    if (H5Aexists(dataset.id(), name.c_str()) <= 0) return std::nullopt;
    hdf5::Attribute attribute(H5Aopen(dataset.id(), name.c_str(), H5P_DEFAULT));
    if (!attribute) return std::nullopt;
    hdf5::Datatype type(H5Aget_type(attribute.id()));
    if (H5Tget_class(type.id()) != H5T_INTEGER) return std::nullopt;
    hdf5::Dataspace space(H5Aget_space(attribute.id()));
    const hssize_t count = H5Sget_simple_extent_npoints(space.id());
    std::vector<std::int64_t> values(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (!values.empty() && H5Aread(attribute.id(), H5T_NATIVE_INT64, values.data()) < 0)
        throw Error(file.describe() + "has a dataset " + path + " whose attribute \"" + name + "\" cannot be read");
    return values;
}

// The variable-length branch reads without a size check; the fixed-length branch checks size bytes
// plus one std::string per element. Elements of every dimension go into one flat list.
std::vector<std::string> read_text_array(const PlanFile& file, std::string_view path_view)
{
    const std::string path = without_trailing_slash(path_view);
    const hdf5::Dataset dataset = file.open_dataset(path);
    hdf5::Datatype type(H5Dget_type(dataset.id()));
    if (H5Tget_class(type.id()) != H5T_STRING) throw Error(file.describe() + "has a dataset " + path + " that holds no text");
    const std::size_t count = record_count(dataset.id());
    std::vector<std::string> texts;
    if (count == 0) return texts;
    const auto cannot_read = [&] { return Error(file.describe() + "has a dataset " + path + " that cannot be read"); };
    if (H5Tis_variable_str(type.id()) > 0) {
        hdf5::Datatype memory(H5Tcopy(H5T_C_S1));
        H5Tset_size(memory.id(), H5T_VARIABLE);
        std::vector<char*> pointers(count, nullptr);
        if (H5Dread(dataset.id(), memory.id(), H5S_ALL, H5S_ALL, H5P_DEFAULT, pointers.data()) < 0) throw cannot_read();
        for (char* p : pointers) {
            texts.emplace_back(p ? p : "");
            H5free_memory(p);
        }
        return texts;
    }
    const std::size_t size = H5Tget_size(type.id());
    check_declared_size(file, path, dataset.id(), size + sizeof(std::string));
    std::vector<char> bytes(size * count);
    // The fixed-length read uses the file's own string type, so the bytes arrive unconverted.
    if (H5Dread(dataset.id(), type.id(), H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) < 0) throw cannot_read();
    const H5T_str_t pad = H5Tget_strpad(type.id());
    for (std::size_t i = 0; i < count; ++i) texts.push_back(fixed_length_text(bytes.data() + i * size, size, pad));
    return texts;
}

// The attribute is looked up by name from the file's root, so path may name a group or a dataset.
// Every element is read into the buffer and the first is returned; an attribute with no elements
// gives nullopt.
std::optional<std::int64_t> read_integer_attribute(const PlanFile& file, const std::string& path,
                                                   const std::string& name)
{
    if (H5Aexists_by_name(file.id(), path.c_str(), name.c_str(), H5P_DEFAULT) <= 0) return std::nullopt;
    hdf5::Attribute attribute(H5Aopen_by_name(file.id(), path.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT));
    if (!attribute) return std::nullopt;
    hdf5::Datatype type(H5Aget_type(attribute.id()));
    if (H5Tget_class(type.id()) != H5T_INTEGER) return std::nullopt;
    hdf5::Dataspace space(H5Aget_space(attribute.id()));
    const hssize_t count = H5Sget_simple_extent_npoints(space.id());
    if (count < 1) return std::nullopt;
    std::vector<std::int64_t> values(static_cast<std::size_t>(count));
    if (H5Aread(attribute.id(), H5T_NATIVE_INT64, values.data()) < 0)
        throw Error(file.describe() + "has an object " + path + " whose attribute \"" + name + "\" cannot be read");
    return values.front();
}

}  // namespace vantrel
