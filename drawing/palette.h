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
    // Where value falls on the scale, 0..1; NaN for NaN.
    double position(double value) const;
    QColor colour(double value) const { return viridis(position(value)); }
};

// A vertical bar, high at the top, with its title (name and unit) above and
// five labelled ticks.
void draw_legend(QPainter& painter, const QRectF& area, const ColourScale& scale, const QString& title);

// "1.23e-05", "12.3", "1,234" as fits the value's size.
QString value_text(double value);

}  // namespace vantrel
