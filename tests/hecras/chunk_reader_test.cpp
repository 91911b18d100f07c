/*
 * Checks the chunk reader and the row-block reader against a plain H5Dread of the same dataset,
 * byte for byte. Each test writes HDF5 files through H5Fixture in many storage layouts. The chunk
 * reader either returns Read with identical bytes or NotHandled, and read_array must agree in both
 * cases. Damage is made by flipping bytes of one stored chunk on disk after the file is written.
 * The tests expect Damaged rather than a fallback, and errors naming the dataset and the file.
 * RowBlockReader is read in blocks, both directly and pipelined through start and finish on an
 * InflatePool, and the joined blocks must equal the whole read.
 */
#include "hecras/chunk_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hecras/dataset_reader.h"
#include "hecras/row_blocks.h"
#include "hecras/hdf5_handles.h"
#include "support/error.h"
#include "tests/failure_text.h"
#include "tests/hecras/h5_fixture.h"

namespace vantrel {
namespace {

using fixtures::failure_text;
using fixtures::H5Fixture;
using fixtures::scratch_path;
using fixtures::Storage;

// Values that compress but not to nothing, with a NaN and signed zero among them.
std::vector<double> varied_values(std::size_t count)
{
    // A linear congruential generator with a fixed seed, so every call with the same count yields
    // the same values, and two datasets of the same shape hold identical data.
    std::vector<double> values(count);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        // Unsigned 32-bit wraparound supplies the modulus 2^32.
        state = state * 1664525u + 1013904223u;
        // The top 12 bits of the state (0 to 4095), scaled by 1e-3, add 0 to about 4.095 on top of
        // a ramp that repeats every 97 elements in steps of 0.25.
        values[i] = static_cast<double>(i % 97) * 0.25 + static_cast<double>(state >> 20) * 1e-3;
    }
    // Only arrays of four or more values get the NaN and the signed zero.
    if (count > 3) {
        // NaN never equals itself and -0.0 equals 0.0, so the tests compare raw bytes rather than
        // values.
        values[1] = std::nan("");
        values[2] = -0.0;
    }
    return values;
}

// Product of the dimensions, for example {9, 41} gives 369; an empty shape gives 1.
std::size_t element_count(const std::vector<hsize_t>& shape)
{
    std::size_t n = 1;
    for (hsize_t d : shape) n *= d;
    return n;
}

// The bytes H5Dread yields, and the bytes the chunk reader yields.
std::vector<unsigned char> plain_read(hid_t dataset, hid_t memory_type, std::size_t bytes)
{
    // The 0xA5 fill differs from the 0x5A fill used for the chunk reader's output, so a byte
    // neither read writes can never match by chance.
    std::vector<unsigned char> out(bytes, 0xA5);
    // H5S_ALL for both spaces reads the whole dataset, converted to memory_type.
    EXPECT_GE(H5Dread(dataset, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()), 0);
    return out;
}

std::size_t dataset_bytes(hid_t dataset, hid_t memory_type)
{
    hdf5::Dataspace space(H5Dget_space(dataset));
    // Sized by the memory type, not the file type: the narrow_integers case stores 280 16-bit
    // values but needs 280 * 4 bytes as INT32.
    return static_cast<std::size_t>(H5Sget_simple_extent_npoints(space.id())) * H5Tget_size(memory_type);
}

TEST(ChunkReader, MatchesThePlainReadByteForByteOrLeavesTheDatasetToIt)
{
    struct Case {
        const char* name;
        hid_t file_type;
        hid_t memory_type;
        std::vector<hsize_t> shape;
        Storage storage;
        ChunkReadResult expected;
    };
    // Builds a chunked Storage; deflate level -1 is how the cases below ask for an uncompressed
    // dataset.
    const auto chunked = [](std::vector<hsize_t> chunk, int level, bool shuffle = false) {
        Storage s;
        s.growing_rows = true;
        s.chunk = std::move(chunk);
        s.deflate_level = level;
        s.shuffle = shuffle;
        return s;
    };
    // Variants the chunk reader must decline: a Fletcher-32 checksum, chunks past row 3 never
    // written, and rows that cannot grow.
    Storage fletcher = chunked({2, 40}, 1);
    fletcher.fletcher32 = true;
    Storage half_written = chunked({2, 40}, 1);
    half_written.written_rows = 3;
    Storage fixed_rows = chunked({4, 40}, 1);
    fixed_rows.growing_rows = false;
    // The first eight cases must come back Read; the rest must come back NotHandled, leaving the
    // dataset to the plain read.
    const Case cases[] = {
        {"whole_rows_steps_not_multiple", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {7, 40}, chunked({1, 40}, 1),
         ChunkReadResult::Read},
        {"several_rows_partial_last", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {10, 40}, fixed_rows, ChunkReadResult::Read},
        {"row_and_column_edges", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {9, 41}, chunked({4, 16}, 6),
         ChunkReadResult::Read},
        {"shuffled", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {10, 40}, chunked({3, 40}, 1, true), ChunkReadResult::Read},
        {"shuffled_column_edges_f64", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {5, 13}, chunked({2, 5}, 9, true),
         ChunkReadResult::Read},
        {"one_dimension", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {101}, chunked({20}, 1), ChunkReadResult::Read},
        {"int32", H5T_STD_I32LE, H5T_NATIVE_INT32, {6, 11}, chunked({4, 11}, 1), ChunkReadResult::Read},
        {"chunk_larger_than_dataset", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {3, 7}, chunked({8, 7}, 1),
         ChunkReadResult::Read},
        {"unchunked", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {7, 40}, Storage{}, ChunkReadResult::NotHandled},
        {"chunked_uncompressed", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {7, 40}, chunked({2, 40}, -1),
         ChunkReadResult::NotHandled},
        {"shuffled_uncompressed", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {7, 40}, chunked({2, 40}, -1, true),
         ChunkReadResult::NotHandled},
        {"checksummed", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {7, 40}, fletcher, ChunkReadResult::NotHandled},
        {"big_endian", H5T_IEEE_F32BE, H5T_NATIVE_FLOAT, {7, 40}, chunked({2, 40}, 1), ChunkReadResult::NotHandled},
        {"narrow_integers", H5T_STD_I16LE, H5T_NATIVE_INT32, {7, 40}, chunked({2, 40}, 1),
         ChunkReadResult::NotHandled},
        {"three_dimensions", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {3, 4, 5}, chunked({1, 4, 5}, 1),
         ChunkReadResult::NotHandled},
        {"unstored_chunks", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {7, 40}, half_written, ChunkReadResult::NotHandled},
    };
    const std::string path = scratch_path("stored.hdf");
    {
        // The fixture's scope closes the file before PlanFile reopens it for reading.
        H5Fixture h5(path);
        for (const Case& c : cases)
            h5.stored_array(std::string("/") + c.name, c.file_type, c.shape, varied_values(element_count(c.shape)),
                            c.storage);
    }
    const PlanFile file = PlanFile::open(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hdf5::Dataset dataset = file.open_dataset(std::string("/") + c.name);
        const std::size_t bytes = dataset_bytes(dataset.id(), c.memory_type);
        const std::vector<unsigned char> expected = plain_read(dataset.id(), c.memory_type, bytes);
        // Thread counts include more threads than chunks, for example chunk_larger_than_dataset
        // has a single chunk.
        for (std::size_t threads : {1u, 2u, 5u}) {
            SCOPED_TRACE(threads);
            // Filled with 0x5A so any byte the reader leaves unwritten shows up as a mismatch.
            std::vector<unsigned char> out(bytes, 0x5A);
            EXPECT_EQ(read_deflated_chunks(dataset.id(), c.memory_type, out.data(), threads), c.expected);
            // On NotHandled the buffer's contents are not checked.
            if (c.expected == ChunkReadResult::Read) {
                EXPECT_TRUE(out == expected);
            }
        }
        // The whole read agrees whichever way it went.
        std::visit(
            [&](const auto& array) {
                ASSERT_EQ(array.data.size() * sizeof(array.data[0]), bytes);
                EXPECT_EQ(std::memcmp(array.data.data(), expected.data(), bytes), 0);
            },
            read_array(file, std::string("/") + c.name));
    }
}

// Flips bytes in the middle of one stored chunk of the dataset.
void damage_chunk(const std::string& path, const std::string& dataset_path, const std::vector<hsize_t>& offset)
{
    // Finds where the chunk at the given coordinate, for example {6, 0}, lies in the file, then
    // rewrites its bytes directly.
    haddr_t address = HADDR_UNDEF;
    hsize_t size = 0;
    {
        // The scope closes the HDF5 file before its bytes are rewritten through the fstream.
        const PlanFile file = PlanFile::open(path);
        const hdf5::Dataset dataset = file.open_dataset(dataset_path);
        unsigned mask = 0;
        ASSERT_GE(H5Dget_chunk_info_by_coord(dataset.id(), offset.data(), &mask, &address, &size), 0);
        ASSERT_NE(address, HADDR_UNDEF);
        // More than 16 bytes, so the four flipped bytes in the middle lie inside the chunk.
        ASSERT_GT(size, 16u);
    }
    std::fstream stream(path, std::ios::in | std::ios::out | std::ios::binary);
    // XOR with 0x5C corrupts four bytes of the compressed stream in place, which the reads below
    // must report.
    for (hsize_t i = size / 2; i < size / 2 + 4; ++i) {
        // The get and put positions are set separately before each read and each write.
        stream.seekg(static_cast<std::streamoff>(address + i));
        const char byte = static_cast<char>(stream.get() ^ 0x5C);
        stream.seekp(static_cast<std::streamoff>(address + i));
        stream.put(byte);
    }
}

TEST(ChunkReader, ADamagedChunkFailsTheReadNamingTheDataset)
{
    // With 12 rows in chunks of 3 rows there are four chunks; {6, 0} holds rows 6 to 8 and {9, 0}
    // holds rows 9 to 11.
    const std::vector<hsize_t> shape{12, 300};
    const std::string path = scratch_path("damaged.hdf");
    {
        H5Fixture h5(path);
        h5.group("/Results");
        Storage plain;
        plain.chunk = {3, 300};
        plain.deflate_level = 1;
        Storage shuffled = plain;
        shuffled.shuffle = true;
        h5.stored_array("/Results/Face Flow", H5T_IEEE_F32LE, shape, varied_values(element_count(shape)), plain);
        h5.stored_array("/Results/Shuffled", H5T_IEEE_F32LE, shape, varied_values(element_count(shape)), shuffled);
    }
    damage_chunk(path, "/Results/Face Flow", {6, 0});
    damage_chunk(path, "/Results/Shuffled", {9, 0});

    const PlanFile file = PlanFile::open(path);
    for (const char* name : {"/Results/Face Flow", "/Results/Shuffled"}) {
        SCOPED_TRACE(name);
        const hdf5::Dataset dataset = file.open_dataset(name);
        for (std::size_t threads : {1u, 2u}) {
            std::vector<float> out(element_count(shape));
            // Damaged rather than NotHandled with any thread count, so the caller does not retry
            // through H5Dread.
            EXPECT_EQ(read_deflated_chunks(dataset.id(), H5T_NATIVE_FLOAT, out.data(), threads),
                      ChunkReadResult::Damaged);
        }
        // The failure raised by read_array must name both the dataset path and the file.
        const std::string message = failure_text([&] { read_array(file, name); });
        EXPECT_NE(message.find(name), std::string::npos) << message;
        EXPECT_NE(message.find("damaged.hdf"), std::string::npos) << message;
    }
}

// Every whole-number and real dataset of HEC-RAS's own files reads as H5Dread reads it.
TEST(ChunkReader, RealPlansReadAsThePlainRead)
{
    for (const char* name : {"backwater_curve.p01.hdf", "Muncie.g05.hdf", "BaldEagleDamBrk.p18.hdf"}) {
        SCOPED_TRACE(name);
        const PlanFile file = PlanFile::open(fixtures::test_data_file(name));
        // A second raw handle, used only to walk every object with H5Ovisit.
        hdf5::File raw(H5Fopen(fixtures::test_data_file(name).c_str(), H5F_ACC_RDONLY, H5P_DEFAULT));
        ASSERT_TRUE(raw.valid());
        std::vector<std::string> paths;
        H5Ovisit(
            raw.id(), H5_INDEX_NAME, H5_ITER_NATIVE,
            [](hid_t, const char* path, const H5O_info_t* info, void* data) -> herr_t {
                if (info->type == H5O_TYPE_DATASET) static_cast<std::vector<std::string>*>(data)->push_back(path);
                return 0;
            },
            &paths);
        std::size_t parallel = 0;
        for (const std::string& path : paths) {
            const hdf5::Dataset dataset(H5Dopen2(raw.id(), path.c_str(), H5P_DEFAULT));
            hdf5::Datatype type(H5Dget_type(dataset.id()));
            hid_t memory_type = -1;
            // Only datasets equal to native float, double or int32 are compared; all others are
            // skipped.
            if (H5Tequal(type.id(), H5T_NATIVE_FLOAT) > 0) memory_type = H5T_NATIVE_FLOAT;
            else if (H5Tequal(type.id(), H5T_NATIVE_DOUBLE) > 0) memory_type = H5T_NATIVE_DOUBLE;
            else if (H5Tequal(type.id(), H5T_NATIVE_INT32) > 0) memory_type = H5T_NATIVE_INT32;
            if (memory_type < 0) continue;
            SCOPED_TRACE(path);
            const std::size_t bytes = dataset_bytes(dataset.id(), memory_type);
            // Empty datasets have no bytes to compare.
            if (bytes == 0) continue;
            const std::vector<unsigned char> expected = plain_read(dataset.id(), memory_type, bytes);
            std::vector<unsigned char> out(bytes, 0x5A);
            const ChunkReadResult result = read_deflated_chunks(dataset.id(), memory_type, out.data(), 2);
            // No dataset of a real file may look damaged, whether or not the chunk path takes it.
            EXPECT_NE(result, ChunkReadResult::Damaged);
            if (result == ChunkReadResult::Read) {
                ++parallel;
                EXPECT_TRUE(out == expected);
            }
        }
        // HEC-RAS deflates its results and much of its geometry.
        if (std::string(name) != "BaldEagleDamBrk.p18.hdf") {
            EXPECT_GT(parallel, 0u);
        }
    }
}

// The bytes of an array as read.
std::vector<unsigned char> bytes_of(const AnyArray& array)
{
    return std::visit(
        [](const auto& a) {
            // Reinterprets any element type as bytes so arrays of different types compare alike.
            const auto* first = reinterpret_cast<const unsigned char*>(a.data.data());
            return std::vector<unsigned char>(first, first + a.data.size() * sizeof(a.data[0]));
        },
        array);
}

TEST(RowBlocks, BlocksOfAnySizeJoinToTheWholeReadOnEveryStorage)
{
    struct Case {
        const char* name;
        hid_t file_type;
        std::vector<hsize_t> shape;
        Storage storage;
        // 0 where the reader is expected to leave the reading to HDF5; otherwise the first
        // dimension of the chunk.
        std::size_t chunk_rows;  // as the reader reads them; 0: left to HDF5
    };
    const auto chunked = [](std::vector<hsize_t> chunk, int level, bool shuffle = false) {
        Storage s;
        s.growing_rows = true;
        s.chunk = std::move(chunk);
        s.deflate_level = level;
        s.shuffle = shuffle;
        return s;
    };
    Storage half_written = chunked({2, 40}, 1);
    half_written.written_rows = 5;
    const Case cases[] = {
        {"one_row_chunks", H5T_IEEE_F32LE, {11, 40}, chunked({1, 40}, 1), 1},
        {"four_row_chunks", H5T_IEEE_F32LE, {11, 40}, chunked({4, 40}, 1), 4},
        {"shuffled", H5T_IEEE_F32LE, {10, 40}, chunked({3, 40}, 1, true), 3},
        {"column_edges_f64", H5T_IEEE_F64LE, {9, 41}, chunked({4, 16}, 6, true), 4},
        {"int32", H5T_STD_I32LE, {6, 11}, chunked({4, 11}, 1), 4},
        {"unchunked", H5T_IEEE_F32LE, {7, 40}, Storage{}, 0},
        {"uncompressed", H5T_IEEE_F32LE, {7, 40}, chunked({2, 40}, -1), 0},
        {"big_endian", H5T_IEEE_F32BE, {7, 40}, chunked({2, 40}, 1), 0},
        {"unstored_chunks", H5T_IEEE_F32LE, {9, 40}, half_written, 0},
        {"one_dimension", H5T_IEEE_F32LE, {23}, chunked({5}, 1), 0},
    };
    const std::string path = scratch_path("blocks.hdf");
    {
        H5Fixture h5(path);
        for (const Case& c : cases)
            h5.stored_array(std::string("/") + c.name, c.file_type, c.shape, varied_values(element_count(c.shape)),
                            c.storage);
    }
    const PlanFile file = PlanFile::open(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("/") + c.name;
        const std::vector<unsigned char> whole = bytes_of(read_array(file, name));
        const RowBlockReader reader(file, name);
        EXPECT_EQ(reader.rows(), c.shape[0]);
        EXPECT_EQ(reader.chunk_rows(), c.chunk_rows);
        // Block sizes from 1 row up to 64, which exceeds every case's row count and so reads
        // everything as one block.
        for (std::size_t block : {1u, 2u, 3u, 5u, 64u}) {
            SCOPED_TRACE(block);
            std::vector<unsigned char> joined;
            for (std::size_t first = 0; first < reader.rows(); first += block) {
                // The last block is shorter: for 11 rows and blocks of 5 the counts are 5, 5 and
                // 1.
                const std::size_t count = std::min(block, reader.rows() - first);
                const AnyArray rows = reader.read(first, count);
                EXPECT_EQ(shape_of(rows).at(0), count);
                const std::vector<unsigned char> b = bytes_of(rows);
                joined.insert(joined.end(), b.begin(), b.end());
            }
            EXPECT_TRUE(joined == whole);

            // The same blocks on one pool, each started before the one before
            // it is finished and read into the memory of an earlier block.
            InflatePool pool(2);
            std::vector<unsigned char> pipelined;
            std::optional<RowBlockReader::Pending> previous;
            // The array of the last finished block, handed to the next start as memory to read
            // into.
            AnyArray spare;
            const auto finish_previous = [&] {
                AnyArray rows = reader.finish(std::move(*previous));
                const std::vector<unsigned char> b = bytes_of(rows);
                pipelined.insert(pipelined.end(), b.begin(), b.end());
                spare = std::move(rows);
            };
            for (std::size_t first = 0; first < reader.rows(); first += block) {
                // The current block is started before the previous one is finished, so two blocks
                // are in flight at once.
                RowBlockReader::Pending current =
                    reader.start(first, std::min(block, reader.rows() - first), std::move(spare), pool);
                // The moved-from spare is reset to an empty array before it is reused.
                spare = AnyArray{};
                if (previous) finish_previous();
                previous = std::move(current);
            }
            // Finishes the final block, which the loop left pending.
            finish_previous();
            EXPECT_TRUE(pipelined == whole);
        }
        // A zero-row block at the end reads as empty; one that runs a row past the end must fail.
        EXPECT_TRUE(bytes_of(reader.read(reader.rows(), 0)).empty());
        EXPECT_NE(failure_text([&] { reader.read(reader.rows() - 1, 2); }), "no failure");
    }
}

TEST(RowBlocks, ADamagedChunkFailsOnlyTheBlocksThatHoldIt)
{
    const std::vector<hsize_t> shape{12, 300};
    const std::string path = scratch_path("damaged_blocks.hdf");
    Storage storage;
    storage.chunk = {3, 300};
    storage.deflate_level = 1;
    {
        H5Fixture h5(path);
        h5.group("/Results");
        h5.stored_array("/Results/Face Flow", H5T_IEEE_F32LE, shape, varied_values(element_count(shape)), storage);
    }
    // Reference bytes are read before the chunk is damaged.
    const std::vector<unsigned char> whole = bytes_of(read_array(PlanFile::open(path), "/Results/Face Flow"));
    damage_chunk(path, "/Results/Face Flow", {6, 0});  // rows 6 to 8

    const PlanFile file = PlanFile::open(path);
    const RowBlockReader reader(file, "/Results/Face Flow");
    const std::size_t row_bytes = 300 * sizeof(float);
    // These blocks avoid rows 6 to 8 and must match the undamaged bytes at their own offset.
    for (const auto& [first, count] : {std::pair<std::size_t, std::size_t>{0, 6}, {9, 3}, {3, 3}}) {
        const std::vector<unsigned char> b = bytes_of(reader.read(first, count));
        EXPECT_TRUE(std::equal(b.begin(), b.end(), whole.begin() + static_cast<std::ptrdiff_t>(first * row_bytes)))
            << first;
    }
    // Each of these blocks touches at least one of rows 6 to 8.
    for (const auto& [first, count] : {std::pair<std::size_t, std::size_t>{5, 2}, {8, 1}, {0, 12}}) {
        const std::string message = failure_text([&] { reader.read(first, count); });
        EXPECT_NE(message.find("/Results/Face Flow"), std::string::npos) << message;
        EXPECT_NE(message.find("damaged_blocks.hdf"), std::string::npos) << message;
    }

    // Started together on one pool, good and damaged rows keep to themselves.
    struct Rows {
        std::size_t first, count;
        bool damaged;
    };
    // Good and damaged blocks are interleaved, and all are started before any is finished.
    const Rows started[] = {{0, 6, false}, {5, 2, true}, {9, 3, false}, {8, 1, true}, {3, 3, false}};
    InflatePool pool(2);
    std::vector<RowBlockReader::Pending> pending;
    for (const Rows& r : started) pending.push_back(reader.start(r.first, r.count, AnyArray{}, pool));
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const Rows& r = started[i];
        if (r.damaged) {
            // Finishing a damaged block throws an error naming the dataset; the good blocks before
            // and after it still finish intact.
            const std::string message = failure_text([&] { reader.finish(std::move(pending[i])); });
            EXPECT_NE(message.find("/Results/Face Flow"), std::string::npos) << message;
        } else {
            const std::vector<unsigned char> b = bytes_of(reader.finish(std::move(pending[i])));
            EXPECT_EQ(b.size(), r.count * row_bytes);
            EXPECT_TRUE(std::equal(b.begin(), b.end(), whole.begin() + static_cast<std::ptrdiff_t>(r.first * row_bytes)))
                << r.first;
        }
    }
}

// HDF5 keeps its printing of failures per thread: a damaged chunk read on a
// thread other than the one that opened the plan, as a run's read-ahead and
// a window's worker do, is told by the Error alone, with nothing on stderr.
TEST(RowBlocks, ADamagedChunkReadOnAnotherThreadPrintsNothing)
{
    const std::vector<hsize_t> shape{12, 300};
    const std::string path = scratch_path("damaged_quiet.hdf");
    Storage storage;
    storage.chunk = {3, 300};
    storage.deflate_level = 1;
    {
        H5Fixture h5(path);
        h5.group("/Results");
        h5.stored_array("/Results/Face Flow", H5T_IEEE_F32LE, shape, varied_values(element_count(shape)), storage);
    }
    damage_chunk(path, "/Results/Face Flow", {6, 0});

    const PlanFile file = PlanFile::open(path);
    const RowBlockReader reader(file, "/Results/Face Flow");
    // Four ways of reaching the damaged chunk, each run on a fresh thread.
    const struct {
        const char* name;
        std::function<void()> read;
    } cases[] = {
        {"a block", [&] { reader.read(6, 3); }},
        {"a block on a pool",
         [&] {
             InflatePool pool(2);
             reader.finish(reader.start(6, 3, AnyArray{}, pool));
         }},
        {"the whole dataset", [&] { read_array(file, "/Results/Face Flow"); }},
        {"a reader made on the thread", [&] { RowBlockReader(file, "/Results/Face Flow").read(0, 12); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        ::testing::internal::CaptureStderr();
        // The thread is joined before stderr is collected and the message is checked.
        std::thread([&] { message = failure_text(c.read); }).join();
        // No HDF5 error stack may be printed from the worker thread.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(message.find("/Results/Face Flow"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace vantrel

#include <sys/resource.h>

#include <cstdlib>
#include <new>

namespace vantrel {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Marks a build with AddressSanitizer, detected from either GCC's or Clang's macro.
#define CHUNK_TEST_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHUNK_TEST_ADDRESS_SANITIZED 1
#endif
#endif

// Memory running out in the inflating threads is the caller's to handle, not
// a damaged chunk: the read must not fall back to H5Dread, which would ask
// for the same memory again and report the dataset as unreadable.
TEST(ChunkReader, MemoryRunningOutInAWorkerReachesTheCaller)
{
#if defined(CHUNK_TEST_ADDRESS_SANITIZED)
    GTEST_SKIP() << "an address-sanitized process cannot run under a capped address space";
#else
    const std::string path = scratch_path("worker_memory.hdf");
    // Two rows of 8 Mi floats in chunks of half a row: each inflating thread
    // needs a 16 MiB buffer of its own.
    const hsize_t shape[2] = {2, 8u << 20};
    const hsize_t chunk[2] = {1, 4u << 20};
    {
        // Written with raw HDF5 calls: one deflated dataset of zeros, closed before the child
        // process reads it.
        const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        const hid_t space = H5Screate_simple(2, shape, nullptr);
        const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(create, 2, chunk);
        H5Pset_deflate(create, 1);
        const hid_t set = H5Dcreate2(file, "/zeros", H5T_NATIVE_FLOAT, space, H5P_DEFAULT, create, H5P_DEFAULT);
        const std::vector<float> zeros(shape[0] * shape[1], 0.0f);
        H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, zeros.data());
        H5Dclose(set);
        H5Pclose(create);
        H5Sclose(space);
        H5Fclose(file);
    }
    // EXPECT_EXIT runs the block in a child process, so the capped address space never limits the
    // rest of the test run.
    EXPECT_EXIT(
        {
            const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
            const hid_t set = H5Dopen2(file, "/zeros", H5P_DEFAULT);
            std::vector<float> out(shape[0] * shape[1], 1.0f);
            std::ifstream status("/proc/self/status");
            unsigned long long used_kb = 0;
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0) used_kb = std::stoull(line.substr(7));
            // Room for the threads' stacks, not for their buffers.
            rlimit cap{};
            getrlimit(RLIMIT_AS, &cap);
            cap.rlim_cur = static_cast<rlim_t>((used_kb << 10) + (20ull << 20));
            setrlimit(RLIMIT_AS, &cap);
            try {
                // The cap is the current size plus 20 MiB, taken after the 64 MiB output buffer is
                // allocated; two inflating threads each needing 16 MiB, 32 MiB together, exceed
                // it, so an allocation must fail.
                read_deflated_chunks(set, H5T_NATIVE_FLOAT, out.data(), 2);
            } catch (const std::bad_alloc&) {
                // Only a bad_alloc reaching this caller exits with 0; a read that returns normally
                // exits with 1, and _Exit skips destructors and atexit handlers.
                std::_Exit(0);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace vantrel
