// Benchmark of the Results view on a bench project's output: the reader's
// time for the whole output folder, and the map's redraw per slider step
// (the drawing the Results tab does, into an image of the tab's size).
//   bench_results [--keep DIR] [CELLS_X CELLS_Y STEPS WASP_COLUMNS WASP_ROWS]
//   bench_results --folder OUTPUT_FOLDER
// Defaults: 500 x 200 cells (100,000), 301 steps, 50 x 20 WASP polygons.
// --keep makes and converts the project in DIR once and reuses it after.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "convert/run_driver.h"
#include "drawing/quantities.h"
#include "drawing/results_map.h"
#include "geometry/shapefile.h"
#include "hecras/plan_results.h"
#include "results/run_results.h"
#include "sample/sample_project.h"
#include "settings/face_holders.h"
#include "support/console.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace vantrel;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class Quiet : public ConsoleSink {
public:
    void write(std::string_view) override {}
    bool flush() override { return true; }
};

std::string convert(const fs::path& dir, const SampleOptions& options)
{
    const fs::path output = dir / kSampleOutputFolder;
    if (fs::exists(output / "hydrolink.ctl")) return output.string();
    std::printf("making and converting a %d x %d cell project of %d steps in %s\n", options.cells_x, options.cells_y,
                options.steps, dir.c_str());
    const SampleProject sample = make_sample_project(dir.string(), options);
    RunSnapshot s;
    s.inputs.cell_layer_path = sample.cells_shapefile;
    s.inputs.wasp_grid_path = sample.wasp_shapefile;
    s.inputs.cell_layer = std::make_shared<const GeometryTable>(read_shapefile(sample.cells_shapefile));
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(read_shapefile(sample.wasp_shapefile));
    s.inputs.plan = read_plan_results(sample.plan);
    s.settings.output_interval_seconds = s.inputs.plan->output_interval_seconds;
    s.settings.start = s.inputs.plan->start;
    s.settings.outlet = {kSampleOutletLine};
    s.settings.output_folder = output.string();
    Quiet quiet;
    set_console_sink(&quiet);
    FaceHolders holders;
    const Clock::time_point t = Clock::now();
    const RunOutcome outcome = run_conversion(s, holders);
    set_console_sink(nullptr);
    if (outcome != RunOutcome::Complete) throw Error("the bench project's run did not complete");
    std::printf("conversion: %.1f s\n", since(t));
    return output.string();
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string folder;
    fs::path keep;
    SampleOptions options;
    options.cells_x = 500;
    options.cells_y = 200;
    options.steps = 301;
    options.wasp_columns = 50;
    options.wasp_rows = 20;
    options.time_series_deflate_level = 1;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--folder" && i + 1 < argc) folder = argv[++i];
        else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
        else sizes.push_back(std::stoi(a));
    }
    if (sizes.size() == 5) {
        options.cells_x = sizes[0];
        options.cells_y = sizes[1];
        options.steps = sizes[2];
        options.wasp_columns = sizes[3];
        options.wasp_rows = sizes[4];
    }
    try {
        if (folder.empty()) {
            const fs::path dir = keep.empty() ? fs::temp_directory_path() / "vantrel-bench-results" : keep;
            if (keep.empty()) fs::remove_all(dir);
            folder = convert(dir, options);
        }
        // The first read is the one the tab does at the end of a run; later
        // ones may find the memory of the earlier ones still in the process.
        RunResults results;
        double best = 1e9, first = 0.0;
        for (int k = 0; k < 3; ++k) {
            const Clock::time_point t = Clock::now();
            results = read_run_results(folder);
            const double took = since(t);
            if (k == 0) first = took;
            best = std::min(best, took);
        }
        std::printf("output: %zu segments, %zu flow rows, %zu steps, %d layer(s)\n", results.segments,
                    results.pairs.size(), results.steps, results.layers);
        std::printf("reader: %.3f s first, %.3f s best of 3 (target under 1 s)\n", first, best);

        Clock::time_point t = Clock::now();
        const SegmentMap map(results);
        std::printf("map paths built: %.3f s\n", since(t));

        // The tab's redraw per slider step: the quantity's values at the step,
        // the flows for the lines, the whole map with numbers where they fit.
        QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
        const QRectF area(0, 0, 1050, 776);
        const MapView view = map.fit(area);
        for (Quantity q : {Quantity::Depth, Quantity::Residual}) {
            MapStyle style;
            style.scale = quantity_scale(results, q);
            for (std::size_t f = 0; f < results.pairs.size(); ++f)
                for (std::size_t s = 0; s < results.steps; ++s)
                    style.largest_flow = std::max(style.largest_flow, std::fabs(results.flow(s, f)));
            const std::size_t steps = std::min<std::size_t>(results.steps, 60);
            t = Clock::now();
            for (std::size_t s = 0; s < steps; ++s) {
                style.values = quantity_at(results, q, s);
                style.pair_flows.assign(results.flows.begin() + static_cast<std::ptrdiff_t>(s * results.pairs.size()),
                                        results.flows.begin() + static_cast<std::ptrdiff_t>((s + 1) * results.pairs.size()));
                image.fill(Qt::white);
                QPainter painter(&image);
                draw_segment_map(painter, area, results, map, view, style);
            }
            std::printf("redraw per slider step (%s, %zu steps, 1200 x 800): %.1f ms\n",
                        quantity_name(q).toUtf8().constData(), steps, 1000.0 * since(t) / static_cast<double>(steps));
        }
        t = Clock::now();
        const std::size_t rows = results.segments;
        for (std::size_t r = 0; r < std::min<std::size_t>(rows, 50); ++r) segment_series(results, r);
        std::printf("series of a clicked segment: %.2f ms\n", 1000.0 * since(t) / static_cast<double>(std::min<std::size_t>(rows, 50)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
