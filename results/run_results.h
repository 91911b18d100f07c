#pragma once
// A finished run read back from its output folder: the hydrodynamic input
// that "hydrolink.ctl" names, "Segment-name.txt", the segment and boundary
// layers, the water balance, the adjustment's changes and the segment map.
// It reads the products, and the plan only for HEC-RAS's volume accounting
// when given the run's project file, so any earlier output folder opens.
// Plain C++.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "hecras/volume_accounting.h"
#include "support/error.h"
#include "settings/project_file.h"

namespace vantrel {

// The folder holds no finished run; the message names what is missing or
// where a product stops making sense.
class NotARunError : public Error {
public:
    using Error::Error;
};

// A flow row of the hydrodynamic input; 0 is the outside.
struct FlowPair {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

struct BoundarySegment {
    std::int64_t segment = 0;
    bool inflow = true;  // "Upstream"; false for "Downstream"
};

// A flow row's change by the adjustment over the run, from "Hydrodynamic
// Data/Flow Adjustment Changes.csv" (m³/s).
struct FlowChangeRow {
    double largest = 0.0;  // max |adjusted - before|
    double total = 0.0;    // sum |adjusted - before|
    double flow = 0.0;     // sum |before|
    double share = 0.0;    // total / flow; NaN when flow is 0
};

// HEC-RAS's own account of the plan's water, read from the plan the
// project file names.
struct PlanAccount {
    std::vector<VolumeAccounting> areas;  // the 2D areas that hold one, in the plan's order
    std::optional<std::string> unstable_time;
};

struct ResultsTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Units of the written products: a run converts English units to metric.
inline constexpr const char* kVolumeUnit = "m³";
inline constexpr const char* kDepthUnit = "m";
inline constexpr const char* kVelocityUnit = "m/s";
inline constexpr const char* kFlowUnit = "m³/s";

struct RunResults {
    std::string folder;
    std::string hydrodynamic_name;  // line 3 of hydrolink.ctl without ".txt"
    std::size_t segments = 0;       // segments 1..segments
    std::size_t steps = 0;          // output steps; intervals = steps - 1
    int layers = 1;
    double interval_seconds = 0.0;
    ResultsTime start;
    // steps x segments, row-major: row r holds step r, column i segment i + 1.
    std::vector<double> volume, depth, velocity;
    std::vector<FlowPair> pairs;
    std::vector<double> flows;  // steps x pairs
    double sediment_depth = 0.0;        // 2 layers only
    std::vector<double> sediment_volume;  // per segment, 2 layers only
    std::vector<Geometry> shapes;       // per segment, from "WASP-Segments.shp"
    // The unit of the shapes' coordinates from the layer's .prj: "m", "ft",
    // "US ft", "°", another unit's name, or empty when it has none.
    std::string map_unit;
    std::vector<BoundarySegment> boundaries;  // ascending by segment
    // (steps - 1) x segments, row-major; from "Water Balance.csv", or worked
    // out from the volumes and flows as a run does when the file is missing.
    std::vector<double> volume_change_rate, net_inflow, residual, relative_residual;
    bool balance_from_file = false;
    // The residuals of the flows just before the adjustment, laid out as
    // above; empty when the folder's "Water Balance.csv" has none (a run of
    // an earlier version).
    std::vector<double> residual_before, relative_residual_before;
    // The flow rows' changes by the adjustment, one per entry of pairs;
    // nothing when the folder has no "Flow Adjustment Changes.csv" (flows
    // not adjusted, or a run of an earlier version).
    std::optional<std::vector<FlowChangeRow>> flow_changes;
    // The share of the water moving through the model that the flows leave
    // unexplained (products/balance_formula.h), from the balance's residuals
    // and the written boundary flows: after the adjustment, and before it
    // when the balance has its figures. Before the adjustment the written
    // boundary flows stand in for the unadjusted ones in the denominator.
    double unexplained = 0.0;
    std::optional<double> unexplained_before;
    // With a project file whose plan can be read; otherwise account_note
    // says why there is none.
    std::optional<PlanAccount> plan_account;
    std::string account_note;
    std::vector<std::string> names;  // per segment from "Segment Map.csv"; empty when it has none
    std::optional<long long> cell_count;  // from "Vantrel Log.txt"
    // What the folder holds but could not be read, each with what that
    // leaves out (the names, the cell count, the boundary types) and why.
    std::vector<std::string> warnings;
    std::optional<std::string> project_path;
    std::optional<ProjectFile> project;

    std::size_t intervals() const { return steps > 0 ? steps - 1 : 0; }
    // Whether the balance holds the residuals before the adjustment (a run
    // of this version), and whether that run adjusted its flows.
    bool has_before() const { return !residual_before.empty(); }
    bool adjusted() const { return flow_changes.has_value(); }
    double at(const std::vector<double>& per_step, std::size_t step, std::size_t segment_row) const
    {
        return per_step[step * segments + segment_row];
    }
    double flow(std::size_t step, std::size_t pair) const { return flows[step * pairs.size() + pair]; }
};

// Throws NotARunError when folder is not a finished run's output folder (the
// message names the missing or broken product) and Error when the project
// file cannot be read.
RunResults read_run_results(const std::string& folder, const std::optional<std::string>& project_file = {});

// Step `step` as "2021-01-01 00:10" ("2021-01-01 00:10:30" when the seconds
// are not 0).
std::string step_time_text(const RunResults& results, std::size_t step);
// Seconds from the start to the step.
inline double step_seconds(const RunResults& results, std::size_t step)
{
    return results.interval_seconds * static_cast<double>(step);
}

}  // namespace vantrel
