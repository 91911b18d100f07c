// Benchmark of segment mapping on a project's two shapefiles: prints the wall
// and CPU time of each step a run's mapping takes (the CRS change of the WASP
// grid, the cell centroids, their index, the cell assignment, the segment
// polygons) and of the whole mapping as a run calls it.
//   bench_mapping CELLS_SHP (WASP_SHP | --grid COLUMNS ROWS) [--repeat N] [--dump DIR]
// --grid lays a grid of COLUMNS x ROWS rectangles over the cells' extent, in
// their CRS, instead of reading a WASP grid. --dump writes what the mapping
// gives (segment layer, edge probes, segment cells, WASP numbers) into DIR,
// so that two builds can be compared byte for byte.
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "convert/segment_mapping.h"
#include "convert/segment_polygons.h"
#include "geometry/reproject.h"
#include "geometry/shapefile.h"
#include "support/console.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Prints the wall and CPU time since its creation or its last mark.
class Timer {
public:
    void mark(const char* what)
    {
        const auto wall = Clock::now();
        const double cpu = cpu_seconds();
        std::printf("  %-34s %8.3f s wall %8.3f s CPU\n", what, std::chrono::duration<double>(wall - wall_).count(),
                    cpu - cpu_);
        wall_ = Clock::now();
        cpu_ = cpu_seconds();
    }

private:
    Clock::time_point wall_ = Clock::now();
    double cpu_ = cpu_seconds();
};

// Rectangles over the cells' extent, slightly larger than it, in its CRS.
vantrel::GeometryTable grid_over(const vantrel::GeometryTable& cells, int columns, int rows)
{
    vantrel::Bounds extent = vantrel::bounds(cells.geometry().front());
    for (const vantrel::Geometry& g : cells.geometry()) {
        const vantrel::Bounds b = vantrel::bounds(g);
        extent = {std::min(extent.minx, b.minx), std::min(extent.miny, b.miny), std::max(extent.maxx, b.maxx),
                  std::max(extent.maxy, b.maxy)};
    }
    const double margin = 0.01 * std::max(extent.maxx - extent.minx, extent.maxy - extent.miny);
    const double x0 = extent.minx - margin, y0 = extent.miny - margin;
    const double dx = (extent.maxx - extent.minx + 2 * margin) / columns;
    const double dy = (extent.maxy - extent.miny + 2 * margin) / rows;
    std::vector<vantrel::Geometry> shapes;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double x = x0 + c * dx, y = y0 + r * dy;
            shapes.push_back(vantrel::make_polygon({{{x, y}, {x, y + dy}, {x + dx, y + dy}, {x + dx, y}, {x, y}}}));
        }
    vantrel::GeometryTable grid(shapes.size());
    grid.add_column(vantrel::Column::geometries(std::move(shapes)));
    grid.set_crs(cells.crs());
    return grid;
}

void dump(const vantrel::SegmentMapping& mapping, const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    vantrel::write_shapefile(mapping.segment_layer, (dir / "segments.shp").string());
    vantrel::write_shapefile(mapping.edge_probes, (dir / "edge_probes.shp").string());
    std::ofstream cells(dir / "segment_cells.txt");
    for (std::size_t i = 0; i < mapping.segment_cells.size(); ++i)
        cells << mapping.segment_cells.Segment[i] << ' ' << mapping.segment_cells.CellIndex[i] << '\n';
    std::ofstream numbers(dir / "wasp_number.txt");
    for (std::int64_t n : mapping.wasp_number) numbers << n << '\n';
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_mapping CELLS_SHP (WASP_SHP | --grid COLUMNS ROWS) [--repeat N] [--dump DIR]\n");
        return 2;
    }
    try {
        Timer timer;
        const vantrel::GeometryTable cells = vantrel::read_shapefile(argv[1]);
        int next = 2;
        vantrel::GeometryTable grid;
        if (std::string(argv[2]) == "--grid" && argc > 4) {
            grid = grid_over(cells, std::stoi(argv[3]), std::stoi(argv[4]));
            next = 5;
        } else {
            grid = vantrel::read_shapefile(argv[2]);
            next = 3;
        }
        int repeats = 1;
        std::string dump_dir;
        for (; next + 1 < argc; next += 2) {
            if (std::string(argv[next]) == "--repeat") repeats = std::stoi(argv[next + 1]);
            if (std::string(argv[next]) == "--dump") dump_dir = argv[next + 1];
        }
        std::printf("%zu cells, %zu WASP polygons\n", cells.row_count(), grid.row_count());
        timer.mark("reading the two shapefiles");
        for (int repeat = 0; repeat < repeats; ++repeat) {
            // The mapping's own lines are not figures.
            std::vector<std::string> lines;
            {
                vantrel::HeldConsoleWrites held;
                std::printf("Steps:\n");
                Timer steps;
                const vantrel::GeometryTable wasp = vantrel::reproject(grid, *cells.crs());
                steps.mark("reprojecting the WASP grid");
                const vantrel::GeometryTable numbered = vantrel::number_wasp_polygons(wasp);
                const vantrel::GeometryTable centroids = vantrel::cell_centroids(cells);
                steps.mark("cell centroids");
                const vantrel::SpatialIndex index(centroids);
                steps.mark("centroid index");
                const auto assignment = vantrel::assign_cells(numbered, centroids, index);
                steps.mark("cell assignment");
                if (assignment) {
                    const vantrel::SegmentPolygons polygons = vantrel::build_segment_polygons(cells, *assignment);
                    steps.mark("segment polygons (dissolve)");
                }
                std::printf("Whole mapping as a run calls it:\n");
                const double cpu = cpu_seconds();
                const auto wall = Clock::now();
                const auto mapping = vantrel::map_segments(cells, wasp);
                std::printf("  %-34s %8.3f s wall %8.3f s CPU\n", "map_segments",
                            std::chrono::duration<double>(Clock::now() - wall).count(), cpu_seconds() - cpu);
                if (mapping) {
                    std::printf("  %zu segments, %zu (segment, cell) pairs, %zu edge probe rows\n",
                                mapping->segment_layer.row_count(), mapping->segment_cells.size(),
                                mapping->edge_probes.row_count());
                    if (!dump_dir.empty() && repeat == 0) dump(*mapping, dump_dir);
                }
                lines = held.take();
            }
            if (repeat == 0)
                for (const std::string& line : lines) std::printf("  | %s", line.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
