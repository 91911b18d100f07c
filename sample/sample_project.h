#pragma once
// The sample project: a synthetic rectangular channel written as a HEC-RAS
// plan results file, its cell shapefile, a WASP grid shapefile in another
// CRS and a project file that ties them together. Deterministic: the same
// options give the same plan file, byte for byte.
#include <string>
#include <vector>

#include "sample/plan_writer.h"

namespace vantrel {

inline constexpr const char* kSampleAreaName = "Sample Area";
inline constexpr const char* kSampleInflowLine = "Upstream Inflow";
inline constexpr const char* kSampleOutletLine = "Downstream Outlet";
inline constexpr const char* kSamplePlanFile = "plan.p01.hdf";
inline constexpr const char* kSampleCellsFile = "HECRAS_Cells.shp";
inline constexpr const char* kSampleWaspFile = "WASP_Grid.shp";
inline constexpr const char* kSampleProjectFile = "sample_project.txt";
inline constexpr const char* kSampleOutputFolder = "output";
// NAD83 / UTM zone 17N for the cells; WGS 84 lon/lat for the WASP grid.
inline constexpr int kSampleCellsEpsg = 26917;
inline constexpr int kSampleWaspEpsg = 4326;

// The defaults make the small sample; larger values make synthetic plans
// of the same kind for tests and benchmarks.
struct SampleOptions {
    int cells_x = 24;                 // along the channel, west to east
    int cells_y = 10;                 // across it, south to north
    double cell_size = 20.0;          // metres
    double origin_x = 445200.0;       // south-west corner in the cell CRS
    double origin_y = 4452400.0;
    int steps = 25;                   // output steps; odd for the sample
    int interval_seconds = 600;
    StartDateTime start{2021, 1, 1, 0, 0, 0};
    int wasp_columns = 6;             // WASP rectangles along the channel
    int wasp_rows = 2;                // and across it
    // The four big time series in chunks of whole time rows, deflated at
    // this level as HEC-RAS stores them; -1 leaves them uncompressed.
    int time_series_deflate_level = -1;
    // false writes no "Face Flow", as HEC-RAS does unless asked for it.
    bool face_flow = true;
};

struct SampleProject {
    std::string plan;                 // paths as written
    std::string cells_shapefile;
    std::string wasp_shapefile;
    std::string project_file;
    std::vector<std::string> written; // every file written, sidecars included

    int real_cells = 0;
    int ghost_cells = 0;
    int faces = 0;
    int steps = 0;
    int interval_seconds = 0;
    int wasp_polygons = 0;
};

// The CRS of an EPSG code as WKT. Throws Error for an unknown code.
std::string epsg_wkt(int code);

// Throws Error for options that cannot make a sample (too few cells or
// steps, more WASP rectangles than cell columns or rows).
void validate_sample_options(const SampleOptions& options);

// The plan in memory, without writing anything.
PlanContents build_sample_plan(const SampleOptions& options = {});

// Writes the plan to path block_rows time steps at a time (about 64 MiB a
// block when 0), so that memory does not grow with the steps; the file is
// the one write_plan_file makes of build_sample_plan(options), byte for
// byte. Returns the plan as written, without its four big series.
PlanContents write_sample_plan(const std::string& path, const SampleOptions& options = {},
                               std::size_t block_rows = 0);

// Writes the sample into dir, creating it when missing. Throws Error.
SampleProject make_sample_project(const std::string& dir, const SampleOptions& options = {});

}  // namespace vantrel
