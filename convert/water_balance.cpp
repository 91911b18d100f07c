/*
 * Works out, for each segment and interval, a segment's volume change rate, its net inflow and
 * their residual from the segment volumes and the flows between segments, then reports and writes
 * them. compute_water_balance checks sizes and maps each flow's From and To ids to segment rows,
 * with out-of-range ids standing for the outside. It passes these to balance_figures and finds
 * connected groups of segments with no flow to the outside. When the products hold flows before
 * adjustment, a second balance of those fills before. water_balance_report computes the balance
 * and keeps any failure text. write_water_balance_report then writes a CSV file and a shapefile
 * into the report folder and prints summary lines, downgrading most failures to a warning.
 */
#include "convert/water_balance.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <new>
#include <numeric>

#include "geometry/shapefile.h"
#include "products/product_files.h"
#include "support/closed_groups.h"
#include "support/console.h"
#include "support/progress.h"
#include "support/text_list.h"
#include "support/csv_writer.h"
#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kClosedGroupNote = "no flow to or from the outside";

// The segment row of a flow id, or nothing for the outside.
std::optional<std::size_t> segment_row(double id, std::size_t segments)
{
    // With 5 segments, id 3 gives row 2, ids 0, -1 or 6 give the outside, and 2.5 or NaN throw.
    if (!std::isfinite(id) || std::floor(id) != id)
        throw Error("The flow table holds the id " + number_text(id) + ", which is not a segment number");
    if (id < 1 || id > static_cast<double>(segments)) return std::nullopt;
    return static_cast<std::size_t>(id) - 1;
}

// Connected groups of segments over the flow rows; those with no row to the
// outside are closed.
std::vector<std::vector<std::int64_t>> closed_groups(std::size_t segments, const SeriesTable& flows)
{
    ConnectedGroups groups(segments);
    for (std::size_t r = 0; r < flows.rows(); ++r) {
        // Rows with both ends inside join two segments, rows with one end outside open that
        // segment's group, and rows with both ends outside change nothing.
        const auto from = segment_row(flows.ids[0][r], segments);
        const auto to = segment_row(flows.ids[1][r], segments);
        if (from && to)
            groups.join(*from, *to);
        else if (from || to)
            groups.open(from ? *from : *to);
    }
    std::vector<std::vector<std::int64_t>> out;
    for (const std::vector<std::size_t>& group : groups.closed()) {
        out.emplace_back();
        // Rows are turned back into segment numbers counted from 1.
        for (std::size_t row : group) out.back().push_back(static_cast<std::int64_t>(row) + 1);
    }
    return out;
}

// NaN ranks above every number: a NaN current is never replaced, and a NaN candidate replaces any
// number, so a NaN residual is always the one reported.
bool larger(double candidate, double current)
{
    if (std::isnan(current)) return false;
    return std::isnan(candidate) || candidate > current;
}

std::string segment_list(const std::vector<std::int64_t>& segments) { return english_list(number_texts(segments)); }

}  // namespace

WaterBalance compute_water_balance(std::size_t segments, std::size_t steps, const std::vector<double>& volumes,
                                   const SeriesTable& flows, double dt)
{
    // Written as !(dt > 0.0) so that NaN is refused as well.
    if (!(dt > 0.0) || !std::isfinite(dt)) throw Error("The output interval " + number_text(dt) + " s is not positive");
    if (volumes.size() != segments * steps)
        throw Error("The segment volumes hold " + std::to_string(volumes.size()) + " values for " +
                    std::to_string(segments) + " segments of " + std::to_string(steps) + " time steps");
    if (flows.ids.size() != 2) throw Error("The flow table must have the two id columns From and To");
    WaterBalance out;
    // Steps give steps - 1 intervals, and zero steps give zero instead of wrapping round.
    const std::size_t R = steps > 0 ? steps - 1 : 0;
    // Extra flow columns are allowed, and an empty flow table skips the check.
    if (flows.rows() > 0 && flows.columns() < R)
        throw Error("The flow series has " + std::to_string(flows.columns()) + " time columns for " +
                    std::to_string(R) + " intervals");

    std::vector<FlowEnds> ends(flows.rows());
    for (std::size_t f = 0; f < flows.rows(); ++f) {
        if (const auto from = segment_row(flows.ids[0][f], segments)) ends[f].from = *from;
        if (const auto to = segment_row(flows.ids[1][f], segments)) ends[f].to = *to;
    }
    // Only the BalanceFigures part of out is assigned; closed_groups and before are filled
    // separately below.
    static_cast<BalanceFigures&>(out) =
        balance_figures(segments, steps, volumes.data(), ends, flows.values.data(), flows.columns(), dt);
    out.closed_groups = closed_groups(segments, flows);
    // Copies the figures just computed, so before matches them unless adjusted flows replace it
    // below.
    out.before = out;
    return out;
}

WaterBalance compute_water_balance(const RunProducts& products, double output_interval)
{
    WaterBalance out = compute_water_balance(products.segments, products.steps, products.volume, products.pair_flows,
                                             output_interval);
    if (products.flows_before_adjustment) {
        // Only the figures part of this second balance is kept in before; its closed groups are
        // dropped.
        out.before = compute_water_balance(products.segments, products.steps, products.volume,
                                           *products.flows_before_adjustment, output_interval);
        out.adjusted = true;
    }
    return out;
}

std::optional<LargestResidual> largest_residual_of(const WaterBalance& balance, std::size_t segment_row)
{
    // Nothing is returned when there are no intervals or the row is out of range. Only a strictly
    // larger value replaces the current one, so ties keep the earlier interval.
    if (balance.intervals == 0 || segment_row >= balance.segments) return std::nullopt;
    LargestResidual out;
    out.segment = static_cast<std::int64_t>(segment_row) + 1;
    out.relative = balance.at(balance.relative_residual, segment_row, 0);
    for (std::size_t r = 1; r < balance.intervals; ++r) {
        const double v = balance.at(balance.relative_residual, segment_row, r);
        if (larger(v, out.relative)) {
            out.relative = v;
            out.interval = r;
        }
    }
    return out;
}

std::optional<LargestResidual> largest_residual(const WaterBalance& balance)
{
    std::optional<LargestResidual> out;
    for (std::size_t i = 0; i < balance.segments; ++i) {
        const auto candidate = largest_residual_of(balance, i);
        // Across segments, ties also keep the lower segment.
        if (candidate && (!out || larger(candidate->relative, out->relative))) out = candidate;
    }
    return out;
}

std::string water_balance_line(const WaterBalance& balance)
{
    const auto largest = largest_residual(balance);
    if (!largest)
        return "Water balance: no interval to check (" + std::to_string(balance.segments) + " segments, " +
               std::to_string(balance.intervals) + " intervals)";
    return "Water balance: largest relative residual " + number_text(largest->relative) + " (segment " +
           std::to_string(largest->segment) + ", interval " + std::to_string(largest->interval) + ")";
}

std::vector<std::string> closed_group_lines(const WaterBalance& balance)
{
    std::vector<std::string> out;
    for (const auto& group : balance.closed_groups)
        out.push_back("Water balance: " + std::string(group.size() == 1 ? "segment " : "segments ") +
                      segment_list(group) + (group.size() == 1 ? " has" : " have") +
                      " no flow to or from the outside: a change of " + (group.size() == 1 ? "its" : "their") +
                      " total volume cannot balance");
    return out;
}

std::vector<std::string> unexplained_lines(const WaterBalance& balance)
{
    std::vector<std::string> out;
    // The before figures are used, so an adjusted run reports the share left unexplained by its
    // unadjusted flows.
    const BalanceFigures& before = balance.before;
    const auto largest = most_unexplained(before);
    if (!largest) return out;
    out.push_back(std::string(balance.adjusted ? "Before adjustment the flows leave " : "The flows leave ") +
                  percent_text(before.unexplained) + " % of the water moving through the model unexplained (largest: segment " +
                  std::to_string(largest->segment_row + 1) + ", " + percent_text(largest->share) + " %)");
    // !(x <= 0.05) also flags a NaN share. 0.05 is the 5 % in the message.
    if (!(before.unexplained <= 0.05))
        out.push_back("Check: the flows leave more than 5 % of the water unexplained. The usual causes are a path the "
                      "conversion does not read (a connection between 2D areas, a structure, rain or infiltration) "
                      "and a coarse output interval: HEC-RAS writes instantaneous values, which this conversion pairs "
                      "in time, so a shorter output interval in HEC-RAS helps");
    return out;
}

void write_water_balance(const WaterBalance& balance, const GeometryTable& layer, const std::string& folder)
{
    const fs::path dir(folder);
    {
        // The writer is scoped so the CSV is closed before the layer check, and is written even if
        // that check throws.
        CsvWriter w((dir / kWaterBalanceFile).string());
        w.header({"Segment", "Interval", "Volume Change Rate", "Net Inflow", "Residual", "Relative Residual",
                  "Residual Before Adjustment", "Relative Residual Before Adjustment"});
        const BalanceFigures& before = balance.before;
        for (std::size_t i = 0; i < balance.segments; ++i)
            for (std::size_t r = 0; r < balance.intervals; ++r) {
                // Segments are counted from 1, intervals from 0.
                w.number(static_cast<long long>(i) + 1).number(static_cast<long long>(r));
                w.number(balance.at(balance.volume_change_rate, i, r)).number(balance.at(balance.net_inflow, i, r));
                w.number(balance.at(balance.residual, i, r)).number(balance.at(balance.relative_residual, i, r));
                w.number(before.at(before.residual, i, r)).number(before.at(before.relative_residual, i, r));
                w.end_row();
            }
        w.close();
    }

    if (layer.row_count() != balance.segments)
        throw Error("The segment layer holds " + std::to_string(layer.row_count()) + " segments, the balance " +
                    std::to_string(balance.segments));
    std::vector<char> closed(balance.segments, 0);
    for (const auto& group : balance.closed_groups)
        for (std::int64_t s : group) closed[static_cast<std::size_t>(s - 1)] = 1;
    // Only Segment and the geometry are kept; the four new columns go in at positions 1 to 4,
    // after Segment.
    GeometryTable out = select_columns(layer, {"Segment", kGeometryColumn});
    Column largest("MaxRelRes", ColumnType::Real);
    Column logarithm("LogRelRes", ColumnType::Real);
    Column interval("Interval", ColumnType::Integer);
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < balance.segments; ++i) {
        // A NaN figure is written as a missing value, the interval still shows where.
        const auto worst = largest_residual_of(balance, i);
        largest.push_back(worst ? Value{worst->relative} : Value{});
        // A DBF real holds 15 decimals: round-off figures near 1e-16 need the logarithm.
        logarithm.push_back(worst && worst->relative > 0 ? Value{std::log10(worst->relative)} : Value{});
        interval.push_back(worst ? Value{static_cast<std::int64_t>(worst->interval)} : Value{});
        notes.emplace_back(closed[i] ? kClosedGroupNote : "");
    }
    out.insert_column(1, std::move(largest));
    out.insert_column(2, std::move(logarithm));
    out.insert_column(3, std::move(interval));
    out.insert_column(4, Column::texts("Note", std::move(notes)));
    write_shapefile(out, (dir / "Water Balance.shp").string());
}

WaterBalanceReport water_balance_report(const RunProducts& products, double output_interval)
{
    WaterBalanceReport report;
    try {
        // Cancellation and memory exhaustion still end the run; any other failure is kept as text.
        report.balance = compute_water_balance(products, output_interval);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // Kept to be warned of when the report is written: a balance that
        // cannot be worked out does not touch the run's products.
        report.failure = e.what();
    }
    return report;
}

void write_water_balance_report(const WaterBalanceReport& report, const GeometryTable& segment_layer,
                                const std::string& output_folder)
{
    try {
        // A missing balance is raised again as an Error with its stored text, so it takes the
        // warning path below.
        if (!report.balance) throw Error(report.failure);
        const fs::path dir = fs::path(output_folder) / kReportFolder;
        std::error_code ec;
        // The error code is ignored: a folder that cannot be made shows up when the files are
        // written.
        fs::create_directories(dir, ec);
        write_water_balance(*report.balance, segment_layer, dir.string());
        // The summary lines are printed only after both files are written.
        for (const std::string& line : closed_group_lines(*report.balance)) console_print(line);
        console_print(water_balance_line(*report.balance));
        for (const std::string& line : unexplained_lines(*report.balance)) console_print(line);
    } catch (const WriteError&) {
        throw;  // a product that cannot be written fails the run
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        // Warned, not failed: the report checks the products, which stand without it.
        console_print(std::string("Warning: The water balance report was not written: ") + e.what());
    }
}

}  // namespace vantrel
