/*
 * Turns the run's from/to settings into a range of the plan's output steps, then narrows the data
 * to that range. conversion_window maps each bound to a step index from its offset from
 * settings.start in output intervals. It clips the range to the plan's steps and keeps lines for
 * the log. window_rows wraps a RowSource so that rows 0..count-1 read the window's rows.
 * keep_window_steps cuts each segment's flow series to the same steps in place. Both of those take
 * the window's first and count, so the window must be worked out before either is called.
 */
#include "convert/step_window.h"

#include <cmath>
#include <memory>

#include "hecras/plan_datasets.h"
#include "hecras/plan_information.h"
#include "support/calendar.h"
#include "support/error.h"

namespace vantrel {

namespace {

// Seconds since 1970-01-01 00:00:00.
double seconds_of(const StartDateTime& t)
{
    return static_cast<double>(days_from_civil(t.Year, t.Month, t.Day)) * 86400.0 + t.Hour * 3600.0 + t.Minute * 60.0 +
           t.Second;
}

StartDateTime date_time_of(double seconds)
{
    // Rounding to the nearest whole second lets a step time such as start + k * interval that
    // lands at 3599.9999 print as the full hour, not one second early.
    const long long whole = std::llround(seconds);
    long long days = whole / 86400, rest = whole % 86400;
    // Integer division truncates toward zero, so -1 s gives days 0 and rest -1; this step turns
    // that into days -1 and rest 86399, i.e. 23:59:59 of the day before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    long long y = 0, m = 0, d = 0;
    civil_from_days(days, y, m, d);
    return StartDateTime{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(rest / 3600),
                         static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

// A view of another RowSource that adds first_ to every row index and reports count_ rows;
// columns, element type and chunking come from the source.
class WindowRows : public RowSource::Rows {
public:
    // The initialisers use source_, which works because source_ is declared before first_ and
    // count_. first and count are clamped to the source, e.g. 10 rows, first 8, count 5 gives
    // first_ 8 and count_ 2, and a first past the end gives 0 rows.
    WindowRows(RowSource source, std::size_t first, std::size_t count)
        : source_(std::move(source)), first_(std::min(first, source_.rows())),
          count_(std::min(count, source_.rows() - first_)), shape_(source_.shape())
    {
        // Only the leading dimension is the row count; the rest of the source's shape is kept.
        if (!shape_.empty()) shape_[0] = count_;
    }
    const std::vector<std::size_t>& shape() const override { return shape_; }
    std::size_t rows() const override { return count_; }
    std::size_t cols() const override { return source_.cols(); }
    ElementType element_type() const override { return source_.element_type(); }
    std::size_t chunk_rows() const override { return source_.chunk_rows(); }
    bool gives_columns() const override { return source_.gives_columns(); }
    void read_column(std::size_t col, std::size_t first, std::size_t count, void* values) const override
    {
        source_.read_column(col, first_ + first, count, values);
    }
    RowSource::Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool& pool) const override
    {
        return source_.start(first_ + first, count, std::move(spare), pool);
    }
    AnyArray finish(RowSource::Pending&& pending) const override { return source_.finish(std::move(pending)); }

private:
    RowSource source_;
    std::size_t first_, count_;
    std::vector<std::size_t> shape_;
};

}  // namespace

std::optional<StepWindow> conversion_window(const RunSettings& settings, std::size_t plan_steps,
                                            const std::string& path)
{
    // Neither bound set means no window, even when the other settings are incomplete.
    if (!settings.from && !settings.to) return std::nullopt;
    // Without these the run is refused by its own checks.
    if (!settings.start || !settings.output_interval_seconds || !(*settings.output_interval_seconds > 0) ||
        plan_steps == 0)
        return std::nullopt;
    const double start = seconds_of(*settings.start), interval = *settings.output_interval_seconds;
    const double last_step = static_cast<double>(plan_steps - 1);
    // The plan's first and last step times are used only in the messages below.
    const StartDateTime plan_first = date_time_of(start), plan_last = date_time_of(start + last_step * interval);
    // A step within a millisecond of a bound counts as on it.
    constexpr double kSlack = 1e-3;
    double first = 0, last = last_step;
    bool clipped = false;
    if (settings.from) {
        // ceil picks the first step at or after from. With start 0 and interval 600, from 1000 s
        // gives ceil(999.999 / 600) = 2, the step at 1200 s. from 1200.0005 s also gives 2,
        // because it falls within the slack.
        const double k = std::ceil((seconds_of(*settings.from) - start - kSlack) / interval);
        // Clipping is flagged only when from lies before the plan's first step by more than the
        // slack.
        if (k < 0) clipped = true;
        first = std::max(k, 0.0);
    }
    if (settings.to) {
        // floor picks the last step at or before to, with the slack added so a bound just short of
        // a step still includes it.
        const double k = std::floor((seconds_of(*settings.to) - start + kSlack) / interval);
        if (k > last_step) clipped = true;
        last = std::min(k, last_step);
    }
    const std::string asked = "from " + (settings.from ? start_time_text(*settings.from) : "the plan's first step") +
                              " to " + (settings.to ? start_time_text(*settings.to) : "the plan's last step");
    // This also rejects a to that comes before from, where last falls below first.
    if (!(last - first >= 1))
        throw Error("The conversion window " + asked + " holds fewer than two output steps of the plan results file " +
                    path + ", whose output steps run from " + start_time_text(plan_first) + " to " +
                    start_time_text(plan_last));
    StepWindow out;
    // first and last are whole numbers from 0 to last_step here, so the casts are exact; e.g.
    // first 2 and last 5 give count 4.
    out.first = static_cast<std::size_t>(first);
    out.count = static_cast<std::size_t>(last - first) + 1;
    out.plan_steps = plan_steps;
    // start and end are the times of the chosen steps, not the asked bounds.
    out.start = date_time_of(start + first * interval);
    out.end = date_time_of(start + last * interval);
    if (clipped)
        out.lines.push_back("The conversion window " + asked + " reaches past the plan's output steps, which run from " +
                            start_time_text(plan_first) + " to " + start_time_text(plan_last) + ": clipped to them");
    // Steps are shown counted from 1.
    out.lines.push_back("Conversion window: " + start_time_text(out.start) + " to " + start_time_text(out.end) +
                        ", output steps " + std::to_string(out.first + 1) + " to " +
                        std::to_string(out.first + out.count) + " of " + std::to_string(plan_steps));
    return out;
}

std::optional<StepWindow> conversion_window(const RunSnapshot& snapshot)
{
    // A snapshot without a plan gives no window even when bounds are set.
    if (!snapshot.inputs.plan || (!snapshot.settings.from && !snapshot.settings.to)) return std::nullopt;
    const PlanResults& plan = *snapshot.inputs.plan;
    // The plan's step count is taken from its water surface rows.
    return conversion_window(snapshot.settings, water_surface_rows(plan).rows(), plan.path);
}

RowSource window_rows(const RowSource& source, const StepWindow& window)
{
    return RowSource(std::make_shared<WindowRows>(source, window.first, window.count));
}

void keep_window_steps(BoundaryFlow& flow, const StepWindow& window)
{
    // Clamped like WindowRows, so a window beyond flow.steps keeps fewer or no steps instead of
    // reading past them.
    const std::size_t first = std::min(window.first, flow.steps);
    const std::size_t count = std::min(window.count, flow.steps - first);
    std::vector<float> kept;
    kept.reserve(flow.segments.size() * count);
    for (std::size_t k = 0; k < flow.segments.size(); ++k) {
        // The flows are stored segment by segment: segment k's steps fill [k * steps, (k + 1) *
        // steps). With steps 3, first 1 and count 2, segment 1 keeps indices 4 and 5.
        const auto from = flow.flows.begin() + static_cast<std::ptrdiff_t>(k * flow.steps + first);
        kept.insert(kept.end(), from, from + static_cast<std::ptrdiff_t>(count));
    }
    flow.flows = std::move(kept);
    // steps changes only after copying, because the offsets above use the old value.
    flow.steps = count;
}

}  // namespace vantrel
