// English units are converted with 1 ft = 0.3048 m (velocity, depth) and
// 1 ft3 = 0.0283168 m3 (volume, flow); sediment volume = Area x sediment depth
// in the map units of the cell layer, never converted.
#include "convert/run_products.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "convert/boundary_template.h"
#include "support/console.h"
#include "support/csv_writer.h"
#include "support/error.h"
#include "support/number_text.h"
#include "convert/series_stats.h"
#include "geometry/shapefile.h"
#include "products/product_files.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

constexpr double kFoot = 0.3048;
constexpr double kCubicFoot = 0.0283168;

// Creates one folder level. An existing folder is accepted and creation errors are ignored; only
// the final is_directory test decides whether it throws.
fs::path make_folder(const std::string& folder, const char* name)
{
    const fs::path path = fs::path(folder) / name;
    std::error_code ec;
    fs::create_directory(path, ec);
    if (!fs::is_directory(path, ec)) throw Error("Cannot create the folder " + path.string());
    return path;
}

// Whole numbers print without a fraction, so 12.0 prints as "12"; 12.5 goes through the real
// overload.
std::string segment_text(double s)
{
    return std::floor(s) == s ? number_text(static_cast<long long>(s)) : number_text(s);
}

// The working numbers of segment_layer's segments after the boundary segments are gone,
// ascending, and the rows of segment_layer that hold them.
void final_segments(const GeometryTable& segment_layer, const std::vector<long long>& inflow_segments,
                    const std::vector<long long>& outlet_segments, std::vector<double>& numbers,
                    std::vector<std::size_t>& rows)
{
    const Column& segment = segment_layer.column("Segment");
    segment_layer.column("Area");
    segment_layer.geometry();
    std::set<double> boundary(inflow_segments.begin(), inflow_segments.end());
    boundary.insert(outlet_segments.begin(), outlet_segments.end());
    // Keyed by number, so the output is ascending. A failed emplace means a repeated number, which
    // throws. For example, numbers 3, 1 and 5 in rows 0–2 with 5 an outlet give numbers {1, 3} and
    // rows {1, 0}.
    std::map<double, std::size_t> kept;
    for (std::size_t r = 0; r < segment_layer.row_count(); ++r) {
        const double s = segment.number(r);
        if (!std::isfinite(s)) throw Error("The segment table has a row without a segment number");
        if (boundary.count(s)) continue;
        if (!kept.emplace(s, r).second) throw Error("The segment table holds segment " + segment_text(s) + " twice");
    }
    for (const auto& [s, r] : kept) {
        numbers.push_back(s);
        rows.push_back(r);
    }
}

// The rows of series for the given segments, in their order: segments x steps.
std::vector<double> rows_of(const SeriesTable& series, const char* what, const std::vector<double>& segments)
{
    // ids[0] is taken as the segment number column; a table with no id column at all is refused.
    if (series.ids.empty()) throw Error(std::string("The segment ") + what + " series has no Segment column");
    // Maps each wanted segment to its row position in the output.
    std::map<double, std::size_t> wanted;
    for (std::size_t i = 0; i < segments.size(); ++i) wanted.emplace(segments[i], i);
    const std::size_t steps = series.columns();
    std::vector<double> out(segments.size() * steps);
    std::vector<bool> found(segments.size(), false);
    for (std::size_t r = 0; r < series.rows(); ++r) {
        // Rows for other segments are skipped, a wanted segment seen twice throws, and any wanted
        // segment never seen throws after the scan.
        const auto it = wanted.find(series.ids[0][r]);
        if (it == wanted.end()) continue;
        if (found[it->second])
            throw Error(std::string("The segment ") + what + " series holds segment " + segment_text(it->first) +
                        " twice");
        found[it->second] = true;
        std::copy(series.row(r), series.row(r) + steps, out.begin() + static_cast<std::ptrdiff_t>(it->second * steps));
    }
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (!found[i])
            throw Error(std::string("The segment ") + what + " series has no row for segment " +
                        segment_text(segments[i]));
    return out;
}

void scale(std::vector<double>& values, double factor)
{
    for (double& v : values) v *= factor;
}

// One row per distinct (From, To), ascending; each column the sum over the
// pair's rows with missing values skipped (0 when all are missing).
SeriesTable group_flows(const SeriesTable& flows)
{
    const std::size_t steps = flows.columns();
    std::map<std::pair<double, double>, std::vector<double>> sums;
    for (std::size_t r = 0; r < flows.rows(); ++r) {
        auto& sum = sums.try_emplace({flows.ids[0][r], flows.ids[1][r]}, steps, 0.0).first->second;
        const double* row = flows.row(r);
        for (std::size_t c = 0; c < steps; ++c)
            if (!std::isnan(row[c])) sum[c] += row[c];
    }
    SeriesTable out;
    out.id_names = flows.id_names;
    out.ids.assign(2, {});
    out.time_labels = flows.time_labels;
    out.values.reserve(sums.size() * steps);
    for (const auto& [pair, sum] : sums) {
        out.ids[0].push_back(pair.first);
        out.ids[1].push_back(pair.second);
        out.values.insert(out.values.end(), sum.begin(), sum.end());
    }
    return out;
}

// Rows from 0 to 0 are dropped and counted in removed; all other rows keep their order and values.
SeriesTable drop_outside_to_outside(const SeriesTable& flows, std::size_t& removed)
{
    SeriesTable out;
    out.id_names = flows.id_names;
    out.ids.assign(2, {});
    out.time_labels = flows.time_labels;
    removed = 0;
    for (std::size_t r = 0; r < flows.rows(); ++r) {
        if (flows.ids[0][r] == 0 && flows.ids[1][r] == 0) {
            ++removed;
            continue;
        }
        out.ids[0].push_back(flows.ids[0][r]);
        out.ids[1].push_back(flows.ids[1][r]);
        out.values.insert(out.values.end(), flows.row(r), flows.row(r) + flows.columns());
    }
    return out;
}

// Geometry is taken at index s - 1, so segments must be numbered 1..n in row order, as
// finish_run_products builds them. Upstream rows come first, and a segment in both sets appears
// twice.
GeometryTable boundary_layer(const GeometryTable& segments, const std::set<std::int64_t>& upstream,
                             const std::set<std::int64_t>& downstream)
{
    std::vector<std::int64_t> numbers;
    std::vector<std::string> types;
    std::vector<Geometry> shapes;
    const auto add = [&](const std::set<std::int64_t>& set, const char* type) {
        for (std::int64_t s : set) {
            numbers.push_back(s);
            types.emplace_back(type);
            shapes.push_back(segments.geometry()[static_cast<std::size_t>(s - 1)]);
        }
    };
    add(upstream, "Upstream");
    add(downstream, "Downstream");
    GeometryTable layer(numbers.size());
    layer.add_column(Column::integers("Segment", std::move(numbers)));
    layer.add_column(Column::texts("type", std::move(types)));
    layer.add_column(Column::geometries(std::move(shapes)));
    layer.set_crs(segments.crs());
    return layer;
}

// Writes one row per boundary segment per time, with PCode Tracer and Result 1. With no segments,
// only the header is written.
void write_template(const GeometryTable& layer, const std::vector<std::string>& times, const fs::path& path)
{
    CsvWriter w(path.string());
    w.header({"Station_ID", "Date_Time", "PCode", "Result"});
    const auto& segment = layer.column("Segment").integer_values();
    for (std::int64_t s : segment) {
        for (const std::string& time : times) {
            w.number(static_cast<long long>(s)).text(time).text("Tracer").number(1LL);
            w.end_row();
        }
    }
    w.close();
}

// The Segment column is position + 1, matching the final numbering 1..n.
void write_stats(const std::vector<RowStats>& stats, const fs::path& path)
{
    CsvWriter w(path.string());
    w.header({"Segment", "mean", "std", "min", "max"});
    for (std::size_t i = 0; i < stats.size(); ++i) {
        const RowStats& s = stats[i];
        w.number(static_cast<long long>(i + 1)).number(s.mean).number(s.std).number(s.min).number(s.max);
        w.end_row();
    }
    w.close();
}

// values is laid out as segments x steps, so row i starts at i * steps.
std::vector<RowStats> stats_of(const std::vector<double>& values, std::size_t segments, std::size_t steps)
{
    std::vector<RowStats> out;
    out.reserve(segments);
    for (std::size_t i = 0; i < segments; ++i) out.push_back(row_stats(values.data() + i * steps, steps));
    return out;
}

// The flows in the products' units and numbering, one row per (From, To).
SeriesTable grouped_pair_flows(SeriesTable pair_flows, const std::vector<double>& old_numbers,
                               const RunSettings& settings)
{
    // English flows are scaled before renumbering.
    if (settings.unit == "English") scale(pair_flows.values, kCubicFoot);
    // One lookup per value, so a number given to one segment is never taken
    // for the old number of another.
    std::map<double, double> new_number;
    // The i-th old number in ascending order becomes i + 1; with old numbers {2, 5, 9}, 5 becomes
    // 2 and 9 becomes 3.
    for (std::size_t i = 0; i < old_numbers.size(); ++i) new_number.emplace(old_numbers[i], static_cast<double>(i + 1));
    for (auto& column : pair_flows.ids)
        for (double& v : column) {
            // 0 marks the outside and is kept as 0.
            if (v == 0) continue;
            const auto it = new_number.find(v);
            // An id not among the final segments keeps its old number.
            if (it != new_number.end()) v = it->second;
        }
    return group_flows(pair_flows);
}

}  // namespace

// Runs the same renumbering, grouping and 0-to-0 removal as finish_run_products, without building
// the other products.
SeriesTable final_pair_flows(const GeometryTable& segment_layer, SeriesTable pair_flows,
                             const std::vector<long long>& inflow_segments,
                             const std::vector<long long>& outlet_segments, const RunSettings& settings)
{
    check_flow_ids(pair_flows);
    std::vector<double> old_numbers;
    std::vector<std::size_t> kept_rows;
    final_segments(segment_layer, inflow_segments, outlet_segments, old_numbers, kept_rows);
    std::size_t removed = 0;
    return drop_outside_to_outside(grouped_pair_flows(std::move(pair_flows), old_numbers, settings), removed);
}

RunProducts finish_run_products(const GeometryTable& segment_layer, const SeriesTable& segment_volumes,
                                const SeriesTable& segment_depths, const SeriesTable& segment_velocities,
                                SeriesTable pair_flows, const std::vector<long long>& inflow_segments,
                                const std::vector<long long>& outlet_segments, const RunSettings& settings,
                                double output_interval)
{
    // A start date-time is required, since the boundary template times are counted from it.
    if (!settings.start) throw Error("No start date-time has been set");
    check_start_date_time(*settings.start);
    check_flow_ids(pair_flows);

    std::vector<double> old_numbers;
    std::vector<std::size_t> kept_rows;
    final_segments(segment_layer, inflow_segments, outlet_segments, old_numbers, kept_rows);
    const std::size_t n = old_numbers.size();

    RunProducts out;
    out.segments = n;
    out.steps = segment_volumes.columns();
    // The volume's step count sets out.steps; depth and velocity must match it.
    if (segment_depths.columns() != out.steps || segment_velocities.columns() != out.steps)
        throw Error("The volume, depth and velocity series have " + std::to_string(out.steps) + ", " +
                    std::to_string(segment_depths.columns()) + " and " + std::to_string(segment_velocities.columns()) +
                    " time columns; they must have the same");
    // Each array is segments x steps, row i holding the old number old_numbers[i], which is now
    // segment i + 1.
    out.velocity = rows_of(segment_velocities, "velocity", old_numbers);
    out.depth = rows_of(segment_depths, "depth", old_numbers);
    out.volume = rows_of(segment_volumes, "volume", old_numbers);

    // Taken over the final segments so that it lines up with the arrays.
    const Column& area = segment_layer.column("Area");
    // Follows kept_rows, so entry i belongs to final segment i + 1.
    for (std::size_t r : kept_rows) out.sediment_volume.push_back(area.number(r) * settings.sediment_initial_depth.value);

    if (settings.unit == "English") {
        scale(out.velocity, kFoot);
        scale(out.depth, kFoot);
        scale(out.volume, kCubicFoot);
    }
    // Flows are now renumbered and grouped; the 0-to-0 rows are still present here.
    pair_flows = grouped_pair_flows(std::move(pair_flows), old_numbers, settings);

    // The final layer keeps only the geometry, then gets Segment 1..n as its first column.
    GeometryTable segments = select_columns(take_rows(segment_layer, kept_rows), {kGeometryColumn});
    std::vector<std::int64_t> numbers(n);
    for (std::size_t i = 0; i < n; ++i) numbers[i] = static_cast<std::int64_t>(i + 1);
    segments.insert_column(0, Column::integers("Segment", std::move(numbers)));

    std::set<std::int64_t> upstream, downstream;
    // Only ids 1..n are final segments. An outside id, or an old number left unchanged above n,
    // enters neither boundary set but still counts in the row counts.
    const auto is_segment = [n](double v) { return v >= 1 && v <= static_cast<double>(n); };
    for (std::size_t r = 0; r < pair_flows.rows(); ++r) {
        const double from = pair_flows.ids[0][r], to = pair_flows.ids[1][r];
        // A 0-to-0 row adds to both counts, since it is removed only at the end.
        if (from == 0) {
            ++out.upstream_rows;
            if (is_segment(to)) upstream.insert(static_cast<std::int64_t>(to));
        }
        if (to == 0) {
            ++out.downstream_rows;
            if (is_segment(from)) downstream.insert(static_cast<std::int64_t>(from));
        }
    }
    out.boundary_layer = boundary_layer(segments, upstream, downstream);
    // The times cover output_interval x steps seconds from the start.
    out.boundary_times =
        boundary_template_times(*settings.start, output_interval * static_cast<double>(out.steps));
    out.final_segment_layer = std::move(segments);

    out.velocity_stats = stats_of(out.velocity, n, out.steps);
    out.volume_stats = stats_of(out.volume, n, out.steps);
    out.depth_stats = stats_of(out.depth, n, out.steps);
    out.pair_flows = drop_outside_to_outside(pair_flows, out.outside_to_outside_rows);
    return out;
}

void write_run_products(const RunProducts& products, const std::string& folder)
{
    const std::size_t n = products.segments;
    // The segment shapefile is written only when there is at least one segment.
    if (n > 0) {
        write_shapefile(products.final_segment_layer, (fs::path(folder) / kSegmentLayerFile).string());
        console_print("Saved " + std::to_string(n) + " WASP segments");
    } else {
        console_print("Warning: No WASP segments to save.");
    }

    const GeometryTable& boundaries = products.boundary_layer;
    console_print("Found " + std::to_string(products.upstream_rows) + " upstream boundaries and " +
                  std::to_string(products.downstream_rows) + " downstream boundaries");
    if (boundaries.row_count() == 0) console_print("Warning: No boundary segments found in WASP grid.");

    // The boundary folder and its template are made even when no boundary segment exists.
    const fs::path boundary_folder = make_folder(folder, kBoundaryFolder);
    if (boundaries.row_count() > 0) {
        write_shapefile(boundaries, (boundary_folder / kBoundaryLayerFile).string());
        console_print("Saved " + std::to_string(boundaries.row_count()) + " boundary segments");
    } else {
        console_print(std::string("Warning: No boundary segments found. ") + kBoundaryLayerFile + " not created.");
    }
    // With no boundaries, this writes a header-only file.
    write_template(boundaries, products.boundary_times, boundary_folder / "WASP_Boundaries.csv");
    if (boundaries.row_count() == 0) console_print("Created empty boundary template file.");

    // The statistics were worked out with the products; their lines keep the run's order.
    const fs::path stats_folder = make_folder(folder, kReportFolder);
    console_print("Creating statistical summaries for output data...");
    console_print("Calculating velocity statistics...");
    console_print("Calculating volume statistics...");
    console_print("Calculating depth statistics...");
    console_print("Saving statistics to CSV files...");
    // Each statistics file follows final segment order, Segment 1..n.
    write_stats(products.velocity_stats, stats_folder / "Velocity_Stats.csv");
    write_stats(products.volume_stats, stats_folder / "Segment_Volume_Stats.csv");
    write_stats(products.depth_stats, stats_folder / "Segment_Depth_Stats.csv");

    if (products.outside_to_outside_rows > 0)
        console_print("Removed " + std::to_string(products.outside_to_outside_rows) +
                      " invalid flows (0 to 0) from flow data");
}

// Exactly two id columns are required, and every id must be finite and whole. For example, 3.5 or
// NaN throws, while negative whole numbers pass.
void check_flow_ids(const SeriesTable& pair_flows)
{
    if (pair_flows.ids.size() != 2) throw Error("The flow table must have the two id columns From and To");
    for (const auto& column : pair_flows.ids)
        for (double v : column)
            if (!std::isfinite(v) || std::floor(v) != v)
                throw Error("The flow table holds the id " + number_text(v) + ", which is not a segment number");
}

}  // namespace vantrel
