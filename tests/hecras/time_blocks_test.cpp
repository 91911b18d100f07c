// The run's one pass over the plan's time series in blocks of steps: neither
// the block size nor the way the plan stores its series changes a byte of any
// product or a line of the console, and a damaged series ends the run naming it.
#include <gtest/gtest.h>

#include <hdf5.h>

#include <filesystem>
#include <fstream>
#include <map>
// GCC 12 takes std::regex's own automaton state for maybe uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <sstream>
#include <thread>

#include "tests/captured_console.h"
#include "tests/convert/sample_run_fixtures.h"
#include "convert/run_driver.h"
#include "hecras/face_flows.h"
#include "hecras/stage_storage.h"
#include "hecras/time_blocks.h"
#include "filter/face_flow_filter.h"
#include "geometry/shapefile.h"
#include "hecras/dataset_reader.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"
#include "sample/sample_project.h"
#include "support/console.h"
#include "support/progress.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fixtures::CapturedConsole;

// Prefixes each sample name with "blocks_" and passes the options on, so each test here gets its
// own sample folder under a distinct name.
fs::path fresh_sample(const std::string& name, const SampleOptions& options = {})
{
    return fixtures::fresh_sample_project("blocks_" + name, options);
}
using fixtures::sample_snapshot;

// Reads the whole file in binary mode, so products are compared byte for byte with no newline
// translation.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file the run wrote, by its path in the output folder; the run log
// without its clock lines.
std::map<std::string, std::string> products(const fs::path& out)
{
    // Keys are paths relative to the output folder, so runs can be compared file by file; the
    // sorted map makes the comparison independent of directory order.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        std::string text = read_text(entry.path());
        // Only the run log is filtered: a line is dropped when it starts with either clock prefix
        // (rfind at position 0 is a prefix test), and every kept line ends in "\n".
        if (entry.path().filename() == "Vantrel Log.txt") {
            std::stringstream in(text), kept;
            for (std::string line; std::getline(in, line);)
                if (line.rfind("Date and time :", 0) != 0 && line.rfind("Vantrel runtime:", 0) != 0) kept << line << "\n";
            text = kept.str();
        }
        // Nested folders are included through the recursive iterator, with the key keeping the
        // subfolder, e.g. "sub/file.csv".
        files[fs::relative(entry.path(), out).string()] = std::move(text);
    }
    return files;
}

// A run whose console is the same on every machine.
RunOptions options_with(std::optional<std::size_t> block_rows)
{
    RunOptions options;
    // A fixed 16 GiB (16 << 30 bytes) stands in the memory figure the run would otherwise take
    // from the machine, so choices and console lines that depend on it match everywhere.
    options.flow.available_memory = std::uint64_t(16) << 30;
    // An empty value leaves the block size to the run's own default; a number fixes the steps per
    // block.
    options.block_rows = block_rows;
    return options;
}

// Console lines with their durations masked: "completed in 0.01s" -> "completed in #s".
std::vector<std::string> without_durations(std::vector<std::string> lines)
{
    // Only decimal figures directly followed by "s" at a word end are masked, e.g. "12.345s"
    // becomes "#s"; a whole number such as "5s" stays as it is.
    static const std::regex duration("[0-9]+\\.[0-9]+s\\b");
    for (std::string& line : lines) line = std::regex_replace(line, duration, "#s");
    return lines;
}

// The products of one run, keyed as in products(), and its console lines with durations masked.
struct RunRecord {
    std::map<std::string, std::string> files;
    std::vector<std::string> console;
};

// The output folder is emptied first, so the products read back come only from this run; the
// console is captured for the whole call.
RunRecord run(const RunSnapshot& s, FaceHolders& holders, std::optional<std::size_t> block_rows)
{
    fs::remove_all(*s.settings.output_folder);
    fs::create_directories(*s.settings.output_folder);
    CapturedConsole console;
    // A run that does not complete fails the test with the captured console as the message, but
    // its products are still returned.
    EXPECT_EQ(run_conversion(s, holders, options_with(block_rows)), RunOutcome::Complete) << console.text();
    return {products(*s.settings.output_folder), without_durations(console.lines())};
}

// How the four time series are stored when a test writes them again.
struct SeriesStorage {
    // Used only as the label for SCOPED_TRACE.
    std::string name;
    // Also sets the chunk height: each chunk spans this many steps and every column, so a chunk
    // always holds whole rows.
    hsize_t chunk_rows = 0;  // 0: one contiguous block
    // Applied only to chunked storage, since HDF5 filters need a chunked layout.
    int deflate_level = -1;  // -1: not compressed
    bool shuffle = false;
};

// Writes "Water Surface", "Cell Volume", "Face Flow" and "Face Velocity"
// again with the same values in another storage.
void store_series(const fs::path& plan_path, const SeriesStorage& storage)
{
    std::vector<std::string> paths;
    {
        // The plan is read in its own scope, so its object is gone before the same file is opened
        // for writing below.
        const PlanResults plan = read_plan_results(plan_path.string());
        paths = {output_path(plan, kWaterSurface), output_path(plan, kCellVolume), face_flow_path(plan),
                 output_path(plan, kFaceVelocity)};
    }
    const hid_t file = H5Fopen(plan_path.string().c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    for (const std::string& path : paths) {
        // A series the plan lacks is skipped, e.g. "Cell Volume" after the stage-storage test has
        // deleted it.
        if (H5Lexists(file, path.c_str(), H5P_DEFAULT) <= 0) continue;
        const hid_t old = H5Dopen2(file, path.c_str(), H5P_DEFAULT);
        ASSERT_GE(old, 0) << path;
        const hid_t old_space = H5Dget_space(old);
        hsize_t dims[2] = {0, 0};
        // Every series is expected to be two-dimensional, steps by columns.
        ASSERT_EQ(H5Sget_simple_extent_ndims(old_space), 2);
        H5Sget_simple_extent_dims(old_space, dims, nullptr);
        std::vector<float> values(dims[0] * dims[1]);
        // Values are read as native floats, whatever the stored type, and written back unchanged
        // below.
        ASSERT_GE(H5Dread(old, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
        H5Sclose(old_space);
        H5Dclose(old);
        // The old dataset is unlinked first so the new one can take the same path.
        ASSERT_GE(H5Ldelete(file, path.c_str(), H5P_DEFAULT), 0);

        // Only the step dimension is unlimited; HDF5 allows unlimited dimensions only with chunked
        // storage.
        const hsize_t unlimited[2] = {H5S_UNLIMITED, dims[1]};
        // With a null maximum the extent is fixed at the current size, which suits the contiguous
        // layout.
        const hid_t space = H5Screate_simple(2, dims, storage.chunk_rows ? unlimited : nullptr);
        const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
        if (storage.chunk_rows) {
            const hsize_t chunk[2] = {storage.chunk_rows, dims[1]};
            H5Pset_chunk(create, 2, chunk);
            // Shuffle is added before deflate, so the pipeline shuffles the bytes and then
            // compresses them.
            if (storage.shuffle) H5Pset_shuffle(create);
            if (storage.deflate_level >= 0) H5Pset_deflate(create, static_cast<unsigned>(storage.deflate_level));
        }
        // Written as little-endian 32-bit floats, with the creation list choosing contiguous or
        // chunked and filtered storage.
        const hid_t set = H5Dcreate2(file, path.c_str(), H5T_IEEE_F32LE, space, H5P_DEFAULT, create, H5P_DEFAULT);
        ASSERT_GE(set, 0) << path;
        ASSERT_GE(H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
        H5Dclose(set);
        H5Pclose(create);
        H5Sclose(space);
    }
    H5Fclose(file);
}

TEST(TimeBlocks, NoBlockSizeNorStorageOfTheSeriesChangesAByte)
{
    // 25 steps: no block below splits them evenly.
    const fs::path dir = fresh_sample("storage");
    FaceHolders holders;
    // The reference is the run with default blocks on the plan's storage as the sample wrote it.
    const RunRecord reference = run(sample_snapshot(dir), holders, std::nullopt);
    ASSERT_GT(reference.files.size(), 10u);
    ASSERT_TRUE(reference.files.count("SegmentVolume.csv"));

    // Each entry is name, chunk rows, deflate level, shuffle; each store_series rewrites the
    // result of the previous one, with the values always the same.
    const std::vector<SeriesStorage> storages = {
        {"one deflated row per chunk", 1, 1},
        {"chunks of four rows", 4, 1},
        {"shuffled chunks of three rows", 3, 6, true},
        {"one contiguous block", 0},
        {"chunked, not compressed", 2, -1},
        {"whole series in one chunk", 25, 1},
    };
    for (const SeriesStorage& storage : storages) {
        SCOPED_TRACE(storage.name);
        store_series(dir / kSamplePlanFile, storage);
        const RunSnapshot s = sample_snapshot(dir);
        // Default blocks and blocks of 1, 2 and 3 steps, none of which divides 25, so the last
        // block is always a short one.
        for (const std::optional<std::size_t> block : {std::optional<std::size_t>{}, std::optional<std::size_t>{1},
                                                       std::optional<std::size_t>{2}, std::optional<std::size_t>{3}}) {
            SCOPED_TRACE(block ? std::to_string(*block) + " steps per block" : "default blocks");
            const RunRecord r = run(s, holders, block);
            // Compared line by line after masking, so a mismatch names the first line that
            // differs.
            ASSERT_EQ(r.console.size(), reference.console.size());
            for (std::size_t i = 0; i < r.console.size(); ++i) EXPECT_EQ(r.console[i], reference.console[i]);
            // Equal counts plus every reference name found below mean both runs wrote the same set
            // of files; at() fails the test if a name is missing.
            ASSERT_EQ(r.files.size(), reference.files.size());
            for (const auto& [name, text] : reference.files) EXPECT_TRUE(r.files.at(name) == text) << name;
        }
    }
}

TEST(TimeBlocks, StageStorageVolumesAndFilteredFlowsAlsoGoBlockByBlock)
{
    // Here 24 steps are used, where the other tests keep the sample's own 25.
    SampleOptions even;
    even.steps = 24;
    const fs::path dir = fresh_sample("stage_storage", even);
    {
        // Cell volumes from two-row tables instead of "Cell Volume".
        std::vector<float> area, bed;
        std::string volume_path, info_path, values_path;
        {
            const PlanResults plan = read_plan_results((dir / kSamplePlanFile).string());
            area = std::get<TypedArray<float>>(read_cells_surface_area(plan)).data;
            bed = std::get<TypedArray<float>>(read_cells_minimum_elevation(plan)).data;
            volume_path = output_path(plan, kCellVolume);
            info_path = geometry_path(plan, kCellsVolumeElevationInfo);
            values_path = geometry_path(plan, kCellsVolumeElevationValues);
        }
        const std::size_t cells = bed.size();
        const hid_t file = H5Fopen((dir / kSamplePlanFile).string().c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        // Removing "Cell Volume" makes the run fall back to the stage-storage tables.
        ASSERT_GE(H5Ldelete(file, volume_path.c_str(), H5P_DEFAULT), 0);
        std::vector<std::int32_t> info;
        std::vector<float> values;
        for (std::size_t c = 0; c < cells; ++c) {
            // Each info row is (first row, row count): cell c uses rows 2c and 2c+1 of the values
            // table.
            info.insert(info.end(), {static_cast<std::int32_t>(2 * c), 2});
            // Two (elevation, volume) rows per cell: empty at the bed and 0.9 of the area one unit
            // above it, e.g. bed 100 and area 50 give (100, 0) and (101, 45).
            values.insert(values.end(), {bed[c], 0.0f, bed[c] + 1.0f, area[c] * 0.9f});
        }
        const auto write = [&](const std::string& path, hid_t file_type, hid_t memory_type, const void* data,
                               hsize_t rows) {
            // Both tables have two columns; the row count is the only thing that differs.
            const hsize_t dims[2] = {rows, 2};
            const hid_t space = H5Screate_simple(2, dims, nullptr);
            const hid_t set = H5Dcreate2(file, path.c_str(), file_type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            ASSERT_GE(set, 0) << path;
            H5Dwrite(set, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
            H5Dclose(set);
            H5Sclose(space);
        };
        // The info table has one row per cell; the values table has two per cell.
        write(info_path, H5T_STD_I32LE, H5T_NATIVE_INT32, info.data(), cells);
        write(values_path, H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, values.data(), 2 * cells);
        H5Fclose(file);
    }
    // Chunks of five rows over 24 steps; the block sizes 2 and 7 used below do not line up with
    // the chunk borders.
    store_series(dir / kSamplePlanFile, {"chunks of five rows", 5, 1});

    RunSnapshot s = sample_snapshot(dir);
    // Switched off for every run below, including the filtered runs further down.
    s.adjust_flows = false;
    FaceHolders holders;
    const RunRecord reference = run(s, holders, std::nullopt);
    // The console has to announce the fallback with exactly this line.
    EXPECT_NE(std::find(reference.console.begin(), reference.console.end(),
                        std::string("No \"") + kCellVolume + "\" in the plan: cell volumes computed from the "
                        "stage-storage tables \"" + kCellsVolumeElevationInfo + "\" and \"" +
                        kCellsVolumeElevationValues + "\""),
              reference.console.end());
    {
        // The volumes the run wrote are the tables' volumes of the whole series.
        const PlanResults plan = read_plan_results((dir / kSamplePlanFile).string());
        // The volumes are recomputed from the plan's own water surface, apart from the run, to
        // check what it wrote.
        const auto volumes = std::get<TypedArray<float>>(read_stage_storage_volumes(plan, read_water_surface(plan)));
        // Every real cell lies in a segment and the ghost cells hold none, so
        // each step's segment volumes add up to its cell volumes.
        std::istringstream csv(reference.files.at("SegmentVolume.csv"));
        std::string line;
        std::getline(csv, line);  // header
        // One running sum per step, filled from the columns after each row's segment name.
        std::vector<double> written(volumes.rows(), 0.0);
        while (std::getline(csv, line)) {
            std::istringstream fields(line);
            std::string field;
            std::getline(fields, field, ',');  // segment
            // at() fails the test if the file holds more step columns than the plan has steps.
            for (std::size_t t = 0; std::getline(fields, field, ','); ++t) written.at(t) += std::stod(field);
        }
        ASSERT_EQ(written.size(), volumes.rows());
        for (std::size_t t = 0; t < volumes.rows(); ++t) {
            double cells = 0.0;
            for (std::size_t c = 0; c < volumes.cols(); ++c) cells += volumes.at(t, c);
            // A positive total shows the tables really produced water in every step.
            EXPECT_GT(cells, 0.0);
            // A relative tolerance of 1e-5 allows for the CSV's text rounding and float sums.
            EXPECT_NEAR(written[t], cells, 1e-5 * cells) << "step " << t;
        }
    }
    // Blocks of 1 and 2, the chunk height 5, and 7, which crosses chunk borders, must reproduce
    // the reference exactly.
    for (std::size_t block : {1u, 2u, 5u, 7u}) {
        SCOPED_TRACE(block);
        const RunRecord r = run(s, holders, block);
        EXPECT_EQ(r.console, reference.console);
        for (const auto& [name, text] : reference.files) EXPECT_TRUE(r.files.at(name) == text) << name;
    }

    // With the filter option on the filtered flows come out of the filter's store, block by block.
    s.settings.filter_option = FilterOption::On;
    ASSERT_TRUE(run_face_flow_filter(s, holders));
    // A copy of the filtered flows is kept to check that the runs leave the holders unchanged.
    const AnyArray filtered = read_all_rows(*holders.Flow);
    const RunRecord filtered_reference = run(s, holders, std::nullopt);
    // Differing from the unfiltered file shows that the filtered flows really reached the
    // products.
    EXPECT_NE(filtered_reference.files.at("Hydrodynamic.txt"), reference.files.at("Hydrodynamic.txt"));
    for (std::size_t block : {1u, 3u}) {
        SCOPED_TRACE(block);
        const RunRecord r = run(s, holders, block);
        EXPECT_EQ(r.console, filtered_reference.console);
        for (const auto& [name, text] : filtered_reference.files) EXPECT_TRUE(r.files.at(name) == text) << name;
        // The holders keep what the filter left.
        ASSERT_TRUE(holders.Flow && holders.filtered);
        EXPECT_EQ(std::get<TypedArray<float>>(read_all_rows(*holders.Flow)).data,
                  std::get<TypedArray<float>>(filtered).data);
    }
}

// Flips bytes in the middle of the stored chunk that holds a row of a dataset.
void damage_row(const fs::path& plan_path, const std::string& dataset_path, hsize_t row)
{
    // HADDR_UNDEF and a size of zero stay in place if the lookup below fails.
    haddr_t address = HADDR_UNDEF;
    hsize_t size = 0;
    {
        const hid_t file = H5Fopen(plan_path.string().c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        const hid_t set = H5Dopen2(file, dataset_path.c_str(), H5P_DEFAULT);
        const hsize_t offset[2] = {row, 0};
        unsigned mask = 0;
        // Finds the file address and stored byte size of the chunk holding (row, 0); this needs a
        // chunked dataset.
        ASSERT_GE(H5Dget_chunk_info_by_coord(set, offset, &mask, &address, &size), 0);
        H5Dclose(set);
        H5Fclose(file);
    }
    // An unallocated chunk has no address, so there would be nothing in the file to damage.
    ASSERT_NE(address, HADDR_UNDEF);
    // More than 16 bytes, so the four bytes from the middle onwards lie inside the chunk.
    ASSERT_GT(size, 16u);
    std::fstream stream(plan_path, std::ios::in | std::ios::out | std::ios::binary);
    // XORs four bytes starting at the chunk's middle; with one deflated row per chunk, only that
    // step's data is damaged.
    for (hsize_t i = size / 2; i < size / 2 + 4; ++i) {
        // A seek before each read and each write is needed because the stream switches between
        // input and output.
        stream.seekg(static_cast<std::streamoff>(address + i));
        const char byte = static_cast<char>(stream.get() ^ 0x5C);
        stream.seekp(static_cast<std::streamoff>(address + i));
        stream.put(byte);
    }
}

TEST(TimeBlocks, ADamagedChunkEndsTheRunNamingTheDatasetAndWritesNoProduct)
{
    for (const char* series : {kFaceFlow, kWaterSurface}) {
        SCOPED_TRACE(series);
        // Comparing pointers works here because series is always one of the two constants in the
        // list.
        const fs::path dir = fresh_sample(std::string("damaged_") + (series == kFaceFlow ? "flow" : "surface"));
        // One row per chunk, so row 17's chunk holds only that step.
        store_series(dir / kSamplePlanFile, {"one deflated row per chunk", 1, 1});
        std::string path;
        {
            const PlanResults plan = read_plan_results((dir / kSamplePlanFile).string());
            path = output_path(plan, series);
        }
        damage_row(dir / kSamplePlanFile, path, 17);
        // Blocks of 1, 4 and 25; 25 reads the whole series in a single block.
        for (std::size_t block : {1u, 4u, 25u}) {
            const RunSnapshot s = sample_snapshot(dir);
            const fs::path out = *s.settings.output_folder;
            fs::remove_all(out);
            fs::create_directories(out);
            CapturedConsole console;
            FaceHolders holders;
            EXPECT_EQ(run_conversion(s, holders, options_with(block)), RunOutcome::Failed);
            // The failure text comes from "Vantrel Log.log", not from the run log "Vantrel
            // Log.txt", and must name the damaged dataset.
            const std::string failure = read_text(out / "Vantrel Log.log");
            EXPECT_NE(failure.find(path), std::string::npos) << failure;
            // The console's last line is the whole failure text after "Error occurred: ".
            EXPECT_EQ(console.lines().back(), "Error occurred: " + failure);
            // A failed run must leave neither product behind.
            EXPECT_FALSE(fs::exists(out / "SegmentVolume.csv"));
            EXPECT_FALSE(fs::exists(out / "Hydrodynamic.txt"));
        }
    }
}

TEST(TimeBlocks, DefaultBlocksFollowTheChunksAndStaySmall)
{
    const fs::path dir = fresh_sample("default_size");
    store_series(dir / kSamplePlanFile, {"chunks of four rows", 4, 1});
    const PlanResults plan = read_plan_results((dir / kSamplePlanFile).string());
    std::vector<RowSource> sources;
    for (const std::string& path : {output_path(plan, kWaterSurface), face_flow_path(plan)})
        sources.push_back(dataset_rows(plan, path));
    // With four-row chunks, the default block height must be a whole number of chunks.
    const std::size_t rows = default_block_rows(sources);
    EXPECT_EQ(rows % 4, 0u);
    EXPECT_GE(rows, 4u);
    // About 64 MiB of rows per block.
    std::size_t row_bytes = 0;
    // Each column is counted as 4 bytes, the size of a stored float, across both series.
    for (const RowSource& source : sources) row_bytes += source.cols() * 4;
    EXPECT_LE(rows * row_bytes, std::size_t(64) << 20);

    // The reader hands out every step once, in order, and stops early when dropped.
    TimeBlockReader reader(sources, sources[0].rows(), 3);
    std::size_t next = 0;
    while (auto block = reader.next()) {
        // Each block starts where the previous one ended, so no step is skipped or repeated.
        EXPECT_EQ(block->first, next);
        ASSERT_EQ(block->arrays.size(), 2u);
        // Each block's first array has one row per step in that block.
        EXPECT_EQ(shape_of(block->arrays[0])[0], block->count);
        next += block->count;
    }
    EXPECT_EQ(next, sources[0].rows());
    // A reader dropped after its first block has to be destroyed without first reading the rest.
    TimeBlockReader dropped(sources, sources[0].rows(), 1);
    ASSERT_TRUE(dropped.next());
}

// Records the reading's progress and asks for cancellation once `cancel_at` steps are read.
class ReadingProgress : public ProgressSink {
public:
    // Called by the run with each progress report; cancellation is requested from inside the
    // report.
    void report(const Progress& p) override
    {
        // Counted reports only: the run names the stage once before it can count.
        if (p.stage != "Reading HEC-RAS 2D Ouput" || p.total == 0) return;
        done.push_back(p.done);
        total = p.total;
        // Once done reaches cancel_at, e.g. 4, cancellation is requested and the run stops at its
        // next block.
        if (cancel_at && p.done >= *cancel_at) request_cancel();
    }
    std::vector<std::size_t> done;
    std::size_t total = 0;
    std::optional<std::size_t> cancel_at;
};

TEST(TimeBlocks, ReadingReportsProgressPerBlockAndStopsAtTheNextBlockWhenCancelled)
{
    const fs::path dir = fresh_sample("progress");
    const RunSnapshot s = sample_snapshot(dir);
    {
        ReadingProgress progress;
        set_progress_sink(&progress);
        FaceHolders holders;
        CapturedConsole console;
        const RunOutcome outcome = run_conversion(s, holders, options_with(4));
        // The sink is cleared before the ASSERT, so a failing assertion cannot leave the global
        // sink pointing at the destroyed local.
        set_progress_sink(nullptr);
        ASSERT_EQ(outcome, RunOutcome::Complete) << console.text();
        // 25 steps in blocks of 4: before each of the 7 blocks, and once all are read.
        EXPECT_EQ(progress.total, 25u);
        // A report comes before each block starts (0 to 24 in steps of 4) and one final report at
        // 25.
        EXPECT_EQ(progress.done, (std::vector<std::size_t>{0, 4, 8, 12, 16, 20, 24, 25}));
    }
    const fs::path folder = *s.settings.output_folder;
    std::map<std::string, std::string> earlier;
    // Products of the completed run, compared after the cancelled one.
    for (const char* name : {"SegmentVolume.csv", "Hydrodynamic.txt"}) earlier[name] = read_text(folder / name);
    {
        ReadingProgress progress;
        progress.cancel_at = 4;
        set_progress_sink(&progress);
        FaceHolders holders;
        CapturedConsole console;
        const RunOutcome outcome = run_conversion(s, holders, options_with(4));
        set_progress_sink(nullptr);
        // Resets the cancel flag that the report raised, so it cannot reach later runs.
        clear_cancel();
        EXPECT_EQ(outcome, RunOutcome::Cancelled);
        // Cancelling at 4 stops reading before the third block's report.
        EXPECT_EQ(progress.done, (std::vector<std::size_t>{0, 4}));
        // The complete run's products stay as they were; nothing of this one is left.
        for (const auto& [name, bytes] : earlier) EXPECT_EQ(read_text(folder / name), bytes) << name;
        // No entry whose name starts with ".vantrel-run-" may be left in the output folder.
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().rfind(".vantrel-run-", 0), std::string::npos) << entry.path();
    }
}

TEST(HeldConsole, AThreadsLinesWaitUntilWrittenWhileOtherThreadsPrint)
{
    CapturedConsole console;
    std::vector<std::string> held;
    std::thread worker([&] {
        // While the holder lives, this thread's console output is collected instead of printed.
        HeldConsoleWrites holder;
        console_print("mapped 1");
        console_write("partial ");
        // The partial write and this print join into one held line, "partial line".
        console_print("line");
        held = holder.take();
        // take() empties the holder, so a second call gets nothing.
        EXPECT_TRUE(holder.take().empty());
    });
    worker.join();
    console_print("before");
    // The worker has finished before this, so the held lines appear only where write_held places
    // them, between "before" and "after".
    write_held(held);
    console_print("after");
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"before", "mapped 1", "partial line", "after"}));
}

}  // namespace
}  // namespace vantrel
