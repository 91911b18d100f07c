#include "hecras/dataset_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/hecras/h5_fixture.h"
#include "support/error.h"
#include "tests/failure_text.h"

namespace vantrel {
namespace {

using fixtures::H5Fixture;
using fixtures::RecordField;
using fixtures::scratch_path;

using fixtures::failure_text;

TEST(ReadArray, KeepsTheStoredElementTypeAndShape)
{
    struct Case {
        const char* name;
        hid_t file_type;
        ElementType stored;  // what the header says
        ElementType read;    // what the array holds
    };
    const Case cases[] = {
        {"f32", H5T_IEEE_F32LE, ElementType::Float32, ElementType::Float32},
        {"f32be", H5T_IEEE_F32BE, ElementType::Float32, ElementType::Float32},
        {"f64", H5T_IEEE_F64LE, ElementType::Float64, ElementType::Float64},
        {"i32", H5T_STD_I32LE, ElementType::Int32, ElementType::Int32},
        {"i64", H5T_STD_I64LE, ElementType::Int64, ElementType::Int64},
        {"u8", H5T_STD_U8LE, ElementType::UInt8, ElementType::Int32},
        {"i16", H5T_STD_I16LE, ElementType::Int16, ElementType::Int32},
        {"u32", H5T_STD_U32LE, ElementType::UInt32, ElementType::Int64},
    };
    const std::string path = scratch_path("arrays.hdf");
    {
        H5Fixture h5(path);
        for (const Case& c : cases) h5.array(std::string("/") + c.name, c.file_type, {2, 3}, {0, 1, 2, 3, 4, 5});
    }
    const PlanFile file = PlanFile::open(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DatasetInfo info = dataset_info(file, std::string("/") + c.name);
        EXPECT_EQ(info.type, c.stored);
        EXPECT_EQ(info.shape, (std::vector<std::size_t>{2, 3}));
        const AnyArray array = read_array(file, std::string("/") + c.name);
        EXPECT_EQ(element_type_of(array), c.read);
        EXPECT_EQ(shape_of(array), (std::vector<std::size_t>{2, 3}));
        std::visit(
            [](const auto& a) {
                EXPECT_EQ(a.rows(), 2u);
                EXPECT_EQ(a.cols(), 3u);
                EXPECT_EQ(static_cast<double>(a.at(1, 2)), 5.0);
                EXPECT_EQ(static_cast<double>(a.at(0, 1)), 1.0);
            },
            array);
    }
}

TEST(ReadArray, FloatValuesSurviveExactlyAndEmptyArraysRead)
{
    const std::string path = scratch_path("values.hdf");
    {
        H5Fixture h5(path);
        h5.array("/precise", H5T_IEEE_F64LE, {3}, {0.1, -2.5e-300, 1e300});
        h5.array("/single", H5T_IEEE_F32LE, {2}, {0.1, std::nan("")});
        h5.array("/empty", H5T_IEEE_F32LE, {0, 4}, {});
    }
    const PlanFile file = PlanFile::open(path);
    const auto precise = std::get<TypedArray<double>>(read_array(file, "/precise"));
    EXPECT_EQ(precise.data, (std::vector<double>{0.1, -2.5e-300, 1e300}));
    const auto single = std::get<TypedArray<float>>(read_array(file, "/single"));
    EXPECT_EQ(single.data[0], 0.1f);
    EXPECT_TRUE(std::isnan(single.data[1]));
    const auto empty = std::get<TypedArray<float>>(read_array(file, "/empty"));
    EXPECT_EQ(empty.shape, (std::vector<std::size_t>{0, 4}));
    EXPECT_TRUE(empty.data.empty());
}

TEST(ReadArray, MissingOrNonNumericDatasetsFailNamingFileAndPath)
{
    const std::string path = scratch_path("plan.hdf");
    {
        H5Fixture h5(path);
        h5.text_dataset("/Group/Note", "hello");
        h5.records("/Group/Table", {{"A", std::vector<std::int32_t>{1}}});
    }
    const PlanFile file = PlanFile::open(path);
    EXPECT_EQ(failure_text([&] { read_array(file, "/Group/Missing"); }),
              "The plan results file " + path + " has no dataset /Group/Missing");
    EXPECT_FALSE(find_dataset_info(file, "/Group/Missing").has_value());
    for (const char* name : {"/Group/Note", "/Group/Table"}) {
        const std::string message = failure_text([&] { read_array(file, name); });
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(name), std::string::npos) << message;
    }
    EXPECT_EQ(find_dataset_info(file, "/Group/Note")->type, ElementType::Text);
    EXPECT_EQ(find_dataset_info(file, "/Group/Table")->type, ElementType::Compound);
}

TEST(RecordFields, AreFoundByNameWhateverTheirPosition)
{
    const std::string path = scratch_path("records.hdf");
    H5Fixture(path).records("/Faces", {{"Station", std::vector<float>{0.5f, 1.5f, 2.5f}},
                                       {"Face Index", std::vector<std::int32_t>{40, 41, 42}},
                                       {"Name", std::vector<std::string>{"up", "down stream", "exactly8"}, 8},
                                       {"BC Line ID", std::vector<std::int32_t>{2, 0, 1}}});
    const PlanFile file = PlanFile::open(path);
    EXPECT_EQ(compound_field_names(file, "/Faces"),
              (std::vector<std::string>{"Station", "Face Index", "Name", "BC Line ID"}));
    EXPECT_EQ(read_integer_field(file, "/Faces", "BC Line ID"), (std::vector<std::int64_t>{2, 0, 1}));
    EXPECT_EQ(read_integer_field(file, "/Faces", "Face Index"), (std::vector<std::int64_t>{40, 41, 42}));
    // A text that fills its field has no terminator and keeps its last byte.
    EXPECT_EQ(read_text_field(file, "/Faces", "Name"), (std::vector<std::string>{"up", "down str", "exactly8"}));
}

TEST(RecordFields, WrongFieldsFailWithTheFieldNamed)
{
    const std::string path = scratch_path("records.hdf");
    {
        H5Fixture h5(path);
        h5.records("/Faces", {{"Station", std::vector<float>{0.5f}}, {"Name", std::vector<std::string>{"a"}, 4}});
        h5.float_array("/Plain", {2});
    }
    const PlanFile file = PlanFile::open(path);
    const std::string missing = failure_text([&] { read_integer_field(file, "/Faces", "Face Index"); });
    EXPECT_NE(missing.find("\"Face Index\""), std::string::npos) << missing;
    EXPECT_NE(missing.find(path), std::string::npos) << missing;
    EXPECT_THROW(read_integer_field(file, "/Faces", "Station"), Error);
    EXPECT_THROW(read_integer_field(file, "/Faces", "Name"), Error);
    EXPECT_THROW(read_text_field(file, "/Faces", "Station"), Error);
    EXPECT_THROW(compound_field_names(file, "/Plain"), Error);
}

}  // namespace
}  // namespace vantrel
