#pragma once
// A plain reader over the HDF5 C API for checking written plans without the
// plan reader: element types, shapes, compound fields and attributes exactly
// as stored.
#include <hdf5.h>

#include <string>
#include <vector>

namespace vantrel::fixtures {

struct StoredType {
    H5T_class_t type_class = H5T_NO_CLASS;
    std::size_t size = 0;
    H5T_sign_t sign = H5T_SGN_ERROR;   // integers only
};

struct StoredString {
    std::string bytes;                 // all stored bytes
    H5T_str_t pad = H5T_STR_ERROR;
};

class RawFile {
public:
    explicit RawFile(const std::string& path);
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool is_open() const { return file_ >= 0; }
    bool exists(const std::string& path) const;  // every link along the path
    bool is_group(const std::string& path) const;
    bool is_dataset(const std::string& path) const;
    std::vector<std::string> members(const std::string& group) const;

    StoredType type(const std::string& dataset) const;
    std::vector<hsize_t> shape(const std::string& dataset) const;
    std::vector<float> floats(const std::string& dataset) const;
    std::vector<double> doubles(const std::string& dataset) const;
    std::vector<int> ints(const std::string& dataset) const;

    // Compound datasets: the field names in order, one field's type, and
    // one field's values converted by name.
    std::vector<std::string> field_names(const std::string& dataset) const;
    StoredType field_type(const std::string& dataset, const std::string& field) const;
    std::vector<int> int_field(const std::string& dataset, const std::string& field) const;
    std::vector<std::string> text_field(const std::string& dataset, const std::string& field) const;

    // A scalar fixed-length string attribute of an object.
    StoredString text_attribute(const std::string& object, const std::string& name) const;
    std::vector<std::string> attribute_names(const std::string& object) const;

private:
    template <typename T>
    std::vector<T> read(const std::string& dataset, hid_t memory_type) const;

    hid_t file_ = -1;
};

}  // namespace vantrel::fixtures
