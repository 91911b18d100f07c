/*
 * Writes the sample project into a folder: the plan file, a shapefile of the real cells, a
 * shapefile of WASP blocks in a second CRS, and a project file of settings. It returns the paths
 * written and the plan's counts. The options are checked first and the output folder is created,
 * then each file is written in turn. The cell squares use the same origin, size and EPSG code as
 * the plan, so each square lines up with the plan cell of the same index.
 */
#include "sample/sample_project.h"

#include <ogr_spatialref.h>

#include <cpl_conv.h>

#include <filesystem>

#include "support/atomic_file.h"
#include "support/csv_writer.h"
#include "support/error.h"
#include "support/number_text.h"
#include "geometry/reproject.h"
#include "geometry/shapefile.h"

namespace vantrel {

namespace fs = std::filesystem;

std::string epsg_wkt(int code)
{
    // OGR allocates the WKT text, so it is copied into a std::string and then released with
    // CPLFree on both the success and the failure path.
    OGRSpatialReference srs;
    if (srs.importFromEPSG(code) != OGRERR_NONE) throw Error("Unknown CRS EPSG:" + std::to_string(code));
    char* text = nullptr;
    if (srs.exportToWkt(&text) != OGRERR_NONE || text == nullptr) {
        CPLFree(text);
        throw Error("Cannot write EPSG:" + std::to_string(code) + " as WKT");
    }
    std::string wkt(text);
    CPLFree(text);
    return wkt;
}

namespace {

Geometry rectangle(double x0, double y0, double x1, double y1)
{
    return make_polygon({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}});
}

// One square per real cell, in plan order, so `CellIndex` equals the position.
GeometryTable cell_table(const SampleOptions& o)
{
    const std::size_t n = static_cast<std::size_t>(o.cells_x) * o.cells_y;
    GeometryTable table(n);
    std::vector<std::int64_t> index(n);
    std::vector<Geometry> squares;
    squares.reserve(n);
    for (int j = 0; j < o.cells_y; ++j)
        for (int i = 0; i < o.cells_x; ++i) {
            // Squares follow the mesh's row-by-row numbering j * nx + i, which is what makes the
            // index equal the plan's cell index.
            index[squares.size()] = static_cast<std::int64_t>(squares.size());
            squares.push_back(rectangle(o.origin_x + i * o.cell_size, o.origin_y + j * o.cell_size,
                                        o.origin_x + (i + 1) * o.cell_size, o.origin_y + (j + 1) * o.cell_size));
        }
    table.add_column(Column::integers("CellIndex", std::move(index)));
    table.set_geometry(std::move(squares));
    table.set_crs(epsg_wkt(kSampleCellsEpsg));
    return table;
}

// Whole blocks of cells, column by column from the inflow to the outlet and
// south to north within a column. Their edges lie on cell edges, so every
// cell centroid is half a cell inside exactly one rectangle.
GeometryTable wasp_table(const SampleOptions& o)
{
    // Integer division spreads the remainder over the later blocks: 10 cells in 3 blocks give
    // edges 0, 3, 6 and 10, so the widths are 3, 3 and 4.
    auto edge = [](int block, int blocks, int cells) { return block * cells / blocks; };
    GeometryTable table(static_cast<std::size_t>(o.wasp_columns) * o.wasp_rows);
    std::vector<std::string> names;
    std::vector<Geometry> blocks;
    for (int c = 0; c < o.wasp_columns; ++c)
        for (int r = 0; r < o.wasp_rows; ++r) {
            names.push_back("Col " + std::to_string(c + 1) + " Row " + std::to_string(r + 1));
            const double s = o.cell_size;
            blocks.push_back(rectangle(o.origin_x + edge(c, o.wasp_columns, o.cells_x) * s,
                                       o.origin_y + edge(r, o.wasp_rows, o.cells_y) * s,
                                       o.origin_x + edge(c + 1, o.wasp_columns, o.cells_x) * s,
                                       o.origin_y + edge(r + 1, o.wasp_rows, o.cells_y) * s));
        }
    table.add_column(Column::texts("Name", std::move(names)));
    table.set_geometry(std::move(blocks));
    table.set_crs(epsg_wkt(kSampleCellsEpsg));
    // The blocks are laid out in the cells' CRS and only then reprojected to the WASP CRS, so
    // their edges follow the cell edges before the transform.
    return reproject(table, epsg_wkt(kSampleWaspEpsg));
}

void write_project_file(const std::string& path, const SampleOptions& o)
{
    const StartDateTime& s = o.start;
    // One setting per line, in this fixed order, each ended by kLineEnd. The start time is six
    // comma-separated integers with no zero padding.
    const std::string lines[] = {
        kSampleCellsFile,
        kSampleWaspFile,
        kSamplePlanFile,
        kSampleOutputFolder,
        "Standard",
        number_text(0.05),  // minimum depth
        number_text(0.0),   // minimum volume
        number_text(1),     // layers
        number_text(0),     // segment flag
        number_text(1),     // filter off
        "Hydrodynamic",
        number_text(static_cast<double>(o.interval_seconds)),
        std::to_string(s.Year) + "," + std::to_string(s.Month) + "," + std::to_string(s.Day) + "," +
            std::to_string(s.Hour) + "," + std::to_string(s.Minute) + "," + std::to_string(s.Second),
        number_text(0.1),   // sediment depth
        number_text(10),    // sampling rate
        number_text(0.8),   // cutoff
        number_text(2),     // flow adjustment on
        number_text(1),     // aggregation multiplier
    };
    std::string text;
    for (const std::string& line : lines) text += line + kLineEnd;
    // The second function turns an Error from the write into a WriteError that names the project
    // file.
    restated(
        [&] {
            AtomicFile out(path);
            out.write(text);
            out.commit();
        },
        [&](const Error& e) { return WriteError("Cannot write the project file " + path + ": " + e.what()); });
}

// The shapefile and whichever sidecars the writer made.
void list_shapefile(const fs::path& shp, std::vector<std::string>& written)
{
    // Only the files that exist are listed, since this code does not decide which sidecars the
    // shapefile writer makes.
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
        fs::path part = shp;
        part.replace_extension(ext);
        if (fs::exists(part)) written.push_back(part.string());
    }
}

}  // namespace

SampleProject make_sample_project(const std::string& dir, const SampleOptions& options)
{
    validate_sample_options(options);
    const fs::path folder(dir);
    std::error_code ec;
    // create_directories also makes dir itself when it is missing. The error-code form turns a
    // failure into an Error with the folder's path.
    fs::create_directories(folder / kSampleOutputFolder, ec);
    if (ec) throw Error("Cannot create the folder " + (folder / kSampleOutputFolder).string() + ": " + ec.message());

    SampleProject project;
    project.plan = (folder / kSamplePlanFile).string();
    project.cells_shapefile = (folder / kSampleCellsFile).string();
    project.wasp_shapefile = (folder / kSampleWaspFile).string();
    project.project_file = (folder / kSampleProjectFile).string();

    // The plan goes first; its returned frame supplies the counts reported at the end.
    const PlanContents plan = write_sample_plan(project.plan, options);
    project.written.push_back(project.plan);

    write_shapefile(cell_table(options), project.cells_shapefile);
    list_shapefile(project.cells_shapefile, project.written);
    write_shapefile(wasp_table(options), project.wasp_shapefile);
    list_shapefile(project.wasp_shapefile, project.written);

    write_project_file(project.project_file, options);
    project.written.push_back(project.project_file);

    project.real_cells = plan.cell_count;
    // Per-cell arrays hold real cells and then ghosts, so the ghost count is the total minus the
    // real cells.
    project.ghost_cells = static_cast<int>(plan.cells()) - plan.cell_count;
    project.faces = static_cast<int>(plan.faces());
    project.steps = plan.steps;
    project.interval_seconds = plan.interval_seconds;
    project.wasp_polygons = options.wasp_columns * options.wasp_rows;
    return project;
}

}  // namespace vantrel
