// Benchmark of a whole conversion on a synthetic plan: prints the time of
// each run stage (between the driver's console lines), the time to merely
// read the four big plan arrays, and the peak memory of the run.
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
#include <vector>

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

}  // namespace

int main(int argc, char* argv[])
{
    vantrel::SampleOptions options;
    options.cells_x = argc > 1 ? std::stoi(argv[1]) : 500;
    options.cells_y = argc > 2 ? std::stoi(argv[2]) : 200;
    options.steps = argc > 3 ? std::stoi(argv[3]) : 301;
    options.wasp_columns = argc > 4 ? std::stoi(argv[4]) : 50;
    options.wasp_rows = argc > 5 ? std::stoi(argv[5]) : 20;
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

        // The floor: reading the four big arrays and nothing else.
        start = Clock::now();
        {
            const auto& plan = *s.inputs.plan;
            const auto ws = vantrel::read_water_surface(plan);
            const auto volume = vantrel::read_cell_volume(plan);
            const auto flow = vantrel::read_face_flow(plan);
            const auto velocity = vantrel::read_face_velocity(plan);
        }
        const double read_only = seconds_since(start);
        std::printf("Reading the four big plan arrays alone: %.3f s\n", read_only);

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
        std::printf("Whole run: %.3f s = %.1f x the plain read\n", run, run / read_only);
        std::printf("Peak memory (resident): %.0f MiB\n", peak_mib());
        return outcome == vantrel::RunOutcome::Complete ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
