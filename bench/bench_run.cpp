// Benchmark of a whole conversion on a synthetic plan stored as HEC-RAS
// stores it (chunks of whole time rows, deflate level 1): prints the time of
// each run stage (between the driver's console lines), the time to read the
// four big plan arrays with the plain single-threaded HDF5 read and with the
// reader's parallel inflate, and the peak memory of the run.
//   bench_run [CELLS_X CELLS_Y STEPS [WASP_COLUMNS WASP_ROWS]]
// Defaults: 500 x 200 cells (100,000), 301 steps, 50 x 20 WASP polygons.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "hecras/chunk_reader.h"
#include "hecras/hdf5_handles.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"
#include "support/console.h"
#include "support/error.h"
#include "convert/run_driver.h"
#include "geometry/shapefile.h"
#include "sample/sample_project.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double peak_mib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Timestamps every console line; a stage's time runs to the next line.
class TimingSink : public vantrel::ConsoleSink {
public:
    void write(std::string_view text) override
    {
        for (char c : text) {
            if (c == '\n' || c == '\r') {
                if (!pending_.empty()) lines_.push_back({pending_, seconds_since(start_)});
                pending_.clear();
            } else {
                pending_ += c;
            }
        }
    }
    bool flush() override { return false; }
    void report(double end) const
    {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const double next = i + 1 < lines_.size() ? lines_[i + 1].second : end;
            std::printf("  %8.3f s  %s\n", next - lines_[i].second, lines_[i].first.c_str());
        }
    }

private:
    Clock::time_point start_ = Clock::now();
    std::string pending_;
    std::vector<std::pair<std::string, double>> lines_;
};

// Names, in the order read, of the four big arrays.
std::vector<std::pair<std::string, std::string>> big_arrays(const vantrel::PlanResults& plan)
{
    return {{"Water Surface", vantrel::output_path(plan, "Water Surface")},
            {"Cell Volume", vantrel::output_path(plan, "Cell Volume")},
            {"Face Flow", vantrel::face_flow_path(plan)},
            {"Face Velocity", vantrel::output_path(plan, "Face Velocity")}};
}

// A whole float32 dataset: with H5Dread, where the library inflates chunk
// after chunk on one thread (threads = 0), or with the reader's own inflate
// on that many threads.
std::size_t read_floats(const vantrel::PlanResults& plan, const std::string& path, std::size_t threads)
{
    const vantrel::hdf5::Dataset dataset = plan.hdf5_file.open_dataset(path);
    vantrel::hdf5::Dataspace space(H5Dget_space(dataset.id()));
    std::vector<float> values(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space.id())));
    if (threads > 0) {
        if (vantrel::read_deflated_chunks(dataset.id(), H5T_NATIVE_FLOAT, values.data(), threads) !=
            vantrel::ChunkReadResult::Read)
            throw vantrel::Error("Not read by chunks: " + path);
    } else if (H5Dread(dataset.id(), H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) {
        throw vantrel::Error("Cannot read " + path);
    }
    return values.size() * sizeof(float);
}

}  // namespace

int main(int argc, char* argv[])
{
    vantrel::SampleOptions options;
    options.cells_x = argc > 1 ? std::stoi(argv[1]) : 500;
    options.cells_y = argc > 2 ? std::stoi(argv[2]) : 200;
    options.steps = argc > 3 ? std::stoi(argv[3]) : 301;
    options.wasp_columns = argc > 4 ? std::stoi(argv[4]) : 50;
    options.wasp_rows = argc > 5 ? std::stoi(argv[5]) : 20;
    options.time_series_deflate_level = 1;
    const fs::path dir = fs::temp_directory_path() / "vantrel-bench";
    fs::remove_all(dir);

    // Generate in a child so the run's peak memory is its own.
    const auto made = Clock::now();
    if (const pid_t child = fork(); child == 0) {
        try {
            vantrel::make_sample_project(dir.string(), options);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            _exit(1);
        }
        _exit(0);
    } else {
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    std::printf("Synthetic plan: %d x %d = %d cells, %d steps, %d WASP polygons (made in %.1f s)\n",
                options.cells_x, options.cells_y, options.cells_x * options.cells_y, options.steps,
                options.wasp_columns * options.wasp_rows, seconds_since(made));

    try {
        vantrel::RunSnapshot s;
        s.inputs.cell_layer_path = (dir / vantrel::kSampleCellsFile).string();
        s.inputs.wasp_grid_path = (dir / vantrel::kSampleWaspFile).string();
        auto start = Clock::now();
        s.inputs.cell_layer = std::make_shared<const vantrel::GeometryTable>(vantrel::read_shapefile(*s.inputs.cell_layer_path));
        s.inputs.wasp_grid = std::make_shared<const vantrel::GeometryTable>(vantrel::read_shapefile(*s.inputs.wasp_grid_path));
        std::printf("Reading the two shapefiles: %.3f s\n", seconds_since(start));
        start = Clock::now();
        s.inputs.plan = vantrel::read_plan_results((dir / vantrel::kSamplePlanFile).string());
        std::printf("Opening the plan: %.3f s\n", seconds_since(start));
        s.settings.output_interval_seconds = s.inputs.plan->output_interval_seconds;
        s.settings.start = s.inputs.plan->start;
        s.settings.outlet = {vantrel::kSampleOutletLine};
        s.settings.output_folder = (dir / vantrel::kSampleOutputFolder).string();

        // The floor: reading the four big arrays and nothing else, first
        // with the plain HDF5 read, then as a run reads them.
        const auto& plan = *s.inputs.plan;
        const auto arrays = big_arrays(plan);
        std::printf("Reading the four big plan arrays alone:\n");
        std::printf("  %-14s %8s %13s %13s %12s %7s\n", "array", "MiB", "plain H5Dread", "libdeflate 1T",
                    "as a run", "ratio");
        double read_only = 0.0;
        double one_thread_total = 0.0;
        double parallel_total = 0.0;
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            start = Clock::now();
            const std::size_t bytes = read_floats(plan, arrays[i].second, 0);
            const double plain = seconds_since(start);
            start = Clock::now();
            read_floats(plan, arrays[i].second, 1);
            const double one_thread = seconds_since(start);
            start = Clock::now();
            {
                const vantrel::AnyArray array = i == 0   ? vantrel::read_water_surface(plan)
                                                : i == 1 ? vantrel::read_cell_volume(plan)
                                                : i == 2 ? vantrel::read_face_flow(plan)
                                                         : vantrel::read_face_velocity(plan);
            }
            const double parallel = seconds_since(start);
            read_only += plain;
            one_thread_total += one_thread;
            parallel_total += parallel;
            std::printf("  %-14s %8.1f %11.3f s %11.3f s %10.3f s %6.2fx\n", arrays[i].first.c_str(),
                        bytes / 1048576.0, plain, one_thread, parallel, plain / parallel);
        }
        std::printf("  %-14s %8s %11.3f s %11.3f s %10.3f s %6.2fx  (run: %u threads)\n", "all four", "", read_only,
                    one_thread_total, parallel_total, read_only / parallel_total,
                    std::thread::hardware_concurrency());

        TimingSink sink;
        vantrel::set_console_sink(&sink);
        start = Clock::now();
        vantrel::FaceHolders holders;
        const auto outcome = vantrel::RunVantrel(s, holders);
        const double run = seconds_since(start);
        vantrel::set_console_sink(nullptr);
        std::printf("Run (%s), time to the next console line:\n",
                    outcome == vantrel::RunOutcome::Complete ? "complete" : "did not complete");
        sink.report(run);
        std::printf("Whole run: %.3f s = %.2f x the plain read of the four arrays\n", run, run / read_only);
        std::printf("Peak memory (resident): %.0f MiB\n", peak_mib());
        return outcome == vantrel::RunOutcome::Complete ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
