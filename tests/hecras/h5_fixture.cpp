/*
 * Helpers that write HDF5 files for the HEC-RAS tests. scratch_path gives each test its own
 * emptied temporary folder, and test_data_file points at checked-in plan files. An H5Fixture holds
 * one open file for its whole lifetime. Its methods add groups, attributes, numeric arrays, packed
 * compound records and fixed-size text, creating any missing parent groups along the way; the file
 * closes when the fixture is destroyed, so tests finish writing before they read. write_plan uses
 * these methods to build a small plan with one flow area, "Pond", and optional parts switched by
 * PlanParts.
 */
#include "tests/hecras/h5_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vantrel::fixtures {

namespace {

// Turns a negative HDF5 status into a std::runtime_error prefixed "fixture: ", so a failed write
// stops the test instead of leaving a half-built file.
void check(herr_t status, const std::string& what)
{
    if (status < 0) throw std::runtime_error("fixture: " + what);
}

// The same check for identifiers: a negative id throws, and otherwise the id is passed through so
// it can wrap a create or open call inline.
hid_t checked(hid_t id, const std::string& what)
{
    if (id < 0) throw std::runtime_error("fixture: " + what);
    return id;
}

// The element count is the product of the dimensions. An empty shape gives 1, the count of a
// scalar; any zero dimension gives 0.
std::size_t count(const std::vector<hsize_t>& shape)
{
    std::size_t n = 1;
    for (hsize_t d : shape) n *= d;
    return n;
}

}  // namespace

// Builds the folder name from the current test's suite and name, so gtest must be running a test
// when this is called. Slashes from parameterized names become underscores, keeping it to a single
// folder level.
std::string scratch_path(const std::string& name)
{
    namespace fs = std::filesystem;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string folder_name = std::string("vantrel_hecras_") + test->test_suite_name() + "_" + test->name();
    std::replace(folder_name.begin(), folder_name.end(), '/', '_');
    const fs::path folder = fs::temp_directory_path() / folder_name;
    // Remembers the last folder prepared. The folder is wiped and recreated only on the first call
    // of a test, so later calls in the same test keep the files already written.
    static std::string made;
    if (made != folder.string()) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        made = folder.string();
    }
    return (folder / name).string();
}

// Joins the directory in VANTREL_TEST_DATA with "hecras/" and the name.
std::string test_data_file(const std::string& name)
{
    return std::string(VANTREL_TEST_DATA) + "/hecras/" + name;
}

// Opens an existing file read-write, or creates one and truncates any file already there; either
// failure throws through checked.
H5Fixture::H5Fixture(const std::string& path, bool open_existing)
    : file_(checked(open_existing ? H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT)
                                  : H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT),
                    "create " + path))
{
}

// Opens the file by its path, separately from any fixture, so an attribute can be added to a file
// written earlier. It writes a scalar fixed-size string exactly as long as text, then closes
// everything.
void H5Fixture::append_text_attribute(const std::string& file, const std::string& object, const std::string& name,
                                      const std::string& text)
{
    const hid_t id = checked(H5Fopen(file.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), "open " + file);
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, text.size());
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute = checked(
        H5Acreate_by_name(id, object.c_str(), name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
        "attribute " + name);
    check(H5Awrite(attribute, type, text.data()), "write attribute " + name);
    H5Aclose(attribute);
    H5Sclose(space);
    H5Tclose(type);
    H5Fclose(id);
}

// Closing here flushes the file, which is why tests end the fixture's scope before reading.
H5Fixture::~H5Fixture()
{
    H5Fclose(file_);
}

// Returns a link-creation list that makes missing intermediate groups, so "/Group/Note" also
// creates "/Group". The caller must close it.
hid_t H5Fixture::link_list() const
{
    hid_t list = H5Pcreate(H5P_LINK_CREATE);
    H5Pset_create_intermediate_group(list, 1);
    return list;
}

// With track_order, links and attributes record and index their creation order, so a reader can
// list them in the order they were written instead of by name.
void H5Fixture::group(const std::string& path, bool track_order)
{
    const hid_t links = link_list();
    const hid_t creation = H5Pcreate(H5P_GROUP_CREATE);
    if (track_order) {
        H5Pset_link_creation_order(creation, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
        H5Pset_attr_creation_order(creation, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
    }
    const hid_t group = checked(H5Gcreate2(file_, path.c_str(), links, creation, H5P_DEFAULT), "group " + path);
    H5Gclose(group);
    H5Pclose(creation);
    H5Pclose(links);
}

// Writes a scalar string exactly text.size() bytes long with the given padding, so no terminator
// is stored unless pad and content supply one.
void H5Fixture::text_attribute(const std::string& group, const std::string& name, const std::string& text,
                               H5T_str_t pad)
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, text.size());
    H5Tset_strpad(type, pad);
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute =
        checked(H5Acreate_by_name(file_, group.c_str(), name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT,
                                  H5P_DEFAULT),
                "attribute " + name);
    check(H5Awrite(attribute, type, text.data()), "write attribute " + name);
    H5Aclose(attribute);
    H5Sclose(space);
    H5Tclose(type);
}

// Stored as 32-bit little-endian in the file and written from the native int, with HDF5 converting
// between them.
void H5Fixture::int_attribute(const std::string& group, const std::string& name, int value)
{
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute =
        checked(H5Acreate_by_name(file_, group.c_str(), name.c_str(), H5T_STD_I32LE, space, H5P_DEFAULT,
                                  H5P_DEFAULT, H5P_DEFAULT),
                "attribute " + name);
    check(H5Awrite(attribute, H5T_NATIVE_INT, &value), "write attribute " + name);
    H5Aclose(attribute);
    H5Sclose(space);
}

// Stored as 64-bit little-endian IEEE and written from the native double.
void H5Fixture::real_attribute(const std::string& group, const std::string& name, double value)
{
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute =
        checked(H5Acreate_by_name(file_, group.c_str(), name.c_str(), H5T_IEEE_F64LE, space, H5P_DEFAULT,
                                  H5P_DEFAULT, H5P_DEFAULT),
                "attribute " + name);
    check(H5Awrite(attribute, H5T_NATIVE_DOUBLE, &value), "write attribute " + name);
    H5Aclose(attribute);
    H5Sclose(space);
}

// A one-dimensional attribute with one 32-bit element per value; its length is the vector's
// length.
void H5Fixture::int_list_attribute(const std::string& object, const std::string& name, const std::vector<int>& values)
{
    const hsize_t size = values.size();
    const hid_t space = H5Screate_simple(1, &size, nullptr);
    const hid_t attribute =
        checked(H5Acreate_by_name(file_, object.c_str(), name.c_str(), H5T_STD_I32LE, space, H5P_DEFAULT,
                                  H5P_DEFAULT, H5P_DEFAULT),
                "attribute " + name);
    check(H5Awrite(attribute, H5T_NATIVE_INT, values.data()), "write attribute " + name);
    H5Aclose(attribute);
    H5Sclose(space);
}

// A variable-length UTF-8 string. The write takes the address of a char pointer, because
// variable-length strings are written from an array of pointers.
void H5Fixture::variable_text_attribute(const std::string& group, const std::string& name, const std::string& text)
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, H5T_VARIABLE);
    H5Tset_cset(type, H5T_CSET_UTF8);
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute =
        checked(H5Acreate_by_name(file_, group.c_str(), name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT,
                                  H5P_DEFAULT),
                "attribute " + name);
    const char* value = text.c_str();
    check(H5Awrite(attribute, type, &value), "write attribute " + name);
    H5Aclose(attribute);
    H5Sclose(space);
    H5Tclose(type);
}

// Writes values given as doubles into a dataset of file_type, with HDF5 converting each value on
// write; 0.1 into F32, for example, is stored as the nearest float. Layout is the default,
// contiguous.
void H5Fixture::array(const std::string& path, hid_t file_type, const std::vector<hsize_t>& shape,
                      const std::vector<double>& values)
{
    // values must match the shape exactly: {2, 3} needs 6 values, and {0, 4} needs none.
    if (values.size() != count(shape)) throw std::runtime_error("fixture: shape and values differ for " + path);
    const hid_t links = link_list();
    const hid_t space = H5Screate_simple(static_cast<int>(shape.size()), shape.data(), nullptr);
    const hid_t dataset = checked(H5Dcreate2(file_, path.c_str(), file_type, space, links, H5P_DEFAULT, H5P_DEFAULT),
                                  "dataset " + path);
    // An empty dataset is created but left unwritten.
    if (!values.empty())
        check(H5Dwrite(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), "write " + path);
    H5Dclose(dataset);
    H5Sclose(space);
    H5Pclose(links);
}

// Like array, but with chunking and filters taken from storage, a first dimension that can grow,
// and an optional partial write.
void H5Fixture::stored_array(const std::string& path, hid_t file_type, const std::vector<hsize_t>& shape,
                             const std::vector<double>& values, const Storage& storage)
{
    if (values.size() != count(shape)) throw std::runtime_error("fixture: shape and values differ for " + path);
    const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
    // Filters need chunked storage, so they are added only when a chunk shape is given. Filters
    // run in the order added: shuffle, then deflate, then the Fletcher-32 checksum.
    if (!storage.chunk.empty()) {
        check(H5Pset_chunk(create, static_cast<int>(storage.chunk.size()), storage.chunk.data()), "chunk " + path);
        if (storage.shuffle) check(H5Pset_shuffle(create), "shuffle " + path);
        if (storage.deflate_level >= 0)
            check(H5Pset_deflate(create, static_cast<unsigned>(storage.deflate_level)), "deflate " + path);
        if (storage.fletcher32) check(H5Pset_fletcher32(create), "fletcher32 " + path);
    }
    std::vector<hsize_t> limits = shape;
    // An unlimited first dimension is only allowed with chunked layout, so growing_rows needs
    // storage.chunk set.
    if (storage.growing_rows) limits.at(0) = H5S_UNLIMITED;
    const hid_t space = H5Screate_simple(static_cast<int>(shape.size()), shape.data(), limits.data());
    const hid_t dataset = checked(H5Dcreate2(file_, path.c_str(), file_type, space, H5P_DEFAULT, create, H5P_DEFAULT),
                                  "dataset " + path);
    // Only the first written_rows rows are written, taken from the start of values. Shape {5, 3}
    // with written_rows 2 writes values[0..5] into rows 0 and 1 and leaves rows 2 to 4 unwritten.
    if (storage.written_rows < shape.at(0)) {
        std::vector<hsize_t> start(shape.size(), 0);
        std::vector<hsize_t> part = shape;
        part[0] = storage.written_rows;
        H5Sselect_hyperslab(space, H5S_SELECT_SET, start.data(), nullptr, part.data(), nullptr);
        const hid_t memory = H5Screate_simple(static_cast<int>(part.size()), part.data(), nullptr);
        check(H5Dwrite(dataset, H5T_NATIVE_DOUBLE, memory, space, H5P_DEFAULT, values.data()), "write " + path);
        H5Sclose(memory);
    } else if (!values.empty()) {
        check(H5Dwrite(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), "write " + path);
    }
    H5Dclose(dataset);
    H5Sclose(space);
    H5Pclose(create);
}

// Fills the dataset with 0, 1, 2 … in row-major order, so in {3, 4} row 1 holds 4 to 7; the values
// are stored as float32.
void H5Fixture::float_array(const std::string& path, const std::vector<hsize_t>& shape)
{
    std::vector<double> values(count(shape));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
    array(path, H5T_IEEE_F32LE, shape, values);
}

// Builds a one-dimensional compound dataset with one record per row. Integers are stored as I32
// and floats as F32, 4 bytes each, and text as a null-terminated string of text_size bytes. The
// row count is taken from the size of the last field's vector, so every field needs the same
// number of values.
void H5Fixture::records(const std::string& path, const std::vector<RecordField>& fields)
{
    // Packed records: each field's bytes one after another.
    std::size_t record_size = 0;
    std::size_t rows = 0;
    std::vector<std::size_t> offsets;
    for (const RecordField& field : fields) {
        // Fields follow each other without padding. For fields Station, Face Index, an 8-byte Name
        // and BC Line ID, the offsets are 0, 4, 8 and 16, and the record size is 20.
        offsets.push_back(record_size);
        std::visit([&](const auto& v) { rows = v.size(); }, field.values);
        if (std::holds_alternative<std::vector<std::string>>(field.values))
            record_size += field.text_size;
        else
            record_size += 4;
    }
    const hid_t type = H5Tcreate(H5T_COMPOUND, record_size);
    std::vector<hid_t> texts;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        hid_t member = H5T_STD_I32LE;
        if (std::holds_alternative<std::vector<float>>(fields[f].values)) member = H5T_IEEE_F32LE;
        // Each text field gets its own copied string type, kept so it can be closed after the
        // write.
        if (std::holds_alternative<std::vector<std::string>>(fields[f].values)) {
            member = H5Tcopy(H5T_C_S1);
            H5Tset_size(member, fields[f].text_size);
            H5Tset_strpad(member, H5T_STR_NULLTERM);
            texts.push_back(member);
        }
        H5Tinsert(type, fields[f].name.c_str(), offsets[f], member);
    }
    // The buffer starts zeroed, so a text shorter than its field is padded with zero bytes.
    std::vector<char> buffer(record_size * rows, '\0');
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t f = 0; f < fields.size(); ++f) {
            char* at = buffer.data() + r * record_size + offsets[f];
            if (const auto* ints = std::get_if<std::vector<std::int32_t>>(&fields[f].values))
                std::memcpy(at, &(*ints)[r], 4);
            else if (const auto* reals = std::get_if<std::vector<float>>(&fields[f].values))
                std::memcpy(at, &(*reals)[r], 4);
            else {
                const std::string& text = std::get<std::vector<std::string>>(fields[f].values)[r];
                // Texts are cut to the field width. With 8 bytes, "down stream" stores "down str",
                // and "exactly8" fills the field with no terminator.
                std::memcpy(at, text.data(), std::min(text.size(), fields[f].text_size));
            }
        }
    }
    const hid_t links = link_list();
    const hsize_t dims[1] = {rows};
    const hid_t space = H5Screate_simple(1, dims, nullptr);
    const hid_t dataset =
        checked(H5Dcreate2(file_, path.c_str(), type, space, links, H5P_DEFAULT, H5P_DEFAULT), "dataset " + path);
    // The compound type serves as both memory and file type, so the packed bytes are written as
    // they are.
    if (rows) check(H5Dwrite(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer.data()), "write " + path);
    H5Dclose(dataset);
    H5Sclose(space);
    H5Pclose(links);
    for (hid_t t : texts) H5Tclose(t);
    H5Tclose(type);
}

// A scalar fixed-size string exactly as long as text, with the default padding of the C string
// type.
void H5Fixture::text_dataset(const std::string& path, const std::string& text)
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, text.size());
    const hid_t links = link_list();
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t dataset =
        checked(H5Dcreate2(file_, path.c_str(), type, space, links, H5P_DEFAULT, H5P_DEFAULT), "dataset " + path);
    check(H5Dwrite(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, text.data()), "write " + path);
    H5Dclose(dataset);
    H5Sclose(space);
    H5Pclose(links);
    H5Tclose(type);
}

// A one-dimensional array of space-padded strings of width size. With size 4, "ab" becomes "ab  "
// and "abcdef" becomes "abcd".
void H5Fixture::text_array(const std::string& path, const std::vector<std::string>& texts, std::size_t size)
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, size);
    H5Tset_strpad(type, H5T_STR_SPACEPAD);
    std::string bytes;
    for (const std::string& text : texts) bytes += text.substr(0, size) + std::string(size - std::min(size, text.size()), ' ');
    const hsize_t count = texts.size();
    const hid_t links = link_list();
    const hid_t space = H5Screate_simple(1, &count, nullptr);
    const hid_t dataset =
        checked(H5Dcreate2(file_, path.c_str(), type, space, links, H5P_DEFAULT, H5P_DEFAULT), "dataset " + path);
    check(H5Dwrite(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()), "write " + path);
    H5Dclose(dataset);
    H5Sclose(space);
    H5Pclose(links);
    H5Tclose(type);
}

// Writes a small plan file with one flow area, "Pond". Output series have 3 time rows. The
// geometry has 5 faces over cell indexes 0 to 3; cell 3 has zero surface area and a NaN minimum
// elevation, while the area's Cell Count record says 3. Each PlanParts flag adds or leaves out one
// piece, so a test can build a plan that lacks exactly the dataset it checks.
void write_plan(const std::string& path, const PlanParts& parts)
{
    const std::string series = "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series";
    const std::string odir = series + "/2D Flow Areas/Pond";
    const std::string gdir = "/Geometry/2D Flow Areas/Pond";
    const std::string bound = "/Geometry/Boundary Condition Lines";
    H5Fixture h5(path);

    if (parts.flow_areas) {
        h5.float_array(odir + "/Water Surface", {3, 4});
        if (parts.cell_volume) h5.float_array(odir + "/Cell Volume", {3, 4});
        // With no explicit values, Face Flow holds 0 to 14; otherwise it holds face_flow_values,
        // which must number 15.
        if (parts.face_flow && parts.face_flow_values.empty()) h5.float_array(odir + "/Face Flow", {3, 5});
        if (parts.face_flow && !parts.face_flow_values.empty())
            h5.array(odir + "/Face Flow", H5T_IEEE_F32LE, {3, 5}, parts.face_flow_values);
        // Face Q is stored as float64, with every value 9.0.
        if (parts.face_q) h5.array(odir + "/Face Q", H5T_IEEE_F64LE, {3, 5}, std::vector<double>(15, 9.0));
        // The velocity and inflow widths come from parts, so a test can make them disagree with
        // the 5 faces.
        h5.float_array(odir + "/Face Velocity", {3, parts.velocity_faces});
        h5.float_array(odir + "/Boundary Conditions/Inflow - Flow per Face", {3, parts.inflow_columns});
        if (parts.outfall_flow) h5.float_array(odir + "/Boundary Conditions/Outfall - Flow per Cell", {3, 1});
    }
    // Five faces, one per row, each naming two cells: (0,1), (1,2), (0,3), (2,3) and (1,3).
    h5.array(gdir + "/Faces Cell Indexes", H5T_STD_I32LE, {5, 2}, {0, 1, 1, 2, 0, 3, 2, 3, 1, 3});
    h5.array(gdir + "/Cells Surface Area", H5T_IEEE_F32LE, {4}, {10, 10, 10, 0});
    h5.array(gdir + "/Cells Minimum Elevation", H5T_IEEE_F32LE, {4}, {1, 2, 3, std::nan("")});
    if (parts.stage_storage) {
        // Each Info row reads as a start row and a row count into Values: cells 0 to 2 take two
        // rows each, rows 0 to 5, and cell 3 takes none.
        h5.array(gdir + "/Cells Volume Elevation Info", H5T_STD_I32LE, {4, 2}, {0, 2, 2, 2, 4, 2, 6, 0});
        h5.array(gdir + "/Cells Volume Elevation Values", H5T_IEEE_F32LE, {6, 2},
                 {1, 0, 2, 10, 2, 0, 3, 10, 3, 0, 4, 10});
    }
    // area_names_as_numbers stores Name as an integer instead of a 16-byte text.
    if (parts.area_names_as_numbers)
        h5.records("/Geometry/2D Flow Areas/Attributes",
                   {{"Name", std::vector<std::int32_t>{7}}, {"Cell Count", std::vector<std::int32_t>{3}}});
    else
        h5.records("/Geometry/2D Flow Areas/Attributes",
                   {{"Name", std::vector<std::string>{"Pond"}, 16}, {"Cell Count", std::vector<std::int32_t>{3}}});
    h5.records(bound + "/Attributes", {{"Name", std::vector<std::string>{"Inflow", "Outfall"}, 32},
                                       {"SA-2D", std::vector<std::string>{"Pond", "Pond"}, 16}});
    // Line ID 0, Inflow, owns faces 0 and 2, and line ID 1, Outfall, owns face 3.
    h5.records(bound + "/External Faces", {{"BC Line ID", std::vector<std::int32_t>{0, 0, 1}},
                                           {"Face Index", std::vector<std::int32_t>{0, 2, 3}},
                                           {"Station Start", std::vector<float>{0.0f, 1.5f, 0.0f}}});
    if (!parts.internal_faces.empty()) h5.records(bound + "/Internal Faces", parts.internal_faces);
    if (parts.boundary_conditions) {
        const std::string bc = series + "/Boundary Conditions";
        h5.float_array(bc + "/Inflow", {3, 2});
        h5.float_array(bc + "/Inflow - Flow per Face", {3, 2});
        h5.float_array(bc + "/Inflow - Stage per Face", {3, 2});
        h5.float_array(bc + "/Outfall", {3, 2});
        h5.float_array(bc + "/Outfall - Flow per Cell", {3, 1});
    }
    // Each condition adds a 2×2 series under its type and name.
    for (const auto& [type, name] : parts.conditions)
        h5.float_array("/Event Conditions/Unsteady/Boundary Conditions/" + type + "/" + name, {2, 2});
    if (parts.plan_information) {
        h5.group("/Plan Data/Plan Information");
        // Base Output Interval is written only when interval is set, while the start time is
        // always written once the group exists.
        if (parts.interval) h5.text_attribute("/Plan Data/Plan Information", "Base Output Interval", parts.interval_text);
        h5.text_attribute("/Plan Data/Plan Information", "Simulation Start Time", parts.start_text);
    }
}

}  // namespace vantrel::fixtures
