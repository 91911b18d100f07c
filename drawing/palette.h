#pragma once
// The colour scale of the results map: viridis, perceptually uniform and
// readable in grey and by most colour-blind readers, with its legend.
#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace vantrel {

// t in [0, 1] (clamped); NaN gives grey.
QColor viridis(double t);

struct ColourScale {
    double low = 0.0;
    double high = 1.0;
    bool log10 = false;  // values are coloured by their base-10 logarithm
    // The range is too small to mean anything (settle_scale): every value
    // gets the one middle colour, and the legend says the range.
    bool flat = false;
    // Where value falls on the scale, 0..1 (0.5 on a flat scale); NaN for NaN.
    double position(double value) const;
    QColor colour(double value) const { return viridis(position(value)); }
};

// Marks the scale flat when its range (of the values, not their logarithms)
// is below 1e-9 of `magnitude` or of the values' own, or below the unit of
// the last digit value_text prints: colours across it would show rounding,
// not a pattern. magnitude is what the values are a part of, such as the
// flows a residual is left over from.
ColourScale settle_scale(ColourScale scale, double magnitude = 0.0);

// The unit of the last digit value_text prints for value: 0.001 for
// "1.234", 1e-18 for "3.20e-16".
double last_digit_unit(double value);

// A vertical bar, high at the top, with its title (name and unit) above and
// five labelled ticks; a flat scale shows its one colour and its range.
void draw_legend(QPainter& painter, const QRectF& area, const ColourScale& scale, const QString& title);

// "1.23e-05", "12.3", "1,234" as fits the value's size.
QString value_text(double value);

}  // namespace vantrel
