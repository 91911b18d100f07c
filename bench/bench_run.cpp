// Benchmark of a whole conversion on a synthetic plan stored as HEC-RAS
// stores it (chunks of whole time rows, deflate level 1): prints the time of
// each run stage (between the driver's console lines), the time to read the
// four big plan arrays with the plain single-threaded HDF5 read and with the
// reader's parallel inflate, the ratio of the whole run to the plain read,
// and the peak memory of the run (run in a child process).
//   bench_run [--filter] [--rebuilt] [--no-floor] [--keep DIR] [CELLS_X CELLS_Y STEPS [WASP_COLUMNS WASP_ROWS]]
//   bench_run [--filter] [--no-floor] --project FILE [--outlet NAME]... [--area NAME]
// Defaults: 500 x 200 cells (100,000), 301 steps, 50 x 20 WASP polygons.
// --keep writes the synthetic project into DIR and leaves it there; when DIR
// already holds one, it is used as it is (the sizes given are then ignored),
// so repeated runs skip the minutes of writing a large plan.
// A project file is read as vantrel-cli run reads it, and its run writes its
// products into the project's output folder, as that command does.
// --filter also runs Filter then a run with the filter option on, after the
// run with it off, and prints the time and peak memory of both.
// --rebuilt (synthetic plans only) also writes the plan without "Face Flow",
// runs it with the face flows rebuilt from the velocities and prints both runs.
// --no-floor skips the whole-array reads before the runs: on a large plan
// they take minutes and fill memory, pushing the plan out of the page cache.
// Each run's CPU time (every thread) and the bytes it read from and wrote to
// disk are printed beside its time: on shared cores and a page cache too
// small for the plan they tell work from waiting.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "hecras/face_flows.h"
#include "hecras/plan_access.h"
#include "hecras/chunk_reader.h"
#include "hecras/hdf5_handles.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"
#include "support/console.h"
#include "support/error.h"
#include "convert/run_driver.h"
#include "filter/face_flow_filter.h"
#include "support/scratch_file.h"
#include "geometry/shapefile.h"
#include "sample/sample_project.h"
#include "cli/project_inputs.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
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
    double elapsed() const { return seconds_since(start_); }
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
// on that many threads (0 bytes when its layout or filters are not the
// reader's own).
std::size_t read_floats(const vantrel::PlanResults& plan, const std::string& path, std::size_t threads)
{
    const vantrel::hdf5::Dataset dataset = vantrel::file_of(plan).open_dataset(path);
    vantrel::hdf5::Dataspace space(H5Dget_space(dataset.id()));
    std::vector<float> values(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space.id())));
    if (threads > 0) {
        if (vantrel::read_deflated_chunks(dataset.id(), H5T_NATIVE_FLOAT, values.data(), threads) !=
            vantrel::ChunkReadResult::Read)
            return 0;
    } else if (H5Dread(dataset.id(), H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) {
        throw vantrel::Error("Cannot read " + path);
    }
    return values.size() * sizeof(float);
}

// The synthetic project: generated in a child so this process stays small.
std::optional<vantrel::RunSnapshot> synthetic_snapshot(int argc, char* argv[], const fs::path& dir, bool reuse,
                                                       bool face_flow = true)
{
    vantrel::SampleOptions options;
    options.face_flow = face_flow;
    options.cells_x = argc > 1 ? std::stoi(argv[1]) : 500;
    options.cells_y = argc > 2 ? std::stoi(argv[2]) : 200;
    options.steps = argc > 3 ? std::stoi(argv[3]) : 301;
    options.wasp_columns = argc > 4 ? std::stoi(argv[4]) : 50;
    options.wasp_rows = argc > 5 ? std::stoi(argv[5]) : 20;
    options.time_series_deflate_level = 1;

    const auto made = Clock::now();
    if (reuse && fs::exists(dir / vantrel::kSampleProjectFile)) {
        std::printf("Synthetic plan kept in %s from an earlier run\n", dir.c_str());
    } else {
        fs::remove_all(dir);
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
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        }
        std::printf("Synthetic plan: %d x %d = %d cells, %d steps, %d WASP polygons (made in %.1f s)\n",
                    options.cells_x, options.cells_y, options.cells_x * options.cells_y, options.steps,
                    options.wasp_columns * options.wasp_rows, seconds_since(made));
    }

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
    return s;
}

// A user's project, read as vantrel-cli run reads it; outlets in the plan's order.
std::optional<vantrel::RunSnapshot> project_snapshot(const std::string& file, const std::vector<std::string>& outlets,
                                                     const std::string& area)
{
    const auto start = Clock::now();
    std::optional<vantrel::RunSnapshot> loaded;
    try {
        loaded = vantrel::cli::load_project(file, area);
    } catch (const vantrel::Error& e) {  // the benchmark's own end, as main's
        std::cerr << "Error: " << e.what() << "\n";
        return std::nullopt;
    }
    vantrel::RunSnapshot& s = *loaded;
    const auto& offered = s.inputs.plan->boundary_names;
    for (const std::string& name : outlets)
        if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
            std::cerr << "Error: the plan offers no boundary line named \"" << name << "\"\n";
            return std::nullopt;
        }
    for (const std::string& name : offered)
        if (std::find(outlets.begin(), outlets.end(), name) != outlets.end()) s.settings.outlet.push_back(name);
    std::printf("Project %s: %zu cells, %zu WASP polygons (shapefiles and plan read in %.3f s)\n", file.c_str(),
                s.inputs.cell_layer->row_count(), s.inputs.wasp_grid->row_count(), seconds_since(start));
    return loaded;
}

int usage()
{
    std::cerr << "usage: bench_run [--filter] [--rebuilt] [--no-floor] [--keep DIR] [CELLS_X CELLS_Y STEPS [WASP_COLUMNS "
                 "WASP_ROWS]]\n"
                 "       bench_run [--filter] [--no-floor] --project FILE [--outlet NAME]... [--area NAME]\n";
    return 2;
}

}  // namespace

struct ChildRun {
    bool complete = false;
    double seconds = 0.0;  // Filter and run
    double filter_seconds = 0.0;
    double cpu_seconds = 0.0;  // user and system, every thread
    double filter_cpu_seconds = 0.0;
    double peak_mib = 0.0;
    double disk_read_mib = 0.0, disk_written_mib = 0.0;
};

// User plus system time of a resource usage, every thread: on cores shared
// with other work it says more than the wall clock.
double cpu_seconds_of(const rusage& usage)
{
    const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// A run in a child, so its peak memory is its own; with `filtered`, Filter
// first and the run with the filter option on.
ChildRun run_in_child(vantrel::RunSnapshot snapshot, bool filtered, double read_only)
{
    std::fflush(stdout);
    int seconds_pipe[2];
    if (pipe(seconds_pipe) != 0) return {};
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return {};
    }
    if (child == 0) {
        close(seconds_pipe[0]);
        try {
            TimingSink sink;
            vantrel::set_console_sink(&sink);
            vantrel::FaceHolders holders;
            bool ok = true;
            if (filtered) {
                snapshot.settings.filter_option = vantrel::FilterOption::On;
                ok = vantrel::run_face_flow_filter(snapshot, holders) != nullptr;
            }
            const double filter = sink.elapsed();
            rusage after_filter{};
            getrusage(RUSAGE_SELF, &after_filter);
            const auto outcome = ok ? vantrel::run_conversion(snapshot, holders) : vantrel::RunOutcome::Failed;
            const double run = sink.elapsed();
            vantrel::set_console_sink(nullptr);
            std::printf("%s (%s), time to the next console line:\n", filtered ? "Filter then run" : "Run",
                        outcome == vantrel::RunOutcome::Complete ? "complete" : "did not complete");
            sink.report(run);
            if (read_only > 0)
                std::printf("Whole %s: %.3f s = %.2f x the plain read of the four arrays (%.3f s)\n",
                            filtered ? "filter and run" : "run", run, run / read_only, read_only);
            else
                std::printf("Whole %s: %.3f s\n", filtered ? "filter and run" : "run", run);
            std::fflush(stdout);
            const double both[3] = {run, filtered ? filter : 0.0, filtered ? cpu_seconds_of(after_filter) : 0.0};
            if (write(seconds_pipe[1], both, sizeof both) != sizeof both) _exit(1);
            _exit(outcome == vantrel::RunOutcome::Complete ? 0 : 1);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            std::fflush(stdout);
            _exit(1);
        }
    }
    close(seconds_pipe[1]);
    ChildRun result;
    double both[3] = {0.0, 0.0, 0.0};
    if (read(seconds_pipe[0], both, sizeof both) == sizeof both) {
        result.seconds = both[0];
        result.filter_seconds = both[1];
        result.filter_cpu_seconds = both[2];
    }
    close(seconds_pipe[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.complete = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peak_mib = usage.ru_maxrss / 1024.0;
    result.cpu_seconds = cpu_seconds_of(usage);
    result.disk_read_mib = usage.ru_inblock * 512.0 / 1048576.0;
    result.disk_written_mib = usage.ru_oublock * 512.0 / 1048576.0;
    std::printf("Peak memory of the %s (resident): %.0f MiB; CPU %.3f s; disk read %.0f MiB, written %.0f MiB\n",
                filtered ? "filter and run" : "run", result.peak_mib, result.cpu_seconds, result.disk_read_mib,
                result.disk_written_mib);
    return result;
}

int main(int argc, char* argv[])
{
    bool with_filter = false;
    if (argc > 1 && std::string(argv[1]) == "--filter") {
        with_filter = true;
        argv[1] = argv[0];
        --argc, ++argv;
    }
    // --rebuilt: the same synthetic plan written again without "Face Flow"
    // and run, its face flows rebuilt from the velocities.
    bool with_rebuilt = false;
    if (argc > 1 && std::string(argv[1]) == "--rebuilt") {
        with_rebuilt = true;
        argv[1] = argv[0];
        --argc, ++argv;
    }
    bool with_floor = true;
    if (argc > 1 && std::string(argv[1]) == "--no-floor") {
        with_floor = false;
        argv[1] = argv[0];
        --argc, ++argv;
    }
    // The synthetic project's own folder, so benchmarks run side by side do
    // not overwrite each other's plans; removed at the end.
    fs::path synthetic_dir;
    struct RemoveAtExit {
        const fs::path& dir;
        ~RemoveAtExit()
        {
            std::error_code ignored;
            if (!dir.empty()) fs::remove_all(dir, ignored);
        }
    } remove_at_exit{synthetic_dir};
    std::optional<vantrel::RunSnapshot> snapshot;
    try {
        if (argc > 1 && std::string(argv[1]) == "--project") {
            if (argc < 3) return usage();
            std::vector<std::string> outlets;
            std::string area;
            for (int i = 3; i < argc; ++i) {
                const std::string flag = argv[i];
                if (i + 1 >= argc || (flag != "--outlet" && flag != "--area")) return usage();
                (flag == "--outlet" ? outlets.emplace_back() : area) = argv[++i];
            }
            snapshot = project_snapshot(argv[2], outlets, area);
        } else {
            fs::path kept;
            if (argc > 1 && std::string(argv[1]) == "--keep") {
                if (argc < 3) return usage();
                kept = argv[2];
                argv[2] = argv[0];
                argc -= 2, argv += 2;
            }
            for (int i = 1; i < argc; ++i)
                if (std::string(argv[i]).find_first_not_of("0123456789") != std::string::npos) return usage();
            if (kept.empty()) {
                synthetic_dir = fs::temp_directory_path() / ("vantrel-bench-" + std::to_string(getpid()));
                snapshot = synthetic_snapshot(argc, argv, synthetic_dir, false);
            } else {
                snapshot = synthetic_snapshot(argc, argv, kept, true);
            }
        }
        if (!snapshot) return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }

    double read_only = 0.0;
    if (with_floor) {
        try {
            // The floor: reading the four big arrays and nothing else, first
            // with the plain HDF5 read, then as a run reads them.
            const auto& plan = *snapshot->inputs.plan;
            const auto arrays = big_arrays(plan);
            std::printf("Reading the four big plan arrays alone:\n");
            std::printf("  %-14s %8s %13s %13s %12s %7s\n", "array", "MiB", "plain H5Dread", "libdeflate 1T",
                        "as a run", "ratio");
            double one_thread_total = 0.0;
            double parallel_total = 0.0;
            for (std::size_t i = 0; i < arrays.size(); ++i) {
                if (!vantrel::file_of(plan).has_dataset(arrays[i].second)) {
                    std::printf("  %-14s (not in the plan)\n", arrays[i].first.c_str());
                    continue;
                }
                auto start = Clock::now();
                const std::size_t bytes = read_floats(plan, arrays[i].second, 0);
                const double plain = seconds_since(start);
                double one_thread = 0.0;
                start = Clock::now();
                const bool chunked = read_floats(plan, arrays[i].second, 1) > 0;
                if (chunked) one_thread = seconds_since(start);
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
                char one_thread_text[32] = "   by H5Dread";
                if (chunked) std::snprintf(one_thread_text, sizeof one_thread_text, "%11.3f s", one_thread);
                std::printf("  %-14s %8.1f %11.3f s %13s %10.3f s %6.2fx\n", arrays[i].first.c_str(), bytes / 1048576.0,
                            plain, one_thread_text, parallel, plain / parallel);
            }
            std::printf("  %-14s %8s %11.3f s %11.3f s %10.3f s %6.2fx  (run: %u threads)\n", "all four", "", read_only,
                        one_thread_total, parallel_total, read_only / parallel_total,
                        std::thread::hardware_concurrency());
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
        std::fflush(stdout);
    }

    const ChildRun plain = run_in_child(*snapshot, false, read_only);
    if (with_rebuilt && !synthetic_dir.empty()) {
        const fs::path rebuilt_dir = synthetic_dir.string() + "-rebuilt";
        std::optional<vantrel::RunSnapshot> without;
        try {
            without = synthetic_snapshot(argc, argv, rebuilt_dir, false, false);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
        }
        const ChildRun rebuilt = without ? run_in_child(*without, false, read_only) : ChildRun{};
        std::error_code ignored;
        fs::remove_all(rebuilt_dir, ignored);
        std::printf("\"Face Flow\" in the plan:           run %.3f s, peak %.0f MiB\n", plain.seconds, plain.peak_mib);
        std::printf("Rebuilt from \"Face Velocity\":     run %.3f s, peak %.0f MiB\n", rebuilt.seconds,
                    rebuilt.peak_mib);
        if (plain.seconds > 0)
            std::printf("Rebuilt / plain: %.2f (target at most 1.1)\n", rebuilt.seconds / plain.seconds);
        if (!rebuilt.complete) return 1;
    }
    if (!with_filter) return plain.complete ? 0 : 1;
    const ChildRun filtered = run_in_child(*snapshot, true, read_only);
    const std::string temporary = vantrel::temporary_folder();
    struct statfs info {};
    constexpr long kTmpfs = 0x01021994;
    const bool tmpfs = statfs(temporary.c_str(), &info) == 0 && info.f_type == kTmpfs;
    const double on_run = filtered.seconds - filtered.filter_seconds;
    const double on_run_cpu = filtered.cpu_seconds - filtered.filter_cpu_seconds;
    std::printf("Filter option off: run %.3f s (CPU %.3f s), peak %.0f MiB\n", plain.seconds, plain.cpu_seconds,
                plain.peak_mib);
    std::printf("Filter option on:  Filter %.3f s + run %.3f s = %.3f s (CPU %.3f s + %.3f s = %.3f s), "
                "peak %.0f MiB\n",
                filtered.filter_seconds, on_run, filtered.seconds, filtered.filter_cpu_seconds, on_run_cpu,
                filtered.cpu_seconds, filtered.peak_mib);
    if (plain.seconds > 0)
        std::printf("On / off: run alone %.2f, Filter and run %.2f (target at most 1.3)\n", on_run / plain.seconds,
                    filtered.seconds / plain.seconds);
    if (plain.cpu_seconds > 0)
        std::printf("On / off in CPU time: run alone %.2f, Filter and run %.2f\n", on_run_cpu / plain.cpu_seconds,
                    filtered.cpu_seconds / plain.cpu_seconds);
    std::printf("Temporary folder %s: %s\n", temporary.c_str(),
                tmpfs ? "tmpfs, so the scratch file is memory the peak does not show" : "not tmpfs");
    return plain.complete && filtered.complete ? 0 : 1;
}
