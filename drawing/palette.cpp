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
    if (std::isnan(t)) return QColor(170, 170, 170);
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
    if (log10) {
        if (!(v > 0)) return 0.0;
        v = std::log10(v);
    }
    if (!(hi > lo)) return 0.5;
    return std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
}

QString value_text(double value)
{
    if (std::isnan(value)) return QStringLiteral("–");
    const double a = std::fabs(value);
    if (a == 0) return QStringLiteral("0");
    if (a >= 1e6 || a < 1e-3) return QString::number(value, 'e', 2);
    if (a >= 1000) return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 4);
}

void draw_legend(QPainter& painter, const QRectF& area, const ColourScale& scale, const QString& title)
{
    painter.save();
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height();
    painter.setPen(Qt::black);
    const double title_height =
        metrics.boundingRect(QRectF(0, 0, area.width(), 10 * line), Qt::AlignLeft | Qt::TextWordWrap, title).height();
    painter.drawText(QRectF(area.left(), area.top(), area.width(), title_height), Qt::AlignLeft | Qt::TextWordWrap,
                     title);
    const QRectF bar(area.left(), area.top() + title_height + line * 0.6, std::min(18.0, area.width() * 0.3),
                     std::max(line * 3, area.height() - title_height - line * 1.2));
    // Drawn in bands so that the PDF holds the palette's own colours.
    const int bands = 64;
    painter.setPen(Qt::NoPen);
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
        if (!(scale.high > scale.low) && k != 2) continue;
        const double v = scale.high > scale.low ? scale.low + (scale.high - scale.low) * t : scale.low;
        const QString text = value_text(scale.log10 ? std::pow(10.0, v) : v);
        painter.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 4, y));
        painter.drawText(QRectF(bar.right() + 6, y - line / 2, area.right() - bar.right() - 6, line),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter.restore();
}

}  // namespace vantrel
