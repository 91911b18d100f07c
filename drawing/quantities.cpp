/*
 * Turns a finished run's per-step arrays into the per-segment and per-flow figures the map colours
 * and the report ranks, with their names, units and colour scales. Each array holds one row of
 * `segments` values per output step or per interval: per_step picks the array, interval_figure
 * says which kind of row it has, and quantity_at returns a single row. quantity_scale spans every
 * row through scale_of and settle_scale. FlowChange has no such array and uses the flow-change
 * rows through changed_share_percent. The remaining functions reduce the arrays over the whole run
 * to one value per segment, and largest_rows picks the top entries for ranking.
 */
#include "drawing/quantities.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vantrel {

QString quantity_name(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Volume: return QStringLiteral("Volume");
    case Quantity::Depth: return QStringLiteral("Depth");
    case Quantity::Velocity: return QStringLiteral("Velocity");
    case Quantity::NetInflow: return QStringLiteral("Net inflow");
    case Quantity::Residual: return QStringLiteral("Water-balance residual");
    case Quantity::ResidualBefore: return QStringLiteral("Residual before adjustment");
    case Quantity::FlowChange: return QStringLiteral("Flow changed by the adjustment");
    }
    // Reached only for a value outside the enumerators, which gets an empty string.
    return {};
}

QString quantity_unit(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Volume: return QString::fromUtf8(kVolumeUnit);
    case Quantity::Depth: return QString::fromUtf8(kDepthUnit);
    case Quantity::Velocity: return QString::fromUtf8(kVelocityUnit);
    case Quantity::NetInflow:
    case Quantity::Residual:
    case Quantity::ResidualBefore: return QString::fromUtf8(kFlowUnit);
    case Quantity::FlowChange: return QStringLiteral("% of its flow");
    }
    return {};
}

QString quantity_title(Quantity quantity)
{
    return QStringLiteral("%1 (%2)").arg(quantity_name(quantity), quantity_unit(quantity));
}

QString quantity_missing(const RunResults& results, Quantity quantity)
{
    const QString newer = QStringLiteral("%1 needs a run of a newer version: this folder's run wrote no %2.");
    // Only ResidualBefore and FlowChange can be missing; every other quantity gets an empty
    // string.
    if (quantity == Quantity::ResidualBefore && !results.has_before())
        return newer.arg(quantity_name(quantity),
                         QStringLiteral("residuals before the adjustment in \"Water Balance.csv\""));
    if (quantity == Quantity::FlowChange && !results.adjusted()) {
        // A run warning that mentions "adjustment" is given as the reason first. After that, a run
        // without the figures from before the adjustment is put down to an earlier version, and
        // otherwise the flows simply were not adjusted.
        for (const std::string& warning : results.warnings)
            if (warning.find("adjustment") != std::string::npos) return QString::fromStdString(warning);
        if (!results.has_before())
            return newer.arg(quantity_name(quantity), QStringLiteral("\"Flow Adjustment Changes.csv\""));
        return QStringLiteral("The flows of this run were not adjusted: no flow was changed.");
    }
    return {};
}

namespace {

// Returns null for FlowChange, whose figures live in the flow-change rows; quantity_scale returns
// for FlowChange before it dereferences this.
const std::vector<double>* per_step(const RunResults& r, Quantity q)
{
    switch (q) {
    case Quantity::Volume: return &r.volume;
    case Quantity::Depth: return &r.depth;
    case Quantity::Velocity: return &r.velocity;
    case Quantity::NetInflow: return &r.net_inflow;
    case Quantity::Residual: return &r.residual;
    case Quantity::ResidualBefore: return &r.residual_before;
    case Quantity::FlowChange: return nullptr;
    }
    return nullptr;
}

// The balance figures have one row per interval rather than one per output step.
bool interval_figure(Quantity q)
{
    return q == Quantity::NetInflow || q == Quantity::Residual || q == Quantity::ResidualBefore;
}

}  // namespace

std::vector<double> quantity_at(const RunResults& results, Quantity quantity, std::size_t step)
{
    const std::size_t n = results.segments;
    std::size_t rows = interval_figure(quantity) ? results.intervals() : results.steps;
    const std::vector<double>* values_of = per_step(results, quantity);
    // A missing or short array sets rows to 0, so the result is n NaNs instead of a read past the
    // end.
    if (!values_of || values_of->size() < rows * n) rows = 0;
    if (rows == 0) return std::vector<double>(n, NAN);
    // A step past the last row shows the last row. Example: with 5 steps and 4 intervals,
    // NetInflow at step 4 shows interval 3.
    const std::size_t row = std::min(step, rows - 1);
    const double* values = values_of->data() + row * n;
    return std::vector<double>(values, values + n);
}

ColourScale scale_of(const std::vector<double>& values, bool log, double magnitude)
{
    double lo = INFINITY, hi = -INFINITY;
    for (double v : values) {
        if (log) {
            // On a log scale, non-positive and infinite values are left out before taking the
            // logarithm.
            if (!(v > 0) || std::isinf(v)) continue;
            v = std::log10(v);
        }
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // With no usable value, lo stays at +inf above hi at -inf. Both become 0, and settle_scale
    // then marks the zero range flat.
    if (lo > hi) lo = hi = 0.0;
    return settle_scale(ColourScale{lo, hi, log}, magnitude);
}

namespace {

// What a residual is left over from: the largest volume change rate or net
// inflow of the run.
double balance_magnitude(const RunResults& r)
{
    double out = 0.0;
    // Both arrays are scanned over all their rows and non-finite entries are skipped; an empty run
    // gives 0.
    for (const std::vector<double>* figure : {&r.volume_change_rate, &r.net_inflow})
        for (double v : *figure)
            if (std::isfinite(v)) out = std::max(out, std::fabs(v));
    return out;
}

}  // namespace

ColourScale quantity_scale(const RunResults& results, Quantity quantity)
{
    // Change shares are percentages, so they are measured against 100. The residuals are measured
    // against the run's largest balance figure, so a residual tiny beside the run's flows shows as
    // flat.
    if (quantity == Quantity::FlowChange) return scale_of(changed_share_percent(results), false, 100.0);
    const bool residual = quantity == Quantity::Residual || quantity == Quantity::ResidualBefore;
    return scale_of(*per_step(results, quantity), false, residual ? balance_magnitude(results) : 0.0);
}

std::vector<double> changed_share_percent(const RunResults& results)
{
    std::vector<double> out;
    if (results.flow_changes)
        for (const FlowChangeRow& row : *results.flow_changes) out.push_back(100.0 * row.share);
    return out;
}

std::vector<double> changed_total(const RunResults& results)
{
    std::vector<double> out;
    if (results.flow_changes)
        for (const FlowChangeRow& row : *results.flow_changes) out.push_back(row.total);
    return out;
}

std::vector<double> unexplained_before(const RunResults& results)
{
    if (!results.has_before()) return {};
    const std::size_t n = results.segments;
    std::vector<double> residual(n, 0.0), passing(n, 0.0);
    for (std::size_t r = 0; r < results.intervals(); ++r)
        for (std::size_t i = 0; i < n; ++i) {
            // Dividing the residual by the relative residual gives back the amount it was relative
            // to.
            const double q = std::fabs(results.at(results.residual_before, r, i));
            const double relative = results.at(results.relative_residual_before, r, i);
            const double change = results.at(results.volume_change_rate, r, i);
            residual[i] += q;
            // A balanced interval gives no relative residual to recover the
            // water passing from: its volume change and net inflow stand in.
            passing[i] += relative > 0 ? q / relative
                                       : std::max(std::fabs(change), std::fabs(change + results.at(results.residual_before, r, i)));
        }
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = residual[i] == 0 ? 0.0 : passing[i] > 0 ? residual[i] / passing[i] : NAN;
    return out;
}

std::vector<double> mean_depth(const RunResults& results)
{
    const std::size_t n = results.segments;
    std::vector<double> out(n, 0.0);
    for (std::size_t r = 0; r < results.steps; ++r)
        for (std::size_t i = 0; i < n; ++i) out[i] += results.at(results.depth, r, i);
    // With no steps, every entry is NaN rather than 0.
    for (double& v : out) v = results.steps ? v / static_cast<double>(results.steps) : NAN;
    return out;
}

std::vector<double> largest_relative_residual(const RunResults& results)
{
    const std::size_t n = results.segments;
    // Entries start at 0, so a segment whose relative residuals are all negative shows 0. With no
    // intervals, every entry is NaN.
    std::vector<double> out(n, results.intervals() ? 0.0 : NAN);
    for (std::size_t r = 0; r < results.intervals(); ++r)
        for (std::size_t i = 0; i < n; ++i) {
            const double v = results.at(results.relative_residual, r, i);
            // Once a segment meets a NaN it keeps it, which is how NaN counts as largest.
            if (std::isnan(out[i])) continue;
            if (std::isnan(v) || v > out[i]) out[i] = v;
        }
    return out;
}

std::vector<double> mean_through_flow(const RunResults& results)
{
    const std::size_t n = results.segments;
    std::vector<double> out(n, 0.0);
    for (std::size_t r = 0; r < results.steps; ++r)
        for (std::size_t f = 0; f < results.pairs.size(); ++f) {
            const double q = std::fabs(results.flow(r, f));
            const FlowPair& p = results.pairs[f];
            // Each flow row adds |q| to both of its ends, and an end numbered below 1 is not a
            // segment and is skipped. Example: one step with 3 in and 3 out of a segment gives (3
            // + 3) / 2 = 3.
            if (p.from > 0) out[p.from - 1] += q;
            if (p.to > 0) out[p.to - 1] += q;
        }
    for (double& v : out) v = results.steps ? v / (2.0 * static_cast<double>(results.steps)) : NAN;
    return out;
}

std::vector<std::size_t> largest_rows(const std::vector<double>& values, std::size_t count)
{
    std::vector<std::size_t> rows(values.size());
    std::iota(rows.begin(), rows.end(), 0);
    // NaN sorts first, then larger values before smaller ones. Ties, including NaN against NaN, go
    // to the lower row, which keeps the ordering strict for partial_sort. Example: values {2, NaN,
    // 5, 2} with count 3 give rows 1, 2 and 0.
    const auto before = [&values](std::size_t a, std::size_t b) {
        const double x = values[a], y = values[b];
        if (std::isnan(x) != std::isnan(y)) return std::isnan(x);
        if (x != y && !std::isnan(x)) return x > y;
        return a < b;
    };
    count = std::min(count, rows.size());
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count), rows.end(), before);
    rows.resize(count);
    return rows;
}

SegmentSeries segment_series(const RunResults& results, std::size_t segment_row)
{
    SegmentSeries s;
    // Flow pairs number segments from 1, while rows count from 0.
    const std::int64_t segment = static_cast<std::int64_t>(segment_row) + 1;
    for (std::size_t r = 0; r < results.steps; ++r) {
        s.volume.push_back(results.at(results.volume, r, segment_row));
        s.depth.push_back(results.at(results.depth, r, segment_row));
        s.velocity.push_back(results.at(results.velocity, r, segment_row));
        double in = 0.0, out = 0.0;
        for (std::size_t f = 0; f < results.pairs.size(); ++f) {
            const FlowPair& p = results.pairs[f];
            if (p.from != segment && p.to != segment) continue;
            // A positive flow goes from `from` to `to`.
            const double q = p.to == segment ? results.flow(r, f) : -results.flow(r, f);
            (q >= 0 ? in : out) += std::fabs(q);
        }
        s.inflow.push_back(in);
        s.outflow.push_back(out);
    }
    return s;
}

}  // namespace vantrel
