/*
 * Draws a time-series plot into a rectangle of a QPainter page. The y range comes from the finite
 * values of every line and is padded; nice_ticks picks round y gridlines, and tick_every with
 * tick_text places x gridlines at round times labelled with step date-times. draw_plot lays out
 * the heading and key first, because the frame's top depends on how many rows the key wraps onto,
 * then draws the grid, labels, frame, lines and marked step. The painter's state is saved on entry
 * and restored on both returns.
 */
#include "drawing/series_plot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "drawing/palette.h"

namespace vantrel {

std::vector<double> nice_ticks(double low, double high, int count)
{
    // Non-finite bounds give no ticks; an empty or inverted range gives the single tick low.
    if (!std::isfinite(low) || !std::isfinite(high)) return {};
    if (high <= low) return {low};
    // The raw step is the range over count (taken as at least 1), raised to the smallest of 1, 2,
    // 2.5, 5 or 10 times its power of ten; for 0 to 7 with count 3, raw is 2.33, power 1 and step
    // 2.5, giving ticks 0, 2.5 and 5.
    const double raw = (high - low) / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    std::vector<double> out;
    // The small tolerance keeps high as a tick despite rounding in the repeated additions, and
    // values within it of zero are written as exactly 0 so no label shows a tiny or negative zero.
    for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9; v += step)
        out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return out;
}

namespace {

// "01-02 06:00" for a tick; the year only when the run spans years.
QString tick_text(const RunResults& results, std::size_t step, bool with_year)
{
    const QString full = QString::fromStdString(step_time_text(results, step));  // "2021-01-01 00:10"
    // With the year the first 16 characters are kept; without it characters 5 to 15, dropping the
    // year and its dash.
    return with_year ? full.left(16) : full.mid(5, 11);
}

// Steps between x ticks: at most `fit` ticks, on round times when the
// interval divides them.
std::size_t tick_every(const RunResults& results, double fit)
{
    const std::size_t steps = results.steps;
    const std::size_t fit_ticks = std::max<std::size_t>(1, static_cast<std::size_t>(fit));
    // least is the ceiling of (steps - 1) / fit_ticks, the smallest spacing that keeps the tick
    // count within fit.
    const std::size_t least = std::max<std::size_t>(1, (steps - 1 + fit_ticks - 1) / fit_ticks);
    const double dt = results.interval_seconds;
    // The first round interval that is a whole number of steps and no smaller than least wins; for
    // 145 ten-minute steps with fit 10, least is 15 and 10800 s gives 18 steps, a tick every three
    // hours. If none qualifies, least is used as is.
    for (double round : {60.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0, 43200.0, 86400.0,
                         172800.0, 604800.0, 2592000.0}) {
        const double k = round / dt;
        if (k >= static_cast<double>(least) && std::floor(k) == k) return static_cast<std::size_t>(k);
    }
    return least;
}

}  // namespace

void draw_plot(QPainter& painter, const QRectF& area, const RunResults& results, const Plot& plot)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The clip reaches one unit beyond area so strokes on its edge are not cut.
    painter.setClipRect(area.adjusted(-1, -1, 1, 1));
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height();

    double low = INFINITY, high = -INFINITY;
    for (const PlotLine& l : plot.lines)
        for (double v : l.values)
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
    // No finite value leaves low above high; the range then collapses to 0.
    if (low > high) low = high = 0.0;
    // A flat series is padded by 5% of its magnitude, or by 1 at zero, so y_of never divides by
    // zero; a constant 20 gives 19 to 21. Otherwise 5% of the range is added at each end.
    if (high == low) {
        const double pad = low == 0 ? 1.0 : std::fabs(low) * 0.05;
        low -= pad;
        high += pad;
    } else {
        const double pad = (high - low) * 0.05;
        low -= pad;
        high += pad;
    }
    // About one y tick per 2.2 text lines of frame height, at least two.
    const std::vector<double> yticks = nice_ticks(low, high, std::max(2, static_cast<int>(area.height() / (line * 2.2))));
    double label_width = 0;
    // The widest y label sets the left gutter after which the frame starts.
    for (double v : yticks) label_width = std::max(label_width, metrics.horizontalAdvance(value_text(v)));

    // Title and unit over the frame, the key on the right of the title.
    painter.setPen(Qt::black);
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    const QString heading = plot.unit.isEmpty() ? plot.title : QStringLiteral("%1 (%2)").arg(plot.title, plot.unit);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), line), Qt::AlignLeft | Qt::AlignVCenter, heading);
    const double heading_width = QFontMetricsF(bold).horizontalAdvance(heading);
    // Clearing bold on the same font returns the key to normal weight.
    bold.setBold(false);
    painter.setFont(bold);

    double key_x = area.left() + heading_width + 14;
    double key_y = area.top();
    // The key is drawn only for two or more lines; an entry that would pass the right edge wraps
    // to a new row aligned with the frame's left, moving key_y down.
    if (plot.lines.size() > 1)
        for (const PlotLine& l : plot.lines) {
            const double w = metrics.horizontalAdvance(l.label) + 26;
            if (key_x + w > area.right()) {
                key_x = area.left() + label_width + 8;
                key_y += line;
            }
            painter.setPen(QPen(l.colour, 2));
            painter.drawLine(QPointF(key_x, key_y + line / 2), QPointF(key_x + 16, key_y + line / 2));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(key_x + 20, key_y, w, line), Qt::AlignLeft | Qt::AlignVCenter, l.label);
            key_x += w + 6;
        }

    // The frame starts 1.4 lines below the last key row and leaves 1.5 lines at the bottom for the
    // x labels.
    const QRectF frame(area.left() + label_width + 8, key_y + line * 1.4, area.width() - label_width - 16,
                       area.bottom() - (key_y + line * 1.4) - line * 1.5);
    // Too small an area keeps only the heading and key.
    if (frame.width() < 10 || frame.height() < 10) {
        painter.restore();
        return;
    }
    const std::size_t steps = results.steps;
    const auto x_of = [&](double step) {
        // Steps spread evenly from the left edge to the right; a single step sits at the centre.
        return steps > 1 ? frame.left() + frame.width() * step / static_cast<double>(steps - 1) : frame.center().x();
    };
    const auto y_of = [&](double v) { return frame.bottom() - frame.height() * (v - low) / (high - low); };

    painter.setPen(QPen(QColor(225, 225, 225), 0));
    for (double v : yticks) painter.drawLine(QPointF(frame.left(), y_of(v)), QPointF(frame.right(), y_of(v)));
    painter.setPen(Qt::black);
    for (double v : yticks)
        painter.drawText(QRectF(area.left(), y_of(v) - line / 2, label_width + 4, line),
                         Qt::AlignRight | Qt::AlignVCenter, value_text(v));

    // x ticks on whole steps at round times, labels only where they fit.
    if (steps > 0) {
        // The year is shown only when the first and last steps differ in their first four
        // characters.
        const bool with_year = step_time_text(results, 0).substr(0, 4) != step_time_text(results, steps - 1).substr(0, 4);
        // The width of step 0's label plus 12 stands for every label when counting how many fit.
        const double label = metrics.horizontalAdvance(tick_text(results, 0, with_year)) + 12;
        const std::size_t every = tick_every(results, frame.width() / label);
        double last_right = -INFINITY;
        for (std::size_t s = 0; s < steps; s += every) {
            const double x = x_of(static_cast<double>(s));
            painter.setPen(QPen(QColor(225, 225, 225), 0));
            painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
            painter.setPen(Qt::black);
            painter.drawLine(QPointF(x, frame.bottom()), QPointF(x, frame.bottom() + 3));
            QRectF box(x - label / 2, frame.bottom() + 3, label, line);
            // End labels are slid inside area; a label overlapping the last drawn one is skipped,
            // though its gridline and tick mark are still drawn.
            if (box.right() > area.right()) box.moveRight(area.right());
            if (box.left() < area.left()) box.moveLeft(area.left());
            if (box.left() < last_right) continue;
            painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, tick_text(results, s, with_year));
            last_right = box.right();
        }
    }
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);

    painter.setClipRect(frame);
    for (const PlotLine& l : plot.lines) {
        QPainterPath path;
        bool pen_down = false;
        for (std::size_t s = 0; s < l.values.size(); ++s) {
            const double v = l.values[s];
            // A non-finite value lifts the pen, leaving a gap instead of joining across it.
            if (!std::isfinite(v)) {
                pen_down = false;
                continue;
            }
            const QPointF p(x_of(static_cast<double>(s)), y_of(v));
            if (pen_down)
                path.lineTo(p);
            else
                path.moveTo(p);
            pen_down = true;
        }
        painter.setPen(QPen(l.colour, 1.6));
        painter.drawPath(path);
    }
    if (plot.marked_step && steps > 0) {
        QPen pen(QColor(200, 0, 0, 160), 1, Qt::DashLine);
        painter.setPen(pen);
        const double x = x_of(static_cast<double>(*plot.marked_step));
        painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    }
    // Restores the pen, font, clip and antialiasing the caller had.
    painter.restore();
}

}  // namespace vantrel
