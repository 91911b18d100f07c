#pragma once
// The map of a run's segments: each segment filled by its value on a colour
// scale, boundary segments outlined as inflow or outflow, the connections
// between segments drawn as lines as wide as their flow, and segment numbers
// where a segment is large enough on screen to hold one. Map paths are built
// once; a redraw only fills them.
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <optional>
#include <vector>

#include "drawing/palette.h"
#include "results/run_results.h"

class QPainter;

namespace vantrel {

// Where the map is looked at: the map point at the middle of the area and
// the pixels per map unit.
struct MapView {
    QPointF centre;
    double scale = 1.0;
    QTransform transform(const QRectF& area) const;  // map to area, y up on the map
};

class SegmentMap {
public:
    explicit SegmentMap(const RunResults& results);

    std::size_t segments() const { return paths_.size(); }
    // The map extent of every segment.
    QRectF extent() const { return extent_; }
    // The whole map in area with a margin.
    MapView fit(const QRectF& area) const;
    // The segment row under a map point, or nothing.
    std::optional<std::size_t> segment_at(QPointF map_point) const;
    const QPainterPath& path(std::size_t row) const { return paths_[row]; }
    // A point inside the segment: its centroid, or a point of its path when
    // the centroid falls outside.
    QPointF label_point(std::size_t row) const { return label_points_[row]; }

private:
    std::vector<QPainterPath> paths_;
    std::vector<QRectF> boxes_;
    std::vector<QPointF> label_points_;
    QRectF extent_;
};

struct MapStyle {
    std::vector<double> values;  // per segment; NaN grey
    ColourScale scale;
    // Per flow pair of the results at the step shown; empty draws no connections.
    std::vector<double> pair_flows;
    double largest_flow = 0.0;  // |flow| drawn at the widest line
    // When set, each flow row is coloured by its value on pair_scale, without
    // a direction, and a row to or from the outside is a disc on its segment.
    std::vector<double> pair_values;
    ColourScale pair_scale;
    std::optional<QColor> fill;  // one fill for every segment, in place of values
    std::optional<std::size_t> selected;
    bool boundaries = true;
    bool numbers = true;  // where they fit
};

// Draws into area (clipped to it) with the view; the legend is separate.
void draw_segment_map(QPainter& painter, const QRectF& area, const RunResults& results, const SegmentMap& map,
                      const MapView& view, const MapStyle& style);

// The map's coordinates at the frame of area (eastings under it, northings
// turned on its left) and a scale bar in its lower left corner, in unit ("m",
// "ft", ...; none for degrees, which are no length).
void draw_map_frame(QPainter& painter, const QRectF& area, const MapView& view, const QString& unit);

// The key to the boundary outlines and the connection lines, in one row;
// line_text, when given, says what a line shows in place of the flow.
void draw_map_key(QPainter& painter, const QRectF& area, bool connections, const QString& line_text = {});

inline const QColor kInflowColour(230, 97, 1);    // orange
inline const QColor kOutflowColour(200, 0, 120);  // magenta

}  // namespace vantrel
