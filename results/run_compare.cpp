/*
 * Compares two RunResults. compare_runs first records every mismatch in segments, flow pairs, step
 * count, start and interval. Only when it finds none does it measure how far volume, depth,
 * velocity and flow lie apart, through differences. within and comparison_lines read the
 * RunComparison that results. difference_of_runs builds a RunResults of a minus b for display.
 * Values are taken as steps x columns, row-major, so a flat index turns into a step and a segment
 * or pair by division.
 */
#include "results/run_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "support/number_text.h"

namespace vantrel {

namespace {

// Unlike step_time_text, this always shows the seconds.
std::string time_text(const ResultsTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Two starts count as the same only when all six fields match.
bool same_time(const ResultsTime& a, const ResultsTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

std::string pair_text(const FlowPair& pair)
{
    return "flow " + std::to_string(pair.from) + " -> " + std::to_string(pair.to);
}

// values_a and values_b: steps x columns, row-major.
QuantityDifference differences(const std::string& quantity, const std::string& unit, const RunResults& a,
                               const std::vector<double>& values_a, const std::vector<double>& values_b,
                               std::size_t columns, const std::function<std::string(std::size_t)>& where)
{
    QuantityDifference out;
    out.quantity = quantity;
    out.unit = unit;
    // Values past the end of the shorter vector are not compared.
    const std::size_t n = std::min(values_a.size(), values_b.size());
    out.values = n;
    double sum_absolute = 0, sum_relative = 0;
    std::size_t at_absolute = 0, at_relative = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = values_a[i], y = values_b[i];
        const double absolute = std::fabs(x - y);
        const double scale = std::max(std::fabs(x), std::fabs(y));
        // Example: x 2 and y 1 give absolute 1, scale 2 and relative 0.5. Both 0 gives relative 0.
        const double relative = scale == 0 ? 0.0 : absolute / scale;
        sum_absolute += absolute;
        sum_relative += relative;
        // A nan in one run and not the other is the largest difference there is.
        const bool apart = std::isnan(x) != std::isnan(y);
        // A NaN difference fails the > test, so a NaN on one side only is caught by apart and
        // recorded as infinity. The first such index is kept, because later ones meet an infinity
        // already there. NaN on both sides is never recorded.
        if (absolute > out.largest_absolute || (apart && !std::isinf(out.largest_absolute))) {
            out.largest_absolute = apart ? INFINITY : absolute;
            at_absolute = i;
        }
        if (relative > out.largest_relative || (apart && !std::isinf(out.largest_relative))) {
            out.largest_relative = apart ? INFINITY : relative;
            at_relative = i;
        }
    }
    // With no values, the means stay 0.
    if (n > 0) {
        out.mean_absolute = sum_absolute / static_cast<double>(n);
        out.mean_relative = sum_relative / static_cast<double>(n);
    }
    // The step is i / columns and the column is i % columns. Example: columns 4 and i 9 give step
    // 2 and where(1), that is "segment 2". The date-time is always that of run a.
    const auto place = [&](std::size_t i) {
        const std::size_t step = columns ? i / columns : 0;
        return DifferencePlace{where(columns ? i % columns : 0), step, step_time_text(a, step)};
    };
    out.largest_absolute_at = place(at_absolute);
    out.largest_relative_at = place(at_relative);
    return out;
}

}  // namespace

// Runs that do not line up are never within tolerance. The negated test also fails a NaN, and
// infinity fails any finite tolerance.
bool RunComparison::within(double tolerance) const
{
    if (!lined_up()) return false;
    for (const QuantityDifference& q : quantities)
        if (!(q.largest_relative <= tolerance)) return false;
    return true;
}

RunComparison compare_runs(const RunResults& a, const RunResults& b)
{
    RunComparison out;
    // Every check runs, so each mismatch is named rather than only the first.
    if (a.segments != b.segments)
        out.mismatches.push_back("segments: " + std::to_string(a.segments) + " in " + a.folder + ", " +
                                 std::to_string(b.segments) + " in " + b.folder);
    if (a.pairs.size() != b.pairs.size()) {
        out.mismatches.push_back("flow pairs: " + std::to_string(a.pairs.size()) + " in " + a.folder + ", " +
                                 std::to_string(b.pairs.size()) + " in " + b.folder);
    } else {
        // Only the first differing pair is reported.
        for (std::size_t k = 0; k < a.pairs.size(); ++k)
            if (a.pairs[k].from != b.pairs[k].from || a.pairs[k].to != b.pairs[k].to) {
                out.mismatches.push_back("flow pair " + std::to_string(k + 1) + ": " + pair_text(a.pairs[k]) +
                                         " in " + a.folder + ", " + pair_text(b.pairs[k]) + " in " + b.folder);
                break;
            }
    }
    if (a.steps != b.steps)
        out.mismatches.push_back("date-times: " + std::to_string(a.steps) + " output steps in " + a.folder + ", " +
                                 std::to_string(b.steps) + " in " + b.folder);
    if (!same_time(a.start, b.start))
        out.mismatches.push_back("date-times: the first is " + time_text(a.start) + " in " + a.folder + ", " +
                                 time_text(b.start) + " in " + b.folder);
    if (a.interval_seconds != b.interval_seconds)
        out.mismatches.push_back("date-times: the interval is " + number_text(a.interval_seconds) + " s in " +
                                 a.folder + ", " + number_text(b.interval_seconds) + " s in " + b.folder);
    // Values are compared only when segments, pairs and steps agree, because the flat index of one
    // run must mean the same place in the other.
    if (!out.lined_up()) return out;

    const auto segment = [](std::size_t i) { return "segment " + std::to_string(i + 1); };
    out.quantities.push_back(differences("volume", kVolumeUnit, a, a.volume, b.volume, a.segments, segment));
    out.quantities.push_back(differences("depth", kDepthUnit, a, a.depth, b.depth, a.segments, segment));
    out.quantities.push_back(differences("velocity", kVelocityUnit, a, a.velocity, b.velocity, a.segments, segment));
    // Flows use one column per pair, and each pair is named from a's pair list.
    out.quantities.push_back(differences("flow", kFlowUnit, a, a.flows, b.flows, a.pairs.size(),
                                         [&](std::size_t k) { return pair_text(a.pairs[k]); }));
    return out;
}

RunResults difference_of_runs(const RunResults& a, const RunResults& b)
{
    // Starting from a keeps its segments, shapes, date-times, names and boundaries; only the
    // figures are subtracted.
    RunResults out = a;
    // A figure one run lacks (a balance of an earlier version) is left out.
    const auto subtract = [](std::vector<double>& values, const std::vector<double>& other) {
        // A figure empty in both runs stays empty.
        if (values.size() != other.size()) {
            values.clear();
            return;
        }
        for (std::size_t i = 0; i < values.size(); ++i) values[i] -= other[i];
    };
    subtract(out.volume, b.volume);
    subtract(out.depth, b.depth);
    subtract(out.velocity, b.velocity);
    subtract(out.flows, b.flows);
    subtract(out.sediment_volume, b.sediment_volume);
    subtract(out.volume_change_rate, b.volume_change_rate);
    subtract(out.net_inflow, b.net_inflow);
    subtract(out.residual, b.residual);
    subtract(out.relative_residual, b.relative_residual);
    subtract(out.residual_before, b.residual_before);
    subtract(out.relative_residual_before, b.relative_residual_before);
    out.folder = a.folder + " minus " + b.folder;
    // The difference belongs to no project, so the project and its path are cleared.
    out.project.reset();
    out.project_path.reset();
    return out;
}

std::vector<std::string> comparison_lines(const RunComparison& c, const RunResults& a, double tolerance)
{
    std::vector<std::string> lines;
    if (!c.lined_up()) {
        // With mismatches, only they are listed and no quantity line is written.
        lines.push_back("The runs do not hold the same segments, flow pairs and date-times:");
        for (const std::string& m : c.mismatches) lines.push_back("  " + m);
        return lines;
    }
    lines.push_back("Same segments (" + std::to_string(a.segments) + "), flow pairs (" +
                    std::to_string(a.pairs.size()) + ") and date-times (" + std::to_string(a.steps) +
                    " output steps from " + step_time_text(a, 0) + ")");
    const QuantityDifference* worst = nullptr;
    for (const QuantityDifference& q : c.quantities) {
        lines.push_back(q.quantity + ": largest difference " + number_text(q.largest_absolute) + " " + q.unit +
                        " (" + q.largest_absolute_at.where + ", " + q.largest_absolute_at.time + "), mean " +
                        number_text(q.mean_absolute) + " " + q.unit + "; largest relative difference " +
                        number_text(q.largest_relative) + " (" + q.largest_relative_at.where + ", " +
                        q.largest_relative_at.time + "), mean " + number_text(q.mean_relative));
        // worst keeps the first quantity with the largest relative difference. largest_relative is
        // set only from a relative that passed >, or from infinity, so it is never NaN here.
        if (!worst || q.largest_relative > worst->largest_relative) worst = &q;
    }
    if (c.within(tolerance))
        lines.push_back("The runs agree: every relative difference is at most " + number_text(tolerance));
    else if (worst)
        lines.push_back("The runs differ: the largest relative difference, " + number_text(worst->largest_relative) +
                        " (" + worst->quantity + ", " + worst->largest_relative_at.where + ", " +
                        worst->largest_relative_at.time + "), is more than " + number_text(tolerance));
    return lines;
}

}  // namespace vantrel
