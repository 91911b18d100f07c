/*
 * Builds the sample's plan and writes it to a plan file. plan_frame turns the mesh into the static
 * arrays and the two boundary lines. SampleSteps advances a SampleHydraulics one output step at a
 * time and turns each step into one row of each of the four big series and one entry of each
 * line's series. build_sample_plan holds every series whole. write_sample_plan gathers only the
 * lines' series, then lets SampleSeriesSource replay the hydraulics from the first step for each
 * big series, so only one block of rows is held at a time.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "support/error.h"
#include "sample/sample_hydraulics.h"
#include "sample/sample_mesh.h"
#include "sample/sample_project.h"

namespace vantrel {

namespace {

// Where a boundary line lies. `faces` points at the mesh's west or east perimeter faces, south to
// north, and is copied at once by line_frame.
struct LinePlace {
    const char* name;
    const std::vector<int>* faces;
    int column;  // face-point column of the line: 0 west, nx east
};

// A line without its time series.
PlanBoundaryLine line_frame(const SampleMesh& m, const LinePlace& place)
{
    PlanBoundaryLine line;
    line.name = place.name;
    line.faces = *place.faces;
    // The line runs due north at the face-point column's easting. It has ny + 1 face points and
    // stations measured from the south edge; for ny = 3 and size 10 the stations are 0, 10, 20 and
    // 30.
    const double x = m.x0 + place.column * m.size;
    for (int j = 0; j <= m.ny; ++j) {
        line.face_points.push_back(m.point(place.column, j));
        line.stations.push_back(j * m.size);
    }
    line.polyline = {x, m.y0, x, m.y0 + m.ny * m.size};
    return line;
}

// The plan without any time series: the mesh, the lines, the times.
PlanContents plan_frame(const SampleMesh& m, const SampleOptions& options)
{
    // Per-cell arrays have N entries: the real cells at 0..C-1, then the ghost cells from C
    // onward.
    const std::size_t N = static_cast<std::size_t>(m.total_cells);
    const std::size_t C = static_cast<std::size_t>(m.real_cells);
    const std::size_t F = static_cast<std::size_t>(m.faces());
    const double area = m.size * m.size;

    PlanContents p;
    p.area_name = kSampleAreaName;
    p.projection = epsg_wkt(kSampleCellsEpsg);
    p.cell_count = m.real_cells;
    p.cell_spacing = m.size;
    p.cell_surface_area.assign(N, 0.0f);
    // Ghost cells keep a zero surface area and a NaN minimum elevation; only real cells are filled
    // below.
    p.cell_minimum_elevation.assign(N, std::numeric_limits<float>::quiet_NaN());
    p.cell_center.assign(2 * N, 0.0);
    for (int j = 0; j < m.ny; ++j)
        for (int i = 0; i < m.nx; ++i) {
            const int c = m.cell(i, j);
            p.cell_surface_area[c] = static_cast<float>(area);
            p.cell_minimum_elevation[c] = static_cast<float>(sample_bed_elevation(m, i, j));
            p.cell_center[2 * c] = m.x0 + (i + 0.5) * m.size;
            p.cell_center[2 * c + 1] = m.y0 + (j + 0.5) * m.size;
        }
    for (int j = 0; j <= m.ny; ++j)
        for (int i = 0; i <= m.nx; ++i) {
            p.facepoint_coordinate.push_back(m.x0 + i * m.size);
            p.facepoint_coordinate.push_back(m.y0 + j * m.size);
        }
    // Ghost g is cell C + g, because perimeter() numbers the ghosts in the order it makes them.
    // Its centre is the midpoint of its perimeter face.
    for (std::size_t g = 0; g < m.ghost_face.size(); ++g) {
        const int f = m.ghost_face[g];
        for (int axis = 0; axis < 2; ++axis)
            p.cell_center[2 * (C + g) + axis] = 0.5 * (p.facepoint_coordinate[2 * m.point_start[f] + axis] +
                                                       p.facepoint_coordinate[2 * m.point_end[f] + axis]);
    }
    for (std::size_t f = 0; f < F; ++f) {
        p.face_cells.insert(p.face_cells.end(), {m.first[f], m.second[f]});
        p.face_facepoints.insert(p.face_facepoints.end(), {m.point_start[f], m.point_end[f]});
        // The unit normal points from the first cell to the second: (sign, 0) across x and (0,
        // sign) across y. Its length is always the cell size.
        const float s = static_cast<float>(m.sign[f]);
        p.face_normal_length.insert(p.face_normal_length.end(),
                                    {m.across_x[f] ? s : 0.0f, m.across_x[f] ? 0.0f : s, static_cast<float>(m.size)});
    }

    // The whole mesh a HEC-RAS plan holds, so that cells can be made from it.
    p.cell_facepoint_width = 4;
    p.cell_facepoints.assign(4 * N, -1);
    for (int j = 0; j < m.ny; ++j)
        for (int i = 0; i < m.nx; ++i) {
            // A real cell's corners run counterclockwise from its south-west point. A ghost cell's
            // row holds only its face's two ends, and its last two slots stay -1.
            int* corners = p.cell_facepoints.data() + 4 * m.cell(i, j);
            corners[0] = m.point(i, j);
            corners[1] = m.point(i + 1, j);
            corners[2] = m.point(i + 1, j + 1);
            corners[3] = m.point(i, j + 1);
        }
    for (std::size_t g = 0; g < m.ghost_face.size(); ++g) {
        p.cell_facepoints[4 * (C + g)] = m.point_start[m.ghost_face[g]];
        p.cell_facepoints[4 * (C + g) + 1] = m.point_end[m.ghost_face[g]];
    }
    // A vertical-sided face from the higher of its cells' beds: area = length x depth.
    for (std::size_t f = 0; f < F; ++f) {
        // A ghost side has no bed of its own, so the real cell's bed stands in for it.
        const float a = p.cell_minimum_elevation[m.first[f]];
        const float b = m.is_ghost(m.second[f]) ? a : p.cell_minimum_elevation[m.second[f]];
        const float bottom = std::max(a, b);
        const float length = static_cast<float>(m.size);
        // Face f owns rows 2f and 2f + 1. At the bottom, area and wetted perimeter are zero. One
        // metre higher, the area is length x 1 and the wetted perimeter is length + 2. For size 10
        // and bottom 181.9 the rows are (181.9, 0, 0, 0.035) and (182.9, 10, 12, 0.035).
        p.face_area_info.insert(p.face_area_info.end(), {static_cast<int>(2 * f), 2});
        p.face_area_values.insert(p.face_area_values.end(),
                                  {bottom, 0.0f, 0.0f, 0.035f, bottom + 1.0f, length, length + 2.0f, 0.035f});
    }

    p.steps = options.steps;
    p.interval_seconds = options.interval_seconds;
    p.write_face_flow = options.face_flow;
    p.time_series_deflate_level = options.time_series_deflate_level;
    p.start = options.start;
    // The inflow line takes the west perimeter faces on column 0, and the outlet takes the east
    // ones on column nx.
    p.lines.push_back(line_frame(m, {kSampleInflowLine, &m.west_faces, 0}));
    p.lines.push_back(line_frame(m, {kSampleOutletLine, &m.east_faces, m.nx}));
    return p;
}

// The plan's time series one output step at a time, from the hydraulics of
// that step. The plan held whole and the plan written block by block both
// take their values from here.
class SampleSteps {
public:
    // Bed elevations are fixed and computed once. Depths exist only after advance, so fill and
    // add_step_to must follow at least one advance.
    SampleSteps(const SampleMesh& m, const SampleOptions& options)
        : m_(m), hydraulics_(m, options), area_(m.size * m.size), bed_(m.real_cells), depth_(m.real_cells)
    {
        for (int j = 0; j < m.ny; ++j)
            for (int i = 0; i < m.nx; ++i) bed_[m.cell(i, j)] = sample_bed_elevation(m, i, j);
    }

    void advance()
    {
        hydraulics_.advance();
        const std::vector<double>& volume = hydraulics_.volume();
        // Cells are flat-bottomed squares, so depth is volume over plan area: 150 m3 in a 10 m
        // cell gives 1.5 m.
        for (std::size_t c = 0; c < depth_.size(); ++c) depth_[c] = volume[c] / area_;
    }

    std::size_t width(PlanSeries series) const
    {
        const bool per_cell = series == PlanSeries::CellVolume || series == PlanSeries::WaterSurface;
        // Cell series have one value per real and ghost cell, and face series one per face.
        return static_cast<std::size_t>(per_cell ? m_.total_cells : m_.faces());
    }

    // The current step's row of one series.
    void fill(PlanSeries series, float* row) const
    {
        const std::size_t C = static_cast<std::size_t>(m_.real_cells);
        const std::size_t N = static_cast<std::size_t>(m_.total_cells);
        const std::size_t F = static_cast<std::size_t>(m_.faces());
        switch (series) {
        case PlanSeries::CellVolume:
            for (std::size_t c = 0; c < C; ++c) row[c] = static_cast<float>(hydraulics_.volume()[c]);
            // Ghost cells always report zero volume.
            for (std::size_t c = C; c < N; ++c) row[c] = 0.0f;
            break;
        case PlanSeries::WaterSurface:
            for (std::size_t c = 0; c < C; ++c) row[c] = surface(c);
            // A ghost cell shows the water surface of the cell inside.
            for (std::size_t g = 0; g < m_.ghost_face.size(); ++g) row[C + g] = row[m_.first[m_.ghost_face[g]]];
            break;
        case PlanSeries::FaceFlow:
            for (std::size_t f = 0; f < F; ++f) row[f] = static_cast<float>(flow(f));
            break;
        case PlanSeries::FaceVelocity:
            // Velocity is the flow from first to second cell divided by the wetted face area, size
            // x depth. The depth is the mean of the two cells, or the inner cell's depth on the
            // perimeter. Flow 2 m3/s, size 10 and depths 1.4 and 1.6 give 2 / 15 = 0.133 m/s.
            for (std::size_t f = 0; f < F; ++f) {
                const int a = m_.first[f];
                const int b = m_.second[f];
                const double d = m_.is_ghost(b) ? depth_[a] : 0.5 * (depth_[a] + depth_[b]);
                row[f] = static_cast<float>(flow(f) / (m_.size * d));
            }
            break;
        }
    }

    // Appends the current step to the line's series. Flow per face is
    // positive into the area on the inflow line and out of it on the
    // outlet, as HEC-RAS reports them; both run east here.
    void add_step_to(PlanBoundaryLine& line) const
    {
        double flow = 0.0;
        double stage = 0.0;
        for (const int f : line.faces) {
            // The raw east flow is used, not flow(f). West perimeter faces have sign -1, so
            // flow(f) would turn the inflow negative.
            const double q = hydraulics_.east_north_flow()[f];
            const float ws = surface(m_.first[f]);
            line.flow_per_face.push_back(static_cast<float>(q));
            line.stage_per_face.push_back(ws);
            flow += q;
            stage += ws;
        }
        line.flow.push_back(static_cast<float>(flow));
        // The line's stage is the mean of its faces' stages: 183.0, 183.2 and 183.4 give 183.2.
        line.stage.push_back(static_cast<float>(stage / line.faces.size()));
    }

private:
    double flow(std::size_t f) const
    {
        // A face listed with the cell ahead first has sign -1, so an east flow of 1.2 is stored as
        // -1.2.
        return m_.sign[f] * hydraulics_.east_north_flow()[f] + 0.0;  // walls: +0, not -0
    }
    float surface(std::size_t c) const { return static_cast<float>(bed_[c] + depth_[c]); }

    const SampleMesh& m_;
    SampleHydraulics hydraulics_;
    double area_;
    std::vector<double> bed_;    // real cells
    std::vector<double> depth_;  // real cells, this step
};

// Same order as PlanSeries and as the file stores them.
const PlanSeries kSeries[] = {PlanSeries::CellVolume, PlanSeries::FaceFlow, PlanSeries::FaceVelocity,
                              PlanSeries::WaterSurface};

std::vector<float>& series_of(PlanContents& p, PlanSeries series)
{
    switch (series) {
    case PlanSeries::CellVolume: return p.cell_volume;
    case PlanSeries::FaceFlow: return p.face_flow;
    case PlanSeries::FaceVelocity: return p.face_velocity;
    case PlanSeries::WaterSurface: break;
    }
    // Returning after the switch gives every path a return value.
    return p.water_surface;
}

// Each series is one pass over the steps from the first, so that only a
// block of rows is ever held.
class SampleSeriesSource : public PlanSeriesSource {
public:
    SampleSeriesSource(const SampleMesh& m, const SampleOptions& options) : m_(m), options_(options) {}

    const float* rows(PlanSeries series, std::size_t first, std::size_t count) override
    {
        // A request from row 0 replays the hydraulics from the first step. That is how each
        // series, asked for in turn, starts over. Any other request must continue the same series
        // at the next row. With 250 steps and 100-row blocks the calls are (0, 100), (100, 100)
        // and (200, 50), and then the next series starts at 0.
        if (first == 0)
            steps_.emplace(m_, options_);
        else if (!steps_ || series != series_ || first != next_)
            throw Error("The sample's time series are written in order only");
        series_ = series;
        const std::size_t width = steps_->width(series);
        // The block is reused on every call, which is why the returned rows last only until the
        // next call.
        block_.resize(count * width);
        for (std::size_t r = 0; r < count; ++r) {
            // One advance per row, so row r of the block is step first + r.
            steps_->advance();
            steps_->fill(series, block_.data() + r * width);
        }
        next_ = first + count;
        return block_.data();
    }

private:
    const SampleMesh& m_;
    SampleOptions options_;
    std::optional<SampleSteps> steps_;
    PlanSeries series_ = PlanSeries::CellVolume;
    std::size_t next_ = 0;
    std::vector<float> block_;
};

// 64 MiB of floats per block, used when the caller passes zero rows.
const std::size_t kBlockBytes = 64u << 20;

}  // namespace

void validate_sample_options(const SampleOptions& o)
{
    auto require = [](bool ok, const char* what) {
        if (!ok) throw Error(std::string("Sample options: ") + what);
    };
    require(o.cells_x >= 2 && o.cells_y >= 1, "at least 2 x 1 cells");
    require(o.cell_size > 0.0, "a positive cell size");
    require(o.steps >= 2, "at least two output steps");
    require(o.interval_seconds > 0, "a positive output interval");
    // No more blocks than cells, so each WASP block covers at least one whole cell in each
    // direction.
    require(o.wasp_columns >= 1 && o.wasp_columns <= o.cells_x, "1 to cells_x WASP columns");
    require(o.wasp_rows >= 1 && o.wasp_rows <= o.cells_y, "1 to cells_y WASP rows");
}

PlanContents build_sample_plan(const SampleOptions& options)
{
    const SampleMesh m = build_sample_mesh(options);
    PlanContents p = plan_frame(m, options);
    SampleSteps steps(m, options);
    const std::size_t T = static_cast<std::size_t>(options.steps);
    // Each series is sized steps x width and zero-filled up front. Row t is then filled after the
    // (t+1)-th advance.
    for (const PlanSeries s : kSeries) series_of(p, s).assign(T * steps.width(s), 0.0f);
    for (std::size_t t = 0; t < T; ++t) {
        steps.advance();
        for (const PlanSeries s : kSeries) steps.fill(s, series_of(p, s).data() + t * steps.width(s));
        for (PlanBoundaryLine& line : p.lines) steps.add_step_to(line);
    }
    return p;
}

PlanContents write_sample_plan(const std::string& path, const SampleOptions& options, std::size_t block_rows)
{
    const SampleMesh m = build_sample_mesh(options);
    PlanContents p = plan_frame(m, options);
    {
        // The lines' series are small: one pass gathers them whole.
        SampleSteps steps(m, options);
        // This pass runs only for the lines; each big series later replays the same steps through
        // the source.
        for (int t = 0; t < options.steps; ++t) {
            steps.advance();
            for (PlanBoundaryLine& line : p.lines) steps.add_step_to(line);
        }
    }
    if (block_rows == 0) {
        // With one million faces as the widest series, 64 MiB / 4 MB gives 16 rows. The 1 keeps an
        // empty mesh from dividing by zero.
        const std::size_t widest = std::max<std::size_t>({p.cells(), p.faces(), 1});
        block_rows = std::max<std::size_t>(kBlockBytes / (widest * sizeof(float)), 1);
    }
    SampleSeriesSource source(m, options);
    write_plan_file(path, p, source, block_rows);
    // The returned plan carries the frame and the lines' series but empty big series, since those
    // went straight to the file.
    return p;
}

}  // namespace vantrel
