// Window mean: out[r][i] = sum(v[r][i*k + j] present) / count(present),
// j = 0 .. k-1, for i = 0 .. n div k - 1; missing when no value is present.
#include "convert/temporal_aggregation.h"

#include <cmath>
#include <limits>
#include <new>

#include "support/console.h"
#include "support/progress.h"
#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

// True for an optional leading minus followed by at least one digit only. "12" and "-3" pass,
// while "", "-" and "1.5" fail and are printed quoted.
bool numeric_label(const std::string& name)
{
    std::size_t i = !name.empty() && name[0] == '-' ? 1 : 0;
    if (i == name.size()) return false;
    for (; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// Id column names first, then time labels, in the table's column order.
std::vector<std::string> all_names(const SeriesTable& table)
{
    std::vector<std::string> names = table.id_names;
    names.insert(names.end(), table.time_labels.begin(), table.time_labels.end());
    return names;
}

// count caps the names shown, e.g. count 2 on From, To, 0 gives ['From', 'To'].
std::string list_text(const std::vector<std::string>& names, std::size_t count)
{
    std::string out = "[";
    for (std::size_t i = 0; i < names.size() && i < count; ++i) {
        if (i > 0) out += ", ";
        out += numeric_label(names[i]) ? names[i] : "'" + names[i] + "'";
    }
    return out + "]";
}

// The checks run in order: id names, then the number of id columns, then each id column's length,
// then values == rows × time columns. Each throws Error, which simple_aggregate_data catches, so a
// mismatch leaves the table unaggregated.
void check_ids(const SeriesTable& table, const std::vector<std::string>& expected)
{
    if (table.id_names != expected)
        throw Error("the table's id columns are " + list_text(table.id_names, table.id_names.size()) + ", not " +
                    list_text(expected, expected.size()));
    if (table.ids.size() != table.id_names.size()) throw Error("the table's id columns are incomplete");
    for (const auto& id : table.ids)
        if (id.size() != table.rows()) throw Error("the table's id columns differ in length");
    if (table.values.size() != table.rows() * table.columns())
        throw Error("the table holds " + std::to_string(table.values.size()) + " values for " +
                    std::to_string(table.rows()) + " rows of " + std::to_string(table.columns()) + " time columns");
}

// Needs m * k <= the table's time columns; the caller ensures this with m = n / k. For n 7 and k
// 3, m is 2: windows take columns 0-2 and 3-5, and column 6 is dropped. A window of 1, NaN, 3
// gives 2.
SeriesTable window_means(const SeriesTable& table, std::size_t k, std::size_t m)
{
    SeriesTable out;
    out.id_names = table.id_names;
    out.ids = table.ids;
    // The old time labels are replaced by m fresh step labels.
    out.time_labels = SeriesTable::step_labels(m);
    // values is sized before the row pointers are taken, so growing it cannot move them.
    out.values.resize(table.rows() * m);
    for (std::size_t r = 0; r < table.rows(); ++r) {
        const double* in = table.row(r);
        double* dst = out.row(r);
        for (std::size_t i = 0; i < m; ++i) {
            double sum = 0.0;
            std::size_t present = 0;
            for (std::size_t j = i * k; j < i * k + k; ++j) {
                if (std::isnan(in[j])) continue;
                sum += in[j];
                ++present;
            }
            dst[i] = present ? sum / static_cast<double>(present) : std::numeric_limits<double>::quiet_NaN();
        }
    }
    return out;
}

}  // namespace

std::string column_list_text(const SeriesTable& table, std::size_t count) { return list_text(all_names(table), count); }

SeriesTable simple_aggregate_data(SeriesTable table, int k, bool has_segment_col, const std::vector<std::string>& flow_cols)
{
    // A multiplier of 1 or less returns the table untouched and prints nothing.
    if (k <= 1) return table;
    try {
        // flow_cols take precedence over has_segment_col. With neither, the table is returned
        // unchanged, with no message.
        if (!flow_cols.empty()) {
            check_ids(table, flow_cols);
        } else if (has_segment_col) {
            check_ids(table, {"Segment"});
            console_print("Columns: " + column_list_text(table, 10) + "...");
            console_print("Found " + std::to_string(table.columns()) + " time columns for aggregation");
        } else {
            return table;
        }
        const std::size_t n = table.columns();
        if (n == 0) {
            console_print("Warning: No time columns found for aggregation");
            return table;
        }
        // Integer division: n 10 and k 4 give 2 windows, and the last 2 columns are dropped.
        const std::size_t m = n / static_cast<std::size_t>(k);
        if (m == 0) {
            console_print("Warning: Multiplier " + std::to_string(k) + " too large for " + std::to_string(n) +
                          " time steps");
            return table;
        }
        return window_means(table, static_cast<std::size_t>(k), m);
    } catch (const std::bad_alloc&) {
        // This handler must come before the std::exception one, which would otherwise catch
        // bad_alloc as well.
        throw;  // the run's failure path says so, rather than "unaggregated"
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        // Stated and passed over: the series stays unaggregated, and the
        // run's check of every series' steps then stops it, naming which.
        console_print(std::string("Error in simple_aggregate_data: ") + e.what());
        console_print("Input shape: " + table_shape_text(table));
        console_print("Input columns: " + column_list_text(table, std::numeric_limits<std::size_t>::max()));
        return table;
    }
}

std::optional<double> aggregate_run_series(const AggregatedSeries& s, int k, double output_interval_seconds,
                                           std::string* failure)
{
    if (k <= 1) {
        console_print("No temporal aggregation applied.");
        return output_interval_seconds;
    }
    // stage is reassigned before each step, so the trace printed on failure names the step that
    // threw.
    std::string stage = "announcing the multiplier";
    try {
        // e.g. 300 s with k 4 gives 1200 s.
        const double interval = output_interval_seconds * k;
        console_print("Applying temporal aggregation with multiplier " + std::to_string(k) + " using mean method");
        console_print("Original time step: " + number_text(output_interval_seconds) + " seconds");
        console_print("New effective time step: " + number_text(interval) + " seconds");

        console_print("Starting aggregation...");
        console_print("FlowD shape: " + table_shape_text(s.pair_flows) + ", columns: " + column_list_text(s.pair_flows, 5) + "...");
        console_print("SegmentVolume_df shape: " + table_shape_text(s.segment_volumes) +
                      ", columns: " + column_list_text(s.segment_volumes, 5) + "...");

        // Each entry refers to one of the caller's tables and records its column count and shape
        // before aggregation, for the check and the messages below.
        struct Step {
            const char* name;
            SeriesTable& table;
            std::size_t steps_before;
            std::string shape_before;
        };
        Step steps[] = {
            {"FlowD", s.pair_flows, s.pair_flows.columns(), table_shape_text(s.pair_flows)},
            {"SegmentVolume_df", s.segment_volumes, s.segment_volumes.columns(), table_shape_text(s.segment_volumes)},
            {"SegmentDepth", s.segment_depths, s.segment_depths.columns(), table_shape_text(s.segment_depths)},
            {"SegmentVelocity", s.segment_velocities, s.segment_velocities.columns(), table_shape_text(s.segment_velocities)},
        };
        // The structured binding names the four array entries in their declared order.
        auto& [flow, volume, depth, velocity] = steps;

        stage = "aggregating FlowD";
        console_print("Aggregating Flow data...");
        // The table is moved in and the result assigned back. The flow table is checked for the
        // ids From and To, the others for Segment.
        flow.table = simple_aggregate_data(std::move(flow.table), k, false, {"From", "To"});

        stage = "aggregating SegmentVolume_df";
        console_print("Aggregating Volume data...");
        volume.table = simple_aggregate_data(std::move(volume.table), k, true);

        stage = "aggregating SegmentDepth";
        console_print("Aggregating Depth data...");
        console_print("SegmentDepth shape: " + depth.shape_before + ", columns: " + column_list_text(depth.table, 5) +
                      "...");
        depth.table = simple_aggregate_data(std::move(depth.table), k, true);
        console_print("Depth aggregation: " + depth.shape_before + " -> " + table_shape_text(depth.table));

        stage = "aggregating SegmentVelocity";
        console_print("Aggregating Velocity data...");
        console_print("SegmentVelocity shape: " + velocity.shape_before +
                      ", columns: " + column_list_text(velocity.table, 5) + "...");
        velocity.table = simple_aggregate_data(std::move(velocity.table), k, true);
        console_print("Velocity aggregation: " + velocity.shape_before + " -> " + table_shape_text(velocity.table));

        // A table left at the plan's interval beside aggregated ones would be
        // written with the coarser interval: stop instead.
        stage = "checking that every table was aggregated";
        std::string left;
        for (const Step& step : steps) {
            // A table counts as aggregated when its columns equal the old count divided by k. For
            // 10 steps and k 3 that is 3; a table returned unchanged keeps 10 and is listed. A
            // table with 0 time columns passes, since 0 / k is 0.
            if (step.table.columns() == step.steps_before / static_cast<std::size_t>(k)) continue;
            if (!left.empty()) left += ", ";
            left += std::string(step.name) + " (" + std::to_string(step.steps_before) + " time steps)";
        }
        if (!left.empty())
            throw Error("Temporal aggregation with multiplier " + std::to_string(k) + " left " + left +
                        " unaggregated; lower the multiplier so that every series can be aggregated");

        console_print("Aggregation completed successfully:");
        console_print("Flow aggregation: " + flow.shape_before + " -> " + table_shape_text(flow.table));
        console_print("Volume aggregation: " + volume.shape_before + " -> " + table_shape_text(volume.table));
        console_print("Updated time step (HDT): " + number_text(interval) + " seconds");
        return interval;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& e) {
        // The run stops here with its own lines and the stage it failed in;
        // the driver writes the failure to the error log.
        console_print(std::string("Error occurred: ") + e.what());
        // The text is stored only when the caller passed somewhere to put it.
        if (failure) *failure = e.what();
        console_print("Trace: temporal aggregation with multiplier " + std::to_string(k) + ", failed while " + stage);
        // Other failures are reported by returning nothing, not by throwing.
        return std::nullopt;
    }
}

}  // namespace vantrel
