#pragma once
// The water balance of the written hydrodynamic input (the formula in
// products/balance_formula.h), its report files and console lines. Final
// segment numbers and the units of the written file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/run_products.h"
#include "geometry/geometry_table.h"
#include "products/balance_formula.h"
#include "support/series_table.h"

namespace vantrel {

struct WaterBalance : BalanceFigures {
    // Groups of segments, ascending, that no flow row joins to the outside
    // (0): their total volume change cannot be met by any flow.
    std::vector<std::vector<std::int64_t>> closed_groups;
    // The balance of the flows just before the adjustment; the same figures
    // when the flows were not adjusted.
    BalanceFigures before;
    bool adjusted = false;
};

struct LargestResidual {
    std::int64_t segment = 0;  // final number
    std::size_t interval = 0;
    double relative = 0.0;
};

// volumes: segments x steps, row-major (row i = segment i + 1); flows: `From`,
// `To` (0 the outside, 1..segments) and at least steps - 1 time columns when
// it has rows. Ids outside 0..segments count as the outside. Throws Error for
// sizes that do not fit, ids that are not whole numbers and dt <= 0.
WaterBalance compute_water_balance(std::size_t segments, std::size_t steps, const std::vector<double>& volumes,
                                   const SeriesTable& flows, double dt);

// The products handed to the hydrodynamic input writer, as written, and
// their flows before the adjustment when they hold them.
WaterBalance compute_water_balance(const RunProducts& products, double output_interval);

// The largest relative residual over all segments, or over one segment row;
// a NaN figure counts as the largest. Nothing when there is no interval.
std::optional<LargestResidual> largest_residual(const WaterBalance& balance);
std::optional<LargestResidual> largest_residual_of(const WaterBalance& balance, std::size_t segment_row);

// "Water balance: largest relative residual <x> (segment <s>, interval <r>)".
std::string water_balance_line(const WaterBalance& balance);
// One line per closed group, naming its segments.
std::vector<std::string> closed_group_lines(const WaterBalance& balance);
// "Before adjustment the flows leave N % of the water moving through the
// model unexplained (largest: segment S, M %)" ("The flows leave ..." when
// they were not adjusted), and a "Check:" line naming the usual causes when N
// is above 5 %.
std::vector<std::string> unexplained_lines(const WaterBalance& balance);

// "Water Balance.csv" (Segment, Interval, the four figures, then the residual
// and relative residual before the adjustment) and "Water
// Balance.shp" (the final segment layer with each segment's largest relative
// residual `MaxRelRes`, its base-10 logarithm `LogRelRes`, its `Interval` and a
// `Note` for closed groups) in folder. layer holds
// `Segment` 1..segments and the polygons. Throws Error naming a file that
// cannot be written.
void write_water_balance(const WaterBalance& balance, const GeometryTable& layer, const std::string& folder);

// The run's report: the balance of the products, or why it could not be
// worked out (a failure there only warns: the run's products stand).
struct WaterBalanceReport {
    std::optional<WaterBalance> balance;
    std::string failure;
};
WaterBalanceReport water_balance_report(const RunProducts& products, double output_interval);

// Writes the report into "Hydrodynamic Data" in output_folder and prints the
// closed groups and the one summary line, or the warning of a report that
// could not be made. A file that cannot be written throws WriteError.
void write_water_balance_report(const WaterBalanceReport& report, const GeometryTable& segment_layer,
                                const std::string& output_folder);

}  // namespace vantrel
