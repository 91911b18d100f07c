#pragma once
// A time-series plot: lines over the run's date-times on the x axis, the
// unit on the y axis, a key of the lines, and a mark at the step shown.
#include <QColor>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "results/run_results.h"

class QPainter;

namespace vantrel {

struct PlotLine {
    QString label;
    QColor colour;
    std::vector<double> values;  // one per output step
};

struct Plot {
    QString title;
    QString unit;
    std::vector<PlotLine> lines;
    std::optional<std::size_t> marked_step;
};

// Draws the plot inside area; the x axis runs over results' output steps.
void draw_plot(QPainter& painter, const QRectF& area, const RunResults& results, const Plot& plot);

// Round tick values covering [low, high], about `count` of them.
std::vector<double> nice_ticks(double low, double high, int count);

inline const QColor kPlotColours[] = {QColor(31, 119, 180), QColor(230, 97, 1), QColor(44, 160, 44),
                                      QColor(214, 39, 40), QColor(148, 103, 189), QColor(140, 86, 75),
                                      QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
                                      QColor(23, 190, 207)};

}  // namespace vantrel
