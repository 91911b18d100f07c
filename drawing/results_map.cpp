/*
 * Draws the run's segments as a coloured map with boundary outlines, flow connections, a selection
 * outline and segment numbers, plus the coordinate frame, scale bar and key around it. SegmentMap
 * is built once from the run, with one path, bounding box and label point per segment in row
 * order, together with their joint extent. fit turns that extent into a MapView, whose transform
 * maps map coordinates to the screen with north up. draw_segment_map fills the paths under that
 * transform, then resets it to draw lines, discs and labels in screen units at points mapped
 * through the same transform. draw_map_frame labels the visible extent with nice_ticks.
 */
#include "drawing/results_map.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "drawing/series_plot.h"

namespace vantrel {

QTransform MapView::transform(const QRectF& area) const
{
    // Qt applies these in reverse order to a point: it moves the point by -centre, scales it with
    // y flipped (map north up, screen y down), then moves it to the area's centre. Example: scale
    // 2, centre (100, 50) and area centre (300, 200) put map point (110, 50) at (320, 200).
    QTransform t;
    t.translate(area.center().x(), area.center().y());
    t.scale(scale, -scale);
    t.translate(-centre.x(), -centre.y());
    return t;
}

namespace {

QPainterPath path_of(const Geometry& g)
{
    QPainterPath path;
    // Each ring becomes its own closed subpath, and odd-even fill lets inner rings cut holes in
    // the outer one.
    path.setFillRule(Qt::OddEvenFill);
    const auto& coords = g.coords();
    for (std::size_t ring = 0; ring < g.ring_count(); ++ring) {
        const std::size_t begin = g.ring_begin(ring), end = g.ring_ends()[ring];
        // ring_begin and ring_ends bound each ring's points; a ring with no points is skipped.
        if (end <= begin) continue;
        path.moveTo(coords[begin].x, coords[begin].y);
        for (std::size_t i = begin + 1; i < end; ++i) path.lineTo(coords[i].x, coords[i].y);
        path.closeSubpath();
    }
    return path;
}

}  // namespace

SegmentMap::SegmentMap(const RunResults& results)
{
    paths_.reserve(results.segments);
    for (std::size_t i = 0; i < results.segments; ++i) {
        // A segment with no shape still gets an empty path, box and label point, so the indices
        // stay aligned with the segment rows. Its null box does not widen extent_.
        const Geometry& g = i < results.shapes.size() ? results.shapes[i] : Geometry{};
        QPainterPath path = g.empty() ? QPainterPath() : path_of(g);
        const QRectF box = path.boundingRect();
        QPointF label = box.center();
        if (!g.empty()) {
            const Geometry c = centroid(g);
            // The label goes at the first point of the centroid when there is one; otherwise the
            // box centre stays.
            if (!c.empty() && !c.coords().empty()) label = QPointF(c.coords()[0].x, c.coords()[0].y);
            if (!path.contains(label) && path.elementCount() > 0) {
                // A bent segment: the middle of its widest horizontal chord
                // through the box's middle is inside.
                label = path.pointAtPercent(0.0);
                const QPointF a = path.pointAtPercent(0.0), b = path.pointAtPercent(0.5);
                const QPointF mid = (a + b) / 2;
                if (path.contains(mid)) label = mid;
            }
        }
        extent_ = extent_.isNull() ? box : extent_.united(box);
        boxes_.push_back(box);
        label_points_.push_back(label);
        paths_.push_back(std::move(path));
    }
}

MapView SegmentMap::fit(const QRectF& area) const
{
    MapView view;
    view.centre = extent_.center();
    // The extent's sides are floored at 1e-9, so a single point or an empty extent does not divide
    // by zero. The 0.94 leaves a margin. Example: an extent of 1000 × 500 in an 800 × 600 area
    // gives 0.94 × min(0.8, 1.2) = 0.752.
    const double w = std::max(extent_.width(), 1e-9), h = std::max(extent_.height(), 1e-9);
    view.scale = 0.94 * std::min(area.width() / w, area.height() / h);
    // A scale that is still non-positive or not finite, as an empty area gives, falls back to 1.
    if (!(view.scale > 0) || !std::isfinite(view.scale)) view.scale = 1.0;
    return view;
}

std::optional<std::size_t> SegmentMap::segment_at(QPointF p) const
{
    // p is in map coordinates. The cheap box test runs first, and where shapes overlap the lowest
    // row wins.
    for (std::size_t i = 0; i < paths_.size(); ++i)
        if (boxes_[i].contains(p) && paths_[i].contains(p)) return i;
    return std::nullopt;
}

void draw_segment_map(QPainter& painter, const QRectF& area, const RunResults& results, const SegmentMap& map,
                      const MapView& view, const MapStyle& style)
{
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QTransform t = view.transform(area);
    // visible is the area in map coordinates and is used to skip paths that are out of view.
    const QRectF visible = t.inverted().mapRect(area);

    QPen outline(QColor(255, 255, 255, 150), 0.6);
    // A cosmetic pen keeps the outline 0.6 px wide at any map scale.
    outline.setCosmetic(true);
    painter.setTransform(t, true);
    painter.setPen(outline);
    for (std::size_t i = 0; i < map.segments(); ++i) {
        const QPainterPath& path = map.path(i);
        if (!path.boundingRect().intersects(visible)) continue;
        const double v = i < style.values.size() ? style.values[i] : NAN;
        // style.fill, when set, paints every segment one colour. Otherwise each value goes through
        // the scale, and a segment past the end of values gets NaN, which is grey.
        painter.setBrush(style.fill ? *style.fill : style.scale.colour(v));
        painter.drawPath(path);
    }
    painter.setBrush(Qt::NoBrush);
    if (style.boundaries)
        for (const BoundarySegment& b : results.boundaries) {
            // Boundary segment numbers count from 1; any number outside the map is skipped.
            if (b.segment < 1 || static_cast<std::size_t>(b.segment) > map.segments()) continue;
            QPen pen(b.inflow ? kInflowColour : kOutflowColour, 3.0);
            pen.setCosmetic(true);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.drawPath(map.path(static_cast<std::size_t>(b.segment) - 1));
        }
    // From here on, lines and labels are drawn in screen pixels at points mapped through t, and
    // the clip is set again in screen coordinates.
    painter.resetTransform();
    painter.setClipRect(area);

    // Connections in screen units: a map unit may be tiny or huge.
    if (!style.pair_flows.empty() && style.largest_flow > 0) {
        const double widest = 7.0;
        for (std::size_t f = 0; f < results.pairs.size() && f < style.pair_flows.size(); ++f) {
            const FlowPair& p = results.pairs[f];
            const bool coloured = f < style.pair_values.size();
            const double q = style.pair_flows[f];
            if (!std::isfinite(q) || q == 0) continue;
            // share is capped at 1. Example: at half the largest flow, a plain line is 0.5 + 6.5 ×
            // 0.5 = 3.75 px wide and a coloured one 2.5 + 7.5 × 0.5 = 6.25 px.
            const double share = std::min(1.0, std::fabs(q) / style.largest_flow);
            // A coloured line needs body enough to show its colour.
            const double width = coloured ? 2.5 + 7.5 * share : 0.5 + (widest - 0.5) * share;
            const QColor colour = coloured ? style.pair_scale.colour(style.pair_values[f]) : QColor(20, 20, 20, 200);
            // A coloured row with exactly one end outside the segments has no second point to
            // join. It is drawn as a disc on the label point of its inside segment.
            if (coloured && (p.from < 1) != (p.to < 1)) {
                const std::int64_t s = p.from < 1 ? p.to : p.from;
                if (static_cast<std::size_t>(s) > map.segments()) continue;
                const QPointF c = t.map(map.label_point(static_cast<std::size_t>(s) - 1));
                painter.setPen(QPen(QColor(20, 20, 20), 1));
                painter.setBrush(colour);
                painter.drawEllipse(c, 2.0 + width, 2.0 + width);
                painter.setBrush(Qt::NoBrush);
                continue;
            }
            // Rows with an outside end that are not coloured are not drawn.
            if (p.from < 1 || p.to < 1) continue;
            const QPointF a = t.map(map.label_point(static_cast<std::size_t>(p.from) - 1));
            const QPointF b = t.map(map.label_point(static_cast<std::size_t>(p.to) - 1));
            // The line's box, padded by a pixel, is tested against the area so that lines fully
            // off-screen are skipped.
            if (!area.intersects(QRectF(a, b).normalized().adjusted(-1, -1, 1, 1))) continue;
            if (coloured) {
                // A dark edge keeps a pale colour apart from the fills.
                QPen edge(QColor(20, 20, 20), width + 1.5);
                edge.setCapStyle(Qt::RoundCap);
                painter.setPen(edge);
                painter.drawLine(a, b);
            }
            QPen pen(colour, width);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.drawLine(a, b);
            if (coloured) continue;
            // A chevron at the middle points the way the water goes.
            const QPointF from = q > 0 ? a : b, to = q > 0 ? b : a;
            const QPointF d = to - from;
            const double len = std::hypot(d.x(), d.y());
            if (len < 18) continue;
            // u runs along the line toward downstream and n is perpendicular to it. The tip sits 3
            // px past the middle, and each arm goes back s and sideways 0.7 s.
            const QPointF u = d / len, n(-u.y(), u.x());
            const QPointF m = (a + b) / 2 + u * 3.0;
            const double s = 3.0 + width;
            QPen head(QColor(20, 20, 20, 220), 1.4);
            painter.setPen(head);
            painter.drawLine(m, m - u * s + n * s * 0.7);
            painter.drawLine(m, m - u * s - n * s * 0.7);
        }
    }

    // selected is a row counting from 0; a row past the end draws nothing.
    if (style.selected && *style.selected < map.segments()) {
        // Black dashes on white: apart from the boundary outlines and any fill.
        QPen under(Qt::white, 4.0);
        under.setCosmetic(true);
        QPen pen(Qt::black, 2.0, Qt::DashLine);
        pen.setCosmetic(true);
        painter.setTransform(t, true);
        painter.setPen(under);
        painter.drawPath(map.path(*style.selected));
        painter.setPen(pen);
        painter.drawPath(map.path(*style.selected));
        painter.resetTransform();
        painter.setClipRect(area);
    }

    if (style.numbers) {
        const QFontMetricsF metrics(painter.font());
        std::vector<QRectF> drawn;  // a number never covers another
        for (std::size_t i = 0; i < map.segments(); ++i) {
            const QRectF box = t.mapRect(map.path(i).boundingRect());
            const QString text = QString::number(i + 1);
            const double w = metrics.horizontalAdvance(text);
            // A number is drawn only where its segment's screen box is at least 8 px wider and 2
            // px taller than the label, and the box meets the area.
            if (box.width() < w + 8 || box.height() < metrics.height() + 2 || !area.intersects(box)) continue;
            const QPointF c = t.map(map.label_point(i));
            const QRectF label(c.x() - w / 2 - 2, c.y() - metrics.height() / 2, w + 4, metrics.height());
            // Numbers are placed in row order, so where labels would overlap the lower row's
            // number wins.
            if (std::any_of(drawn.begin(), drawn.end(), [&](const QRectF& d) { return d.intersects(label); })) continue;
            drawn.push_back(label);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 190));
            painter.drawRoundedRect(label, 2, 2);
            painter.setPen(Qt::black);
            painter.drawText(label, Qt::AlignCenter, text);
        }
    }
    painter.restore();
}

namespace {

// A coordinate with the decimals its tick step needs and its thousands set
// apart: "4 512 300".
QString coordinate_text(double value, double step)
{
    // The decimals are just enough to show the tick step, at most 6. Example: step 0.01 gives
    // ceil(2 − 1e-9) = 2; the 1e-9 stops an exact power of ten from rounding up to 3.
    const int decimals = step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    QString text = QString::number(std::fabs(value), 'f', decimals);
    const int point = text.indexOf(QLatin1Char('.'));
    // Thin spaces go every three digits leftward from the decimal point. The sign is added
    // afterwards as a minus sign so it is never grouped.
    for (int at = (point < 0 ? text.size() : point) - 3; at > 0; at -= 3) text.insert(at, QChar(0x2009));
    return value < 0 ? QStringLiteral("−") + text : text;
}

// The step is the spacing of the first two ticks, or 1 when there are fewer than two.
double tick_step(const std::vector<double>& ticks) { return ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0; }

// The largest of 1, 2 and 5 times a power of ten not above length.
double round_length(double length)
{
    // Example: 37.2 gives power 10; 50 is above 37.2 and 20 is not, so the result is 20.
    const double power = std::pow(10.0, std::floor(std::log10(length)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * power <= length) return m * power;
    return power;
}

}  // namespace

void draw_map_frame(QPainter& painter, const QRectF& area, const MapView& view, const QString& unit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height();
    const QTransform t = view.transform(area);
    const QRectF visible = t.inverted().mapRect(area);
    painter.setPen(QPen(Qt::black, 0));

    // Eastings under the frame, as many as their labels leave room for.
    const double sample_width = metrics.horizontalAdvance(coordinate_text(visible.right(), 1)) + 24;
    const std::vector<double> xs =
        nice_ticks(visible.left(), visible.right(), std::max(2, static_cast<int>(area.width() / sample_width)));
    for (double x : xs) {
        const double px = t.map(QPointF(x, 0)).x();
        // Clear of the corners, where the other axis's labels stand.
        if (px < area.left() + sample_width / 2 || px > area.right() - sample_width / 2) continue;
        painter.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + 4));
        painter.drawText(QRectF(px - sample_width / 2, area.bottom() + 4, sample_width, line), Qt::AlignCenter,
                         coordinate_text(x, tick_step(xs)));
    }
    // Northings turned on its left.
    const double sample_height = metrics.horizontalAdvance(coordinate_text(visible.bottom(), 1)) + 24;
    const std::vector<double> ys =
        nice_ticks(visible.top(), visible.bottom(), std::max(2, static_cast<int>(area.height() / sample_height)));
    for (double y : ys) {
        const double py = t.map(QPointF(0, y)).y();
        if (py < area.top() + sample_height / 2 || py > area.bottom() - sample_height / 2) continue;
        painter.drawLine(QPointF(area.left() - 4, py), QPointF(area.left(), py));
        painter.save();
        painter.translate(area.left() - 5, py);
        painter.rotate(-90);
        painter.drawText(QRectF(-sample_height / 2, -line, sample_height, line), Qt::AlignCenter,
                         coordinate_text(y, tick_step(ys)));
        painter.restore();
    }

    // A scale bar of four bands, a fifth of the frame or less.
    if (unit != QStringLiteral("°") && view.scale > 0) {
        // A fifth of the frame width in map units, rounded down to 1, 2 or 5 times a power of ten.
        // Example: 800 px at 0.5 px per unit gives 320, rounded to 200 units and drawn 100 px
        // long.
        const double length = round_length(area.width() / 5 / view.scale);
        const double pixels = length * view.scale;
        const QString label = QStringLiteral("%1 %2").arg(coordinate_text(length, length), unit.isEmpty() ? QStringLiteral("map units") : unit);
        const double label_width = metrics.horizontalAdvance(label);
        const QRectF back(area.left() + 8, area.bottom() - 14 - line - 8, pixels + label_width + 22, line + 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 220));
        painter.drawRect(back);
        const double y = back.bottom() - 9;
        // The bar has four bands, each a quarter of its length, alternating black and white from
        // the left.
        for (int k = 0; k < 4; ++k) {
            painter.setBrush(k % 2 == 0 ? Qt::black : Qt::white);
            painter.setPen(QPen(Qt::black, 0));
            painter.drawRect(QRectF(back.left() + 6 + pixels * k / 4, y, pixels / 4, 5));
        }
        painter.setPen(Qt::black);
        painter.drawText(QRectF(back.left() + 2, back.top() + 2, 30, line), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("0"));
        // The length label starts half its width before the bar's right end, so it sits roughly
        // centred over that end.
        painter.drawText(QRectF(back.left() + 6 + pixels - label_width / 2, back.top() + 2, label_width + 14, line),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    painter.restore();
}

void draw_map_key(QPainter& painter, const QRectF& area, bool connections, const QString& line_text)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetricsF metrics(painter.font());
    double x = area.left();
    const double y = area.center().y();
    // Each item draws a 16 px sample, either a box or a line, with its text after it, then moves x
    // past both plus a gap. The items run left to right in one row with no wrapping.
    const auto item = [&](const QColor& colour, double width, bool box, const QString& text) {
        painter.setPen(QPen(colour, width));
        painter.setBrush(Qt::NoBrush);
        if (box)
            painter.drawRect(QRectF(x, y - 6, 16, 12));
        else
            painter.drawLine(QPointF(x, y), QPointF(x + 16, y));
        painter.setPen(Qt::black);
        const double w = metrics.horizontalAdvance(text);
        painter.drawText(QRectF(x + 21, area.top(), w + 2, area.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += 21 + w + 16;
    };
    item(kInflowColour, 3, true, QStringLiteral("inflow boundary"));
    item(kOutflowColour, 3, true, QStringLiteral("outflow boundary"));
    if (connections)
        item(QColor(20, 20, 20), 3, false,
             line_text.isEmpty() ? QStringLiteral("flow between segments (width: size)") : line_text);
    painter.restore();
}

}  // namespace vantrel
