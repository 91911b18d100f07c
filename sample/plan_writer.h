#pragma once
// A writer of plan results files laid out like HEC-RAS 6 writes them for one
// 2D flow area: the geometry, the boundary condition lines, the time series
// of the area and of its lines, and the plan information. Used by the sample
// project and by tests that need plans of their own shape.
#include <cstddef>
#include <string>
#include <vector>

#include "hecras/start_date_time.h"

namespace vantrel {

struct PlanBoundaryLine {
    std::string name;
    std::vector<int> faces;              // face positions in line order
    std::vector<int> face_points;        // faces + 1 face points along the line
    std::vector<double> stations;        // faces + 1 distances along the line
    std::vector<double> polyline;        // x, y pairs
    std::vector<float> flow_per_face;    // steps x faces
    std::vector<float> stage_per_face;   // steps x faces
    std::vector<float> flow;             // steps: the whole line
    std::vector<float> stage;            // steps: the whole line
};

// Per-cell arrays hold the real cells followed by the ghost cells; all
// series are steps x items, row-major.
struct PlanContents {
    std::string area_name;
    std::string projection;                    // the root's "Projection" (WKT); none when empty
    int cell_count = 0;                        // real cells
    double cell_spacing = 0.0;
    std::vector<float> cell_surface_area;
    std::vector<float> cell_minimum_elevation;
    std::vector<double> cell_center;           // cells x 2
    std::vector<double> facepoint_coordinate;  // face points x 2
    std::vector<int> face_cells;               // faces x 2
    std::vector<int> face_facepoints;          // faces x 2
    std::vector<float> face_normal_length;     // faces x 3: unit normal, length
    // Each cell's face points, padded with -1: cells x cell_facepoint_width.
    std::vector<int> cell_facepoints;
    int cell_facepoint_width = 0;
    // Each face's (first row, row count) into (elevation, area, wetted
    // perimeter, Manning's n) rows.
    std::vector<int> face_area_info;           // faces x 2
    std::vector<float> face_area_values;       // rows x 4

    int steps = 0;
    int interval_seconds = 0;
    StartDateTime start;
    std::vector<float> water_surface;          // steps x cells
    std::vector<float> cell_volume;            // steps x cells
    std::vector<float> face_flow;              // steps x faces
    bool write_face_flow = true;               // false: no "Face Flow", as HEC-RAS writes unless asked
    std::vector<float> face_velocity;          // steps x faces
    std::vector<PlanBoundaryLine> lines;
    int time_series_deflate_level = -1;       // -1: uncompressed, in chunks of up to 16384 values

    std::size_t cells() const { return cell_surface_area.size(); }
    std::size_t faces() const { return face_cells.size() / 2; }
};

// HEC-RAS interval text: "30SEC", "10MIN", "2HOUR", "1DAY".
std::string interval_text(int seconds);
// "01Jan2021 00:00:00", as in the plan information.
std::string plan_time_text(const StartDateTime& t);
// t moved by the given number of seconds, calendar included.
StartDateTime add_seconds(const StartDateTime& t, long long seconds);

// Replaces the file at path. Writes nothing time-dependent, so the same
// contents give the same bytes. Throws Error on inconsistent array sizes or
// when the file cannot be written.
void write_plan_file(const std::string& path, const PlanContents& plan);

// The four big time series of the area, in the order the file stores them.
enum class PlanSeries { CellVolume, FaceFlow, FaceVelocity, WaterSurface };

// Hands the writer the big time series a block of rows at a time, for plans
// whose series do not fit in memory. The writer asks for one series after
// the other in the order above, each from its first row to its last.
class PlanSeriesSource {
public:
    virtual ~PlanSeriesSource() = default;
    // Rows [first, first + count) of the series, row-major: count x cells
    // or count x faces values, valid until the next call.
    virtual const float* rows(PlanSeries series, std::size_t first, std::size_t count) = 0;
};

// As above, but the big series come from source in blocks of at most
// block_rows rows (at least one) and those of plan are not read: the bytes
// are those of the same values written whole.
void write_plan_file(const std::string& path, const PlanContents& plan, PlanSeriesSource& source,
                     std::size_t block_rows);

}  // namespace vantrel
