/*
 * Maps numbers to colours for the results map and draws the legend that explains them. viridis
 * blends linearly between eleven stored colours; ColourScale::position turns a value into a place
 * from 0 to 1 on the scale, optionally through its base-10 logarithm, and colour hands that place
 * to viridis. settle_scale decides from the range of the actual values whether the scale is flat,
 * using last_digit_unit, which follows the precision value_text prints. draw_legend reads the flat
 * flag to choose between one swatch with words and a banded bar with five ticks.
 */
#include "drawing/palette.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Viridis at 0, 0.1, ..., 1; linear between.
constexpr unsigned kViridis[11] = {0x440154, 0x482475, 0x414487, 0x355f8d, 0x2a788e, 0x21918c,
                                   0x22a884, 0x44bf70, 0x7ad151, 0xbddf26, 0xfde725};

}  // namespace

QColor viridis(double t)
{
    // NaN is caught before clamping because std::clamp returns NaN unchanged, which would then
    // reach the index cast.
    if (std::isnan(t)) return QColor(170, 170, 170);
    // Scaling by 10 places t among ten intervals. t = 1 gives 10, so i is capped at 9 and f
    // becomes 1, which lands exactly on the last stored colour. Example: t = 0.37 gives 3.7, so i
    // = 3 and f = 0.7, 70% of the way from entry 3 to entry 4.
    t = std::clamp(t, 0.0, 1.0) * 10.0;
    const int i = std::min(9, static_cast<int>(t));
    const double f = t - i;
    const QColor a(static_cast<QRgb>(kViridis[i])), b(static_cast<QRgb>(kViridis[i + 1]));
    const auto mix = [f](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * f)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

double ColourScale::position(double value) const
{
    if (std::isnan(value)) return NAN;
    double v = value, lo = low, hi = high;
    // Only the value is logged here; low and high are used as they stand, so a log scale must
    // already hold logarithms as its bounds, as scale_of builds them. A non-positive value on a
    // log scale sits at the bottom. Example: low 0, high 2, value 10 gives log 1 and position 0.5.
    if (log10) {
        if (!(v > 0)) return 0.0;
        v = std::log10(v);
    }
    // !(hi > lo) also catches NaN bounds and a zero or inverted range, giving the middle instead
    // of a division by zero.
    if (flat || !(hi > lo)) return 0.5;
    return std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
}

QString value_text(double value)
{
    if (std::isnan(value)) return QStringLiteral("–");
    const double a = std::fabs(value);
    if (a == 0) return QStringLiteral("0");
    // Examples: 0.0005 gives "5.00e-04", 2500000 gives "2.50e+06", 1234.6 gives "1235", and
    // 12.3456 gives "12.35" (four significant digits).
    if (a >= 1e6 || a < 1e-3) return QString::number(value, 'e', 2);
    if (a >= 1000) return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 4);
}

double last_digit_unit(double value)
{
    const double a = std::fabs(value);
    if (!std::isfinite(a) || a == 0) return 0.0;
    // power is the place value of the leading digit, and each branch divides it to match the
    // format value_text picks for that size. Example: 1234 gives 1.
    const double power = std::pow(10.0, std::floor(std::log10(a)));
    if (a >= 1e6 || a < 1e-3) return power / 100;  // 'e' with two decimals
    if (a >= 1000) return 1.0;                     // whole numbers
    return power / 1000;                           // four significant digits
}

ColourScale settle_scale(ColourScale scale, double magnitude)
{
    // The bounds of a log scale are logarithms, so they are turned back into values before the
    // range is measured.
    const auto value = [&](double v) { return scale.log10 ? std::pow(10.0, v) : v; };
    const double lo = value(scale.low), hi = value(scale.high);
    const double range = hi - lo;
    const double own = std::max(std::fabs(lo), std::fabs(hi));
    // size is the larger of magnitude and the bounds' own size, so a tiny range beside large
    // values is flat even when magnitude is 0.
    const double size = std::max(std::isfinite(magnitude) ? std::fabs(magnitude) : 0.0, own);
    // A NaN range also counts as flat through the negated test. Example: low 100, high 100.0004
    // gives a range of 4e-4, below last_digit_unit(100.0004) = 0.1, so the scale is flat.
    scale.flat = !(range > 1e-9 * size) || range < last_digit_unit(own);
    return scale;
}

void draw_legend(QPainter& painter, const QRectF& area, const ColourScale& scale, const QString& title)
{
    painter.save();
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height();
    painter.setPen(Qt::black);
    // The title is measured with word wrap at the area's width inside a box ten lines tall, so the
    // swatch or bar starts just below the lines the title takes.
    const double title_height =
        metrics.boundingRect(QRectF(0, 0, area.width(), 10 * line), Qt::AlignLeft | Qt::TextWordWrap, title).height();
    painter.drawText(QRectF(area.left(), area.top(), area.width(), title_height), Qt::AlignLeft | Qt::TextWordWrap,
                     title);
    if (scale.flat) {
        // One swatch and the range in words: a gradient would promise a pattern.
        const double lo = scale.log10 ? std::pow(10.0, scale.low) : scale.low;
        const double hi = scale.log10 ? std::pow(10.0, scale.high) : scale.high;
        const QRectF swatch(area.left(), area.top() + title_height + line * 0.6, std::min(18.0, area.width() * 0.3),
                            line * 1.6);
        painter.setBrush(viridis(0.5));
        painter.setPen(QPen(Qt::black, 0));
        painter.drawRect(swatch);
        // Equal bounds need only the one value; otherwise the text gives both ends and their
        // difference.
        const QString words =
            lo == hi ? QStringLiteral("every value %1").arg(value_text(lo))
                     : QStringLiteral("every value from %1 to %2 (range %3): one colour, as the range is too small "
                                      "to show")
                           .arg(value_text(lo), value_text(hi), value_text(hi - lo));
        const QRectF text_box(swatch.right() + 6, swatch.top(), area.right() - swatch.right() - 6,
                              area.bottom() - swatch.top());
        painter.drawText(text_box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, words);
        painter.restore();
        return;
    }
    // The bar is at most 18 px wide, or 30% of the area if that is less, and at least three lines
    // tall.
    const QRectF bar(area.left(), area.top() + title_height + line * 0.6, std::min(18.0, area.width() * 0.3),
                     std::max(line * 3, area.height() - title_height - line * 1.2));
    // Drawn in bands so that the PDF holds the palette's own colours.
    const int bands = 64;
    painter.setPen(Qt::NoPen);
    // Band k spans k/64 to (k+1)/64 of the bar from the bottom and takes the colour at its middle.
    // Each band is half a pixel taller than its share, so neighbours overlap and leave no gap.
    for (int k = 0; k < bands; ++k) {
        const double t0 = static_cast<double>(k) / bands;
        const QRectF band(bar.left(), bar.bottom() - bar.height() * (t0 + 1.0 / bands), bar.width(),
                          bar.height() / bands + 0.5);
        painter.setBrush(viridis((k + 0.5) / bands));
        painter.drawRect(band);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(bar);
    for (int k = 0; k <= 4; ++k) {
        const double t = k / 4.0;
        const double y = bar.bottom() - bar.height() * t;
        // When high is not above low, only the middle tick (k = 2) is labelled, with low.
        if (!(scale.high > scale.low) && k != 2) continue;
        const double v = scale.high > scale.low ? scale.low + (scale.high - scale.low) * t : scale.low;
        // Example: low 0, high 2 with log10 labels the ticks 1, 3.162, 10, 31.62 and 100 from the
        // bottom.
        const QString text = value_text(scale.log10 ? std::pow(10.0, v) : v);
        painter.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 4, y));
        painter.drawText(QRectF(bar.right() + 6, y - line / 2, area.right() - bar.right() - 6, line),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter.restore();
}

}  // namespace vantrel
