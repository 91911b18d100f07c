/*
 * Tests the plan-file dataset reader against small HDF5 files written just before each read,
 * through the H5Fixture helpers or raw HDF5 calls. The first group checks that numeric arrays keep
 * their shape and values, that the stored element type is reported separately from the type the
 * array is read into, and that compound records are read field by field by name. The second group
 * writes datasets whose headers declare far more data than the file stores, and checks that
 * reading them fails with a message naming the file, the path and the shape. It also checks that
 * small unwritten or very compressed datasets still read.
 */
#include "hecras/dataset_reader.h"

#include <gtest/gtest.h>

#include <hdf5.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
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
    // Every case stores the same six values. The header reports the stored type, while u8 and i16
    // come back as Int32 and u32 as Int64, each wide enough for every value of its stored type.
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
    // The path is unique to this test and stays unchanged for every call in it, so the fixture and
    // PlanFile::open name the same file.
    const std::string path = scratch_path("arrays.hdf");
    {
        // The inner block closes the fixture, and with it the file, before PlanFile::open reads
        // the file.
        H5Fixture h5(path);
        // The values are laid out row-major in a 2×3 shape, so (1,2) holds 5 and (0,1) holds 1;
        // f32be also checks that big-endian data converts.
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
        // The lambda is instantiated for every alternative of AnyArray, so the cast to double lets
        // one check cover every element type.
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
        // Values near the ends of the double range must come back bit for bit; any narrowing
        // through float would lose them.
        h5.array("/precise", H5T_IEEE_F64LE, {3}, {0.1, -2.5e-300, 1e300});
        // 0.1 is narrowed to float on write, so it must equal 0.1f, not 0.1. NaN never compares
        // equal, which is why it is checked with isnan.
        h5.array("/single", H5T_IEEE_F32LE, {2}, {0.1, std::nan("")});
        // Zero rows by four columns gives no values at all; the fixture creates the dataset but
        // skips the write.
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
    // A missing dataset fails with this exact text.
    EXPECT_EQ(failure_text([&] { read_array(file, "/Group/Missing"); }),
              "The plan results file " + path + " has no dataset /Group/Missing");
    // The find_ form reports absence as an empty optional where read_array throws.
    EXPECT_FALSE(find_dataset_info(file, "/Group/Missing").has_value());
    // Text and compound datasets exist but are not numeric, so read_array fails on them too; only
    // the path and name are required in that message.
    for (const char* name : {"/Group/Note", "/Group/Table"}) {
        const std::string message = failure_text([&] { read_array(file, name); });
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(name), std::string::npos) << message;
    }
    // Both are still described, with their own element types.
    EXPECT_EQ(find_dataset_info(file, "/Group/Note")->type, ElementType::Text);
    EXPECT_EQ(find_dataset_info(file, "/Group/Table")->type, ElementType::Compound);
}

TEST(RecordFields, AreFoundByNameWhateverTheirPosition)
{
    const std::string path = scratch_path("records.hdf");
    // The fixture is a temporary, so the file closes at the end of this statement. The packed
    // record is Station at 0, Face Index at 4, an 8-byte Name at 8 and BC Line ID at 16, 20 bytes
    // in all.
    H5Fixture(path).records("/Faces", {{"Station", std::vector<float>{0.5f, 1.5f, 2.5f}},
                                       {"Face Index", std::vector<std::int32_t>{40, 41, 42}},
                                       {"Name", std::vector<std::string>{"up", "down stream", "exactly8"}, 8},
                                       {"BC Line ID", std::vector<std::int32_t>{2, 0, 1}}});
    const PlanFile file = PlanFile::open(path);
    EXPECT_EQ(compound_field_names(file, "/Faces"),
              (std::vector<std::string>{"Station", "Face Index", "Name", "BC Line ID"}));
    // BC Line ID is the last field and Face Index the second, so a read that relied on position
    // would return the wrong column; values widen to int64.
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
        // Name is only 4 bytes wide here.
        h5.records("/Faces", {{"Station", std::vector<float>{0.5f}}, {"Name", std::vector<std::string>{"a"}, 4}});
        h5.float_array("/Plain", {2});
    }
    const PlanFile file = PlanFile::open(path);
    // The missing field is quoted in the message, and the file path appears alongside it.
    const std::string missing = failure_text([&] { read_integer_field(file, "/Faces", "Face Index"); });
    EXPECT_NE(missing.find("\"Face Index\""), std::string::npos) << missing;
    EXPECT_NE(missing.find(path), std::string::npos) << missing;
    // A float field, a text field read as integers and a float field read as text each throw
    // Error, and so does asking for fields of a plain array.
    EXPECT_THROW(read_integer_field(file, "/Faces", "Station"), Error);
    EXPECT_THROW(read_integer_field(file, "/Faces", "Name"), Error);
    EXPECT_THROW(read_text_field(file, "/Faces", "Station"), Error);
    EXPECT_THROW(compound_field_names(file, "/Plain"), Error);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Declared shapes a header can claim without the data behind them.
struct Declared {
    const char* name;
    std::vector<hsize_t> shape;
    // Chunks are 1 in every dimension but the last, which takes up to 1024 elements.
    bool chunked;
    bool compressed;
    // When false, no element is ever written, so the file holds no data for the dataset.
    bool write_one_chunk;  // else nothing is stored
};

// Writes float32 datasets with the given layouts straight through HDF5 into a new file, so their
// headers can declare any shape whatever the data behind them.
void write_declared(const std::string& path, const std::vector<Declared>& sets)
{
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    for (const Declared& d : sets) {
        const hid_t space = H5Screate_simple(static_cast<int>(d.shape.size()), d.shape.data(), nullptr);
        const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
        // For shape {4, 1024} this gives chunk {1, 1024}; for {30, 40} it gives {1, 40}.
        std::vector<hsize_t> chunk(d.shape.size(), 1);
        chunk.back() = std::min<hsize_t>(1024, d.shape.back());
        // Unchunked datasets get late allocation, so space is only reserved once something is
        // written, and nothing ever is.
        if (d.chunked) H5Pset_chunk(create, static_cast<int>(chunk.size()), chunk.data());
        else H5Pset_alloc_time(create, H5D_ALLOC_TIME_LATE);
        // Deflate level 6 applies only to chunked sets; every chunked case here is chunked before
        // compression is set.
        if (d.compressed) H5Pset_deflate(create, 6);
        const hid_t set = H5Dcreate2(file, d.name, H5T_IEEE_F32LE, space, H5P_DEFAULT, create, H5P_DEFAULT);
        // One hyperslab the size of a chunk, at the origin, is written from a 1024-value buffer.
        // That buffer is large enough for the widest chunk, so for {4, 1024} row 0 becomes 1.5
        // everywhere.
        if (d.write_one_chunk) {
            const std::vector<hsize_t> start(d.shape.size(), 0);
            const hid_t memory = H5Screate_simple(static_cast<int>(chunk.size()), chunk.data(), nullptr);
            H5Sselect_hyperslab(space, H5S_SELECT_SET, start.data(), nullptr, chunk.data(), nullptr);
            const std::vector<float> values(1024, 1.5f);
            H5Dwrite(set, H5T_NATIVE_FLOAT, memory, space, H5P_DEFAULT, values.data());
            H5Sclose(memory);
        }
        H5Dclose(set);
        H5Pclose(create);
        H5Sclose(space);
    }
    H5Fclose(file);
}

// Runs body in a child whose address space is capped, so that a size check
// that regressed ends in a failed allocation instead of a machine out of
// memory. Address-sanitized builds reserve far more than any cap allows.
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZED 1
#endif
#endif

void with_capped_memory(const std::function<void()>& body)
{
#if defined(ADDRESS_SANITIZED)
    // Sanitized builds run the body in this process with no cap.
    body();
#else
    // The child reads VmSize in kB from /proc/self/status, shifts it left by 10 to get bytes and
    // adds 512 << 20, that is 512 MiB. For example, 200000 kB in use gives a cap near 717 MB. The
    // child exits 0 only if body recorded no failure, which is what ExitedWithCode(0) checks.
    EXPECT_EXIT(
        {
            rlimit cap{};
            getrlimit(RLIMIT_AS, &cap);
            std::ifstream status("/proc/self/status");
            unsigned long long used_kb = 0;
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0) used_kb = std::stoull(line.substr(7));
            cap.rlim_cur = static_cast<rlim_t>((used_kb << 10) + (512ull << 20));
            setrlimit(RLIMIT_AS, &cap);
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

TEST(DeclaredSize, ShapesTheFileCannotHoldAreRefusedBeforeAllocating)
{
    const std::string path = scratch_path("declared.hdf");
    // Declared sizes: 10^12 floats with a single chunk written; 2·10^10 and 10^10 floats with
    // nothing stored, chunked and contiguous; and 2^32 × 2^32 elements, a count beyond any memory.
    write_declared(path, {
                             {"/few_chunks", {1000000, 1000000}, true, true, true},
                             {"/fill_only", {200000, 100000}, true, false, false},
                             {"/late_contiguous", {100000, 100000}, false, false, false},
                             {"/beyond_any_memory", {1ull << 32, 1ull << 32}, true, true, false},
                         });
    const PlanFile file = PlanFile::open(path);
    for (const char* name : {"/few_chunks", "/fill_only", "/late_contiguous", "/beyond_any_memory"}) {
        SCOPED_TRACE(name);
        // Each read runs under the cap, so an attempt to allocate the declared size fails in the
        // child rather than exhausting the machine.
        with_capped_memory([&] {
            const std::string message = failure_text([&] { read_array(file, name); });
            // rfind from position 0 returning 0 means the message starts with this text.
            EXPECT_EQ(message.rfind("The plan results file " + path + " has a dataset " + name + " of shape ", 0), 0u)
                << message;
            EXPECT_NE(message.find("the file is damaged"), std::string::npos) << message;
        });
    }
}

TEST(DeclaredSize, SmallUnwrittenAndHighlyCompressedDatasetsStillRead)
{
    const std::string path = scratch_path("declared_small.hdf");
    // /unwritten is chunked with nothing written; /one_chunk has only row 0 written.
    write_declared(path, {{"/unwritten", {30, 40}, true, false, false}, {"/one_chunk", {4, 1024}, true, true, true}});
    // Four million equal values deflate a thousandfold and more.
    {
        const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        const hsize_t shape[2] = {1024, 4096};
        const hsize_t chunk[2] = {64, 4096};
        const hid_t space = H5Screate_simple(2, shape, nullptr);
        const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(create, 2, chunk);
        H5Pset_deflate(create, 9);
        const hid_t set = H5Dcreate2(file, "/constant", H5T_IEEE_F32LE, space, H5P_DEFAULT, create, H5P_DEFAULT);
        const std::vector<float> values(1024 * 4096, 0.0f);
        H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        // 4,194,304 zeros take 16 MiB unpacked, so the stored size must stay under about 33 KB, a
        // ratio well past 500.
        EXPECT_LT(H5Dget_storage_size(set), values.size() * sizeof(float) / 500);
        H5Dclose(set);
        H5Pclose(create);
        H5Sclose(space);
        H5Fclose(file);
    }
    const PlanFile file = PlanFile::open(path);
    const auto unwritten = std::get<TypedArray<float>>(read_array(file, "/unwritten"));
    // Unwritten chunks read back as 1200 zeros (30 × 40), the default fill.
    EXPECT_EQ(unwritten.data, std::vector<float>(1200, 0.0f));
    const auto one_chunk = std::get<TypedArray<float>>(read_array(file, "/one_chunk"));
    // Row 0 is the written chunk of 1.5; row 3 was never written and reads as 0.
    EXPECT_EQ(one_chunk.at(0, 1023), 1.5f);
    EXPECT_EQ(one_chunk.at(3, 0), 0.0f);
    const auto constant = std::get<TypedArray<float>>(read_array(file, "/constant"));
    EXPECT_EQ(constant.data.size(), 1024u * 4096u);
}

TEST(DeclaredSize, RecordsDeclaringMoreThanTheFileHoldsAreRefused)
{
    const std::string path = scratch_path("declared_records.hdf");
    {
        const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        // An 8-byte record holding two 32-bit integers.
        const hid_t record = H5Tcreate(H5T_COMPOUND, 8);
        H5Tinsert(record, "BC Line ID", 0, H5T_STD_I32LE);
        H5Tinsert(record, "Face Index", 4, H5T_STD_I32LE);
        // 2^36 records of 8 bytes declare 512 GiB, stored in chunks of 64 of which none is
        // written.
        const hsize_t count = 1ull << 36;
        const hsize_t chunk = 64;
        const hid_t space = H5Screate_simple(1, &count, nullptr);
        const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(create, 1, &chunk);
        const hid_t set = H5Dcreate2(file, "/External Faces", record, space, H5P_DEFAULT, create, H5P_DEFAULT);
        H5Dclose(set);
        H5Pclose(create);
        H5Sclose(space);
        H5Tclose(record);
        H5Fclose(file);
    }
    const PlanFile file = PlanFile::open(path);
    with_capped_memory([&] {
        // Reading a single field must still be refused, because of the declared record count.
        const std::string message = failure_text([&] { read_integer_field(file, "/External Faces", "Face Index"); });
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("/External Faces"), std::string::npos) << message;
        EXPECT_NE(message.find("the file is damaged"), std::string::npos) << message;
    });
}

}  // namespace
}  // namespace vantrel
