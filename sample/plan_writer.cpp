/*
 * Writes a plan results file in HDF5 from a PlanContents. After validate, it creates the file and
 * writes, in order: the projection if one is given, the 2D flow area geometry, the boundary
 * condition lines, the plan information and the results. The large time series are pulled from a
 * PlanSeriesSource a block of rows at a time. The overload for whole contents wraps them in
 * WholeSeries and uses a single block. HDF5's automatic error printing is off while writing;
 * failures surface as Error.
 */
#include "sample/plan_writer.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/error.h"
#include "sample/hdf5_output.h"

namespace vantrel {

namespace {

using namespace h5out;

// make_groups creates every missing group on this path. The time, date stamp, area and boundary
// series all go under it.
const char* const kTimeSeries = "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series";

// Time stamps of the series are upper case: 01JAN2021 00:00:00.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void require(bool condition, const std::string& what)
{
    // Every content check carries this prefix, which sets it apart from HDF5 write failures.
    if (!condition) throw Error("Plan contents: " + what);
}

void validate(const PlanContents& p)
{
    const std::size_t cells = p.cells();
    const std::size_t faces = p.faces();
    // A negative step count becomes zero here so the size products stay meaningful. The step count
    // itself is rejected further down.
    const std::size_t steps = static_cast<std::size_t>(std::max(p.steps, 0));
    // The name must fit the 16-byte Name field of the area's Attributes record.
    require(!p.area_name.empty() && p.area_name.size() <= 16, "the area name must have 1 to 16 bytes");
    require(p.cell_count >= 0 && static_cast<std::size_t>(p.cell_count) <= cells, "more real cells than cells");
    require(p.cell_minimum_elevation.size() == cells, "one minimum elevation per cell");
    require(p.cell_center.size() == 2 * cells, "one centre per cell");
    require(p.face_cells.size() == 2 * faces, "two cells per face");
    require(p.face_facepoints.size() == 2 * faces, "two face points per face");
    require(p.face_normal_length.size() == 3 * faces, "a normal and a length per face");
    // Cell face points are optional. When present, they form cells rows of cell_facepoint_width
    // indexes each.
    require(p.cell_facepoints.empty() || (p.cell_facepoint_width > 0 &&
                                          p.cell_facepoints.size() == cells * static_cast<std::size_t>(p.cell_facepoint_width)),
            "face points of every cell");
    require(p.face_area_info.empty() || p.face_area_info.size() == 2 * faces, "an area table per face");
    require(p.face_area_values.size() % 4 == 0, "area table rows of four values");
    // Each face has a (start, count) pair into rows of four area values. With 40 values there are
    // 10 rows, so (8, 2) passes and (8, 3) fails.
    for (std::size_t f = 0; f < p.face_area_info.size() / 2; ++f)
        require(p.face_area_info[2 * f] >= 0 && p.face_area_info[2 * f + 1] >= 0 &&
                    static_cast<std::size_t>(p.face_area_info[2 * f] + p.face_area_info[2 * f + 1]) <=
                        p.face_area_values.size() / 4,
                "an area table within its rows");
    require(p.steps > 0 && p.interval_seconds > 0, "at least one step and a positive interval");
    for (const int c : p.face_cells) require(c >= 0 && static_cast<std::size_t>(c) < cells, "a face cell out of range");
    for (const PlanBoundaryLine& line : p.lines) {
        const std::size_t n = line.faces.size();
        require(!line.name.empty() && line.name.size() <= 32, "a line name must have 1 to 32 bytes");
        // A line of n faces has n + 1 face points and stations, and face f spans entries f and f +
        // 1.
        require(line.face_points.size() == n + 1 && line.stations.size() == n + 1, "faces + 1 points per line");
        // The polyline is flat x, y pairs. Its even size keeps the length loop in
        // write_boundary_lines inside the vector.
        require(line.polyline.size() >= 4 && line.polyline.size() % 2 == 0, "a polyline of two points or more");
        require(line.flow_per_face.size() == steps * n && line.stage_per_face.size() == steps * n,
                "steps x faces flows and stages per line");
        require(line.flow.size() == steps && line.stage.size() == steps, "one line flow and stage per step");
        for (const int f : line.faces) require(f >= 0 && static_cast<std::size_t>(f) < faces, "a line face out of range");
    }
}

// These checks are for whole contents only. Face flow may have any size when write_face_flow is
// false, because it is not written then.
void validate_series(const PlanContents& p)
{
    const std::size_t cells = p.cells();
    const std::size_t faces = p.faces();
    const std::size_t steps = static_cast<std::size_t>(std::max(p.steps, 0));
    require(p.water_surface.size() == steps * cells && p.cell_volume.size() == steps * cells,
            "steps x cells water surfaces and volumes");
    require((p.face_flow.size() == steps * faces || !p.write_face_flow) && p.face_velocity.size() == steps * faces,
            "steps x faces flows and velocities");
}

// The big series of contents held whole.
class WholeSeries : public PlanSeriesSource {
public:
    explicit WholeSeries(const PlanContents& plan) : plan_(plan) {}
    // Returns a pointer to row first of the flat row-major vector. The count goes unused because
    // validate_series made sure the whole series is present.
    const float* rows(PlanSeries series, std::size_t first, std::size_t) override
    {
        switch (series) {
        case PlanSeries::CellVolume: return plan_.cell_volume.data() + first * plan_.cells();
        case PlanSeries::FaceFlow: return plan_.face_flow.data() + first * plan_.faces();
        case PlanSeries::FaceVelocity: return plan_.face_velocity.data() + first * plan_.faces();
        case PlanSeries::WaterSurface: return plan_.water_surface.data() + first * plan_.cells();
        }
        // Reached only for a value outside the four enumerators.
        return nullptr;
    }

private:
    const PlanContents& plan_;
};

void write_geometry(hid_t file, const PlanContents& p)
{
    const Id areas = make_groups(file, "/Geometry/2D Flow Areas");
    // A single compound record. The indices passed to text, real and integer below are positions
    // in this field list.
    Records attributes;
    using K = Records::Kind;
    attributes.field("Name", K::Text, 16)
        .field("Mann", K::Float)
        .field("Cell Vol Tol", K::Float)
        .field("Cell Min Area Fraction", K::Float)
        .field("Face Profile Tol", K::Float)
        .field("Face Area Tol", K::Float)
        .field("Face Conv Ratio", K::Float)
        .field("Laminar Depth", K::Float)
        .field("Spacing dx", K::Float)
        .field("Spacing dy", K::Float)
        .field("Shift dx", K::Float)
        .field("Shift dy", K::Float)
        .field("Cell Count", K::Int);
    attributes.resize(1);
    attributes.text(0, 0, p.area_name);
    // These seven values go, in order, to fields 1 to 7, Mann through Laminar Depth.
    const float settings[] = {0.035f, 0.01f, 0.01f, 0.01f, 0.01f, 0.02f, 0.2f};
    for (std::size_t i = 0; i < std::size(settings); ++i) attributes.real(0, 1 + i, settings[i]);
    // One spacing fills both Spacing dx and Spacing dy. Shift dx and Shift dy, fields 10 and 11,
    // keep the zeros from resize.
    attributes.real(0, 8, static_cast<float>(p.cell_spacing));
    attributes.real(0, 9, static_cast<float>(p.cell_spacing));
    attributes.integer(0, 12, p.cell_count);
    attributes.write(areas.get(), "Attributes");

    const Id area = make_group(areas.get(), p.area_name);
    write_array(area.get(), "Cells Center Coordinate", p.cell_center, 2);
    write_array(area.get(), "Cells Minimum Elevation", p.cell_minimum_elevation);
    write_array(area.get(), "Cells Surface Area", p.cell_surface_area);
    write_array(area.get(), "FacePoints Coordinate", p.facepoint_coordinate, 2);
    {
        // Scoped so the dataset closes right after its attribute is written.
        const Id faces = write_array(area.get(), "Faces Cell Indexes", p.face_cells, 2);
        write_text_attribute(faces.get(), "Row", "Face");
    }
    write_array(area.get(), "Faces FacePoint Indexes", p.face_facepoints, 2);
    write_array(area.get(), "Faces NormalUnitVector and Length", p.face_normal_length, 3);
    if (!p.cell_facepoints.empty())
        write_array(area.get(), "Cells FacePoint Indexes", p.cell_facepoints,
                    static_cast<std::size_t>(p.cell_facepoint_width));
    if (!p.face_area_info.empty()) {
        write_array(area.get(), "Faces Area Elevation Info", p.face_area_info, 2);
        write_array(area.get(), "Faces Area Elevation Values", p.face_area_values, 4);
    }
}

void write_boundary_lines(hid_t file, const PlanContents& p)
{
    const Id group = make_groups(file, "/Geometry/Boundary Condition Lines");
    using K = Records::Kind;

    Records attributes;
    // There is one Attributes record per line, and in External Faces one record per face across
    // all lines, so the face total is counted first to size that buffer.
    attributes.field("Name", K::Text, 32).field("SA-2D", K::Text, 16).field("Type", K::Text, 8).field("Length", K::Float);
    attributes.resize(p.lines.size());
    Records external;
    external.field("BC Line ID", K::Int)
        .field("Face Index", K::Int)
        .field("FP Start Index", K::Int)
        .field("FP End Index", K::Int)
        .field("Station Start", K::Float)
        .field("Station End", K::Float);
    std::size_t face_total = 0;
    for (const PlanBoundaryLine& line : p.lines) face_total += line.faces.size();
    external.resize(face_total);

    std::vector<int> info;
    std::vector<int> parts;
    std::vector<double> points;
    std::size_t record = 0;
    for (std::size_t id = 0; id < p.lines.size(); ++id) {
        const PlanBoundaryLine& line = p.lines[id];
        double length = 0.0;
        // The length is the sum of segment lengths: points (0,0), (3,4), (3,10) give 5 + 6 = 11.
        for (std::size_t k = 2; k < line.polyline.size(); k += 2)
            length += std::hypot(line.polyline[k] - line.polyline[k - 2], line.polyline[k + 1] - line.polyline[k - 1]);
        attributes.text(id, 0, line.name);
        attributes.text(id, 1, p.area_name);
        attributes.text(id, 2, "External");
        attributes.real(id, 3, static_cast<float>(length));
        // record keeps counting across lines, so each line's faces follow the previous line's.
        for (std::size_t f = 0; f < line.faces.size(); ++f, ++record) {
            external.integer(record, 0, static_cast<std::int32_t>(id));
            external.integer(record, 1, line.faces[f]);
            external.integer(record, 2, line.face_points[f]);
            external.integer(record, 3, line.face_points[f + 1]);
            external.real(record, 4, static_cast<float>(line.stations[f]));
            external.real(record, 5, static_cast<float>(line.stations[f + 1]));
        }
        // All polylines share one points array. Each Info row is the first point, the point count,
        // the line id and 1, so lines of 3 and 2 points give (0, 3, 0, 1) and (3, 2, 1, 1).
        const int first_point = static_cast<int>(points.size() / 2);
        const int point_count = static_cast<int>(line.polyline.size() / 2);
        info.insert(info.end(), {first_point, point_count, static_cast<int>(id), 1});
        parts.insert(parts.end(), {first_point, point_count});
        points.insert(points.end(), line.polyline.begin(), line.polyline.end());
    }
    attributes.write(group.get(), "Attributes");
    external.write(group.get(), "External Faces");
    write_array(group.get(), "Polyline Info", info, 4);
    write_array(group.get(), "Polyline Parts", parts, 2);
    write_array(group.get(), "Polyline Points", points, 2);
}

// Created whole, then filled block by block and closed before the next
// series, so its chunks take the same places in the file as one write would
// give them.
void write_series(hid_t group, const PlanContents& p, PlanSeries series, PlanSeriesSource& source,
                  std::size_t block_rows)
{
    const bool per_cell = series == PlanSeries::CellVolume || series == PlanSeries::WaterSurface;
    const std::size_t width = per_cell ? p.cells() : p.faces();
    const char* name = series == PlanSeries::CellVolume ? "Cell Volume"
                       : series == PlanSeries::FaceFlow ? "Face Flow"
                       : series == PlanSeries::FaceVelocity ? "Face Velocity"
                                                            : "Water Surface";
    // With no cells or faces, an empty one-dimensional array is written instead, because
    // write_rows accepts only rank-2 datasets.
    if (width == 0) {
        write_array(group, name, std::vector<float>{}, 0, p.time_series_deflate_level);  // as an empty whole array
        return;
    }
    const std::size_t steps = static_cast<std::size_t>(p.steps);
    const Id dataset = create_dataset(group, name, H5T_IEEE_F32LE, steps, width, p.time_series_deflate_level);
    // 10 steps in blocks of 4 ask the source for rows 0-3, 4-7 and 8-9, in that order.
    for (std::size_t first = 0; first < steps; first += block_rows) {
        const std::size_t count = std::min(block_rows, steps - first);
        write_rows(dataset.get(), H5T_NATIVE_FLOAT, first, count, source.rows(series, first, count), name);
    }
}

void write_results(hid_t file, const PlanContents& p, PlanSeriesSource& source, std::size_t block_rows)
{
    const Id series = make_groups(file, kTimeSeries);
    const std::size_t steps = static_cast<std::size_t>(p.steps);

    std::vector<double> days(steps);
    std::vector<std::string> stamps(steps);
    // Time is in days from the start: with a 3600-second interval, step 1 is 3600 / 86400 ≈
    // 0.0417. Each stamp is the upper-cased plan time plus one space, for example the 19 bytes of
    // "01JAN2021 00:00:00 ".
    for (std::size_t t = 0; t < steps; ++t) {
        const long long seconds = static_cast<long long>(t) * p.interval_seconds;
        days[t] = static_cast<double>(seconds) / 86400.0;
        stamps[t] = upper(plan_time_text(add_seconds(p.start, seconds))) + " ";
    }
    {
        const Id time = write_array(series.get(), "Time", days);
        write_text_attribute(time.get(), "Time", "Days", H5T_STR_SPACEPAD);
    }
    {
        // Stamps are joined without separators. The space-padded type, as wide as the first stamp,
        // splits them back into one string per step.
        const std::size_t width = stamps.empty() ? 1 : stamps[0].size();
        const Id type = fixed_string_type(width, H5T_STR_SPACEPAD);
        const Id dataset = create_dataset(series.get(), "Time Date Stamp", type.get(), steps, 0);
        std::string bytes;
        for (const std::string& s : stamps) bytes += s;
        write_values(dataset.get(), type.get(), bytes.data(), "Time Date Stamp");
    }

    const Id areas = make_group(series.get(), "2D Flow Areas");
    const Id area = make_group(areas.get(), p.area_name);
    const Id area_lines = make_group(area.get(), "Boundary Conditions");
    // The series are written in a fixed order, and Face Flow only when write_face_flow is set.
    for (const PlanSeries s :
         {PlanSeries::CellVolume, PlanSeries::FaceFlow, PlanSeries::FaceVelocity, PlanSeries::WaterSurface})
        if (s != PlanSeries::FaceFlow || p.write_face_flow) write_series(area.get(), p, s, source, block_rows);

    const Id top_lines = make_group(series.get(), "Boundary Conditions");
    for (const PlanBoundaryLine& line : p.lines) {
        const std::size_t n = line.faces.size();
        {
            // Per-face flow is written twice: here under the area, and again under the top-level
            // Boundary Conditions group. Each copy carries the line's face indexes in a Faces
            // attribute.
            const Id d = write_array(area_lines.get(), line.name + " - Flow per Face", line.flow_per_face, n);
            write_int_attribute(d.get(), "Faces", line.faces);
        }
        // Row t is (stage, flow) for step t.
        std::vector<float> stage_flow(2 * steps);
        for (std::size_t t = 0; t < steps; ++t) {
            stage_flow[2 * t] = line.stage[t];
            stage_flow[2 * t + 1] = line.flow[t];
        }
        {
            const Id d = write_array(top_lines.get(), line.name, stage_flow, 2);
            write_text_attribute(d.get(), "2D Area", p.area_name, H5T_STR_SPACEPAD);
        }
        {
            const Id d = write_array(top_lines.get(), line.name + " - Flow per Face", line.flow_per_face, n);
            write_text_attribute(d.get(), "2D Area", p.area_name, H5T_STR_SPACEPAD);
            write_int_attribute(d.get(), "Faces", line.faces);
        }
        {
            const Id d = write_array(top_lines.get(), line.name + " - Stage per Face", line.stage_per_face, n);
            write_text_attribute(d.get(), "2D Area", p.area_name, H5T_STR_SPACEPAD);
            write_int_attribute(d.get(), "Faces", line.faces);
        }
    }
}

void write_plan_information(hid_t file, const PlanContents& p)
{
    const Id info = make_groups(file, "/Plan Data/Plan Information");
    const std::string start = plan_time_text(p.start);
    // The end is the time of the last step, start + (steps - 1) x interval. For example, 25 hourly
    // steps from 01Jan2021 00:00:00 end at 02Jan2021 00:00:00. These texts keep their mixed-case
    // months.
    const std::string end = plan_time_text(add_seconds(p.start, static_cast<long long>(p.steps - 1) * p.interval_seconds));
    write_text_attribute(info.get(), "Base Output Interval", interval_text(p.interval_seconds));
    write_text_attribute(info.get(), "Computation Time Step Base", "10SEC");
    write_text_attribute(info.get(), "Plan Name", "Sample");
    write_text_attribute(info.get(), "Plan ShortID", "Sample");
    write_text_attribute(info.get(), "Simulation End Time", end);
    write_text_attribute(info.get(), "Simulation Start Time", start);
    write_text_attribute(info.get(), "Time Window", start + " to " + end);
}

}  // namespace

void write_plan_file(const std::string& path, const PlanContents& plan)
{
    // Series sizes are checked before WholeSeries hands out pointers into them.
    validate_series(plan);
    WholeSeries whole(plan);
    // One block spans all steps, so each series takes a single write. The max keeps the block size
    // at least one when steps is not positive.
    write_plan_file(path, plan, whole, static_cast<std::size_t>(std::max(plan.steps, 1)));
}

void write_plan_file(const std::string& path, const PlanContents& plan, PlanSeriesSource& source,
                     std::size_t block_rows)
{
    // Contents and block size are checked before the file is created, so bad input creates no
    // file.
    validate(plan);
    require(block_rows > 0, "blocks of at least one row");
    // The current automatic error handler is saved and then disabled, so HDF5 prints no error
    // stack. It is restored on both the error path and the normal path.
    H5E_auto2_t handler = nullptr;
    void* data = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &handler, &data);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    try {
        // H5F_ACC_TRUNC replaces any existing file at path. The raw id is checked so the error
        // names the path.
        const hid_t id = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        if (id < 0) throw Error("Cannot create the plan file " + path);
        {
            // The file closes at the end of this block, still inside the try and with error
            // printing off.
            Id file(id, H5Fclose, "the file");
            if (!plan.projection.empty()) {
                const Id root(H5Gopen2(file.get(), "/", H5P_DEFAULT), H5Gclose, "the root group");
                write_text_attribute(root.get(), "Projection", plan.projection);
            }
            write_geometry(file.get(), plan);
            write_boundary_lines(file.get(), plan);
            write_plan_information(file.get(), plan);
            write_results(file.get(), plan, source, block_rows);
            // Flushing before the close lets a failure to write buffered data throw an Error.
            check(H5Fflush(file.get(), H5F_SCOPE_LOCAL), "the file " + path);
        }
    } catch (...) {
        H5Eset_auto2(H5E_DEFAULT, handler, data);
        throw;
    }
    H5Eset_auto2(H5E_DEFAULT, handler, data);
}

}  // namespace vantrel

