#pragma once
// Tiny HDF5 files written with the C API, shaped like the parts of a HEC-RAS
// plan that a test needs.
#include <hdf5.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::fixtures {

// A path in a folder of the running test's own, emptied at its first use.
std::string scratch_path(const std::string& name);
// A real HEC-RAS file of the test data (tests/data/hecras).
std::string test_data_file(const std::string& name);

// One field of a record dataset: whole numbers, reals, or fixed-length text
// of text_size bytes.
struct RecordField {
    std::string name;
    std::variant<std::vector<std::int32_t>, std::vector<float>, std::vector<std::string>> values;
    std::size_t text_size = 0;
};

// How a dataset is stored: contiguous when chunk is empty, otherwise in
// chunks of that shape with the given filters (deflate_level < 0: none).
// written_rows limits the write to the first rows, leaving later chunks unstored.
struct Storage {
    std::vector<hsize_t> chunk;
    int deflate_level = -1;
    bool shuffle = false;
    bool fletcher32 = false;
    bool growing_rows = false;  // no limit to the rows, as HEC-RAS declares its time series
    std::size_t written_rows = static_cast<std::size_t>(-1);
};

class H5Fixture {
public:
    // A new file, or with open_existing the file at path opened for writing.
    explicit H5Fixture(const std::string& path, bool open_existing = false);
    ~H5Fixture();
    H5Fixture(const H5Fixture&) = delete;
    H5Fixture& operator=(const H5Fixture&) = delete;

    // Creates the group and any missing parents; track_order makes the new
    // group record the creation order of its links and attributes.
    void group(const std::string& path, bool track_order = false);
    // A text attribute added to an object of a file already written.
    static void append_text_attribute(const std::string& file, const std::string& object, const std::string& name,
                                      const std::string& text);

    // A fixed-length text exactly as long as the text, with the given padding.
    void text_attribute(const std::string& group, const std::string& name, const std::string& text,
                        H5T_str_t pad = H5T_STR_NULLPAD);
    void int_attribute(const std::string& group, const std::string& name, int value);
    // A scalar float64 attribute, as HEC-RAS writes its summary figures.
    void real_attribute(const std::string& group, const std::string& name, double value);
    // A one-dimensional int32 attribute on any object (group or dataset).
    void int_list_attribute(const std::string& object, const std::string& name, const std::vector<int>& values);
    void variable_text_attribute(const std::string& group, const std::string& name, const std::string& text);

    // A numeric dataset of the given file type (H5T_IEEE_F32LE, H5T_STD_I32LE, ...)
    // filled from doubles, which convert to it.
    void array(const std::string& path, hid_t file_type, const std::vector<hsize_t>& shape,
               const std::vector<double>& values);
    void stored_array(const std::string& path, hid_t file_type, const std::vector<hsize_t>& shape,
                      const std::vector<double>& values, const Storage& storage);
    // 0, 1, 2, ... in float32.
    void float_array(const std::string& path, const std::vector<hsize_t>& shape);
    void records(const std::string& path, const std::vector<RecordField>& fields);
    void text_dataset(const std::string& path, const std::string& text);
    // A one-dimensional dataset of fixed-length texts of `size` bytes, space-padded as HEC-RAS pads them.
    void text_array(const std::string& path, const std::vector<std::string>& texts, std::size_t size);

private:
    hid_t link_list() const;
    hid_t file_;
};

// A plan that holds everything a conversion reads: area "Pond" with 4 cells
// (3 real and a ghost cell), 5 faces and 3 output times; lines "Inflow"
// (flow per face) and "Outfall" (flow per cell only); interval "30MIN"; start
// "02JAN1900 00:30:00". Each flag leaves one part out.
struct PlanParts {
    bool flow_areas = true;
    bool boundary_conditions = true;
    bool plan_information = true;
    bool cell_volume = true;
    bool stage_storage = false;  // the cells' stage-storage tables in the geometry
    bool face_flow = true;
    bool face_q = false;  // the 5.x name, beside or instead of "Face Flow"
    bool outfall_flow = true;
    bool interval = true;
    std::string interval_text = "30MIN";
    std::string start_text = "02JAN1900 00:30:00";
    std::size_t velocity_faces = 5;
    std::size_t inflow_columns = 2;  // of "Inflow - Flow per Face", which names no faces
    // The areas' table with "Name" as whole numbers, which cannot be read as names.
    bool area_names_as_numbers = false;
    // Fields of "Internal Faces"; none leaves the dataset out.
    std::vector<RecordField> internal_faces;
    // "Face Flow" (3 x 5) where given; the values 0 to 14 otherwise.
    std::vector<double> face_flow_values;
    // Members of "/Event Conditions/Unsteady/Boundary Conditions/<type>",
    // as type and name, each a small table.
    std::vector<std::pair<std::string, std::string>> conditions;
};

void write_plan(const std::string& path, const PlanParts& parts = {});

}  // namespace vantrel::fixtures
