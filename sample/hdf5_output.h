#pragma once
// Writing HDF5 the way HEC-RAS lays out its files: chunked arrays with
// unlimited rows, fixed-length strings exactly as long as their text, and
// compound records. Every failure is an Error; no object stores a
// modification time, so equal contents give equal bytes.
#include <hdf5.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::h5out {

// Owns one HDF5 id and closes it with the matching function.
class Id {
public:
    Id(hid_t id, herr_t (*close)(hid_t), const std::string& what);
    ~Id();
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;
    Id(Id&& other) noexcept : id_(std::exchange(other.id_, H5I_INVALID_HID)), close_(other.close_) {}
    Id& operator=(Id&& other) noexcept;
    hid_t get() const { return id_; }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

// Throws Error naming what was being written when status is negative.
void check(herr_t status, const std::string& what);

// A new group under parent.
Id make_group(hid_t parent, const std::string& name);
// Every missing group of an absolute path; returns the last.
Id make_groups(hid_t file, const std::string& path);

Id fixed_string_type(std::size_t size, H5T_str_t pad);
// A scalar text attribute as long as its text, without terminator.
void write_text_attribute(hid_t object, const std::string& name, const std::string& text,
                          H5T_str_t pad = H5T_STR_NULLTERM);
void write_int_attribute(hid_t object, const std::string& name, const std::vector<int>& values);

// columns == 0 makes a one-dimensional dataset. A deflate level of 0..9
// stores it deflated in chunks of one whole row each, as HEC-RAS stores its
// time series.
Id create_dataset(hid_t group, const std::string& name, hid_t file_type, hsize_t rows, hsize_t columns,
                  int deflate_level = -1);

void write_values(hid_t dataset, hid_t memory_type, const void* values, const std::string& name);
// Rows [first, first + count) of a two-dimensional dataset, row-major.
void write_rows(hid_t dataset, hid_t memory_type, hsize_t first, hsize_t count, const void* values,
                const std::string& name);

template <typename T>
struct Types;
template <>
struct Types<float> {
    static hid_t file() { return H5T_IEEE_F32LE; }
    static hid_t memory() { return H5T_NATIVE_FLOAT; }
};
template <>
struct Types<double> {
    static hid_t file() { return H5T_IEEE_F64LE; }
    static hid_t memory() { return H5T_NATIVE_DOUBLE; }
};
template <>
struct Types<int> {
    static hid_t file() { return H5T_STD_I32LE; }
    static hid_t memory() { return H5T_NATIVE_INT; }
};

// rows x columns values, row-major; columns == 0 writes a one-dimensional dataset.
template <typename T>
Id write_array(hid_t group, const std::string& name, const std::vector<T>& values, std::size_t columns = 0,
               int deflate_level = -1)
{
    const std::size_t width = columns == 0 ? 1 : columns;
    if (values.size() % width != 0) check(-1, "the array \"" + name + "\" (not whole rows)");
    Id dataset = create_dataset(group, name, Types<T>::file(), values.size() / width, columns, deflate_level);
    if (!values.empty()) write_values(dataset.get(), Types<T>::memory(), values.data(), name);
    return dataset;
}

// A compound record type built field by field, over a zeroed byte buffer so
// that padding never carries stray memory into the file.
class Records {
public:
    enum class Kind { Text, Int, Float };

    Records& field(const std::string& name, Kind kind, std::size_t text_size = 0);
    void resize(std::size_t count);

    // Throws Error for a text longer than its field.
    void text(std::size_t record, std::size_t field, const std::string& value);
    void integer(std::size_t record, std::size_t field, std::int32_t value);
    void real(std::size_t record, std::size_t field, float value);

    void write(hid_t group, const std::string& name) const;

private:
    struct Field {
        std::string name;
        Kind kind;
        std::size_t offset;
        std::size_t size;
    };

    unsigned char* at(std::size_t record, std::size_t field);
    Id compound(bool in_file) const;

    std::vector<Field> fields_;
    std::size_t offset_ = 0;
    std::vector<unsigned char> bytes_;
};

}  // namespace vantrel::h5out
