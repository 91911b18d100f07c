// Draws the manual's pictures of the report layers over the sample's mesh:
//   manual_figures OUTPUT_FOLDER
// writes water-balance-unadjusted.png, water-balance-adjusted.png and
// grid-check.png. The sample project is made in a temporary folder; the grid
// check uses a WASP grid drawn here with one of each problem.
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "convert/grid_check.h"
#include "convert/run_driver.h"
#include "geometry/reproject.h"
#include "geometry/shapefile.h"
#include "sample/sample_project.h"
#include "support/console.h"

namespace {

namespace fs = std::filesystem;
using namespace vantrel;

// Discards all console text and reports every flush as successful. It is installed only while the
// conversion runs.
class Quiet : public ConsoleSink {
public:
    void write(std::string_view) override {}
    bool flush() override { return true; }
};

// Map coordinates to pixels: y up on the map, down in the picture.
struct View {
    // box is the union of the drawn layers' bounds, scale is pixels per map unit, and left and top
    // are the pixel offsets of the box's west and north edges.
    Bounds box;
    double scale;
    double left, top;
    // The y axis is flipped: box.maxy maps to pixel row top and box.minx maps to column left.
    QPointF operator()(Coord c) const { return {left + (c.x - box.minx) * scale, top + (box.maxy - c.y) * scale}; }
};

View view_of(const std::vector<const GeometryTable*>& layers, int width, int height, int margin, int legend)
{
    // Starts from inverted infinite bounds, so the first non-empty geometry sets them.
    Bounds b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const GeometryTable* layer : layers)
        for (const Geometry& g : layer->geometry()) {
            if (g.empty()) continue;
            const Bounds e = bounds(g);
            b = {std::min(b.minx, e.minx), std::min(b.miny, e.miny), std::max(b.maxx, e.maxx), std::max(b.maxy, e.maxy)};
        }
    // The smaller of the two fits keeps the shape undistorted within the area above the legend.
    // For a 480 × 200 extent at 1400 × 760 with margin 30 and legend 110: 1340/480 ≈ 2.79 and
    // 590/200 = 2.95, so the scale is 2.79.
    const double scale = std::min((width - 2 * margin) / (b.maxx - b.minx), (height - legend - 2 * margin) / (b.maxy - b.miny));
    return {b, scale, static_cast<double>(margin), static_cast<double>(margin)};
}

QPainterPath path_of(const Geometry& g, const View& v)
{
    QPainterPath path;
    // Odd-even filling makes an inner ring cut a hole, as in the grid's FID 5.
    path.setFillRule(Qt::OddEvenFill);
    const auto& coords = g.coords();
    for (std::size_t ring = 0; ring < g.ring_count(); ++ring) {
        // ring_begin and ring_ends give each ring's half-open range of coordinates, and each ring
        // is closed as its own subpath.
        const std::size_t begin = g.ring_begin(ring), end = g.ring_ends()[ring];
        path.moveTo(v(coords[begin]));
        for (std::size_t i = begin + 1; i < end; ++i) path.lineTo(v(coords[i]));
        path.closeSubpath();
    }
    return path;
}

void outline(QPainter& p, const GeometryTable& layer, const View& v, QColor colour, double width)
{
    // Outlines only: no brush, so the fills drawn before stay visible.
    p.setPen(QPen(colour, width));
    p.setBrush(Qt::NoBrush);
    for (const Geometry& g : layer.geometry())
        if (!g.empty()) p.drawPath(path_of(g, v));
}

// Green at 1e-12 and below, through yellow, to red at 1e-1 and above.
QColor residual_colour(double relative)
{
    if (!std::isfinite(relative)) return QColor(128, 128, 128);
    // Zero or a negative value maps to level -16, below the green end of the ramp.
    const double level = relative <= 0 ? -16.0 : std::log10(relative);
    // 1e-12 gives t = 0 and hue 1/3 (green), and 1e-1 gives t = 1 and hue 0 (red). 1e-6 gives t ≈
    // 0.545 and hue ≈ 0.15, which is yellow.
    const double t = std::clamp((level + 12.0) / 11.0, 0.0, 1.0);
    return QColor::fromHsvF((1.0 - t) / 3.0, 0.75, 0.95);
}

void save(const QImage& image, const fs::path& path)
{
    // A failed save is reported on stderr, but the program carries on.
    if (!image.save(QString::fromStdString(path.string()))) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    else std::printf("wrote %s\n", path.c_str());
}

void draw_water_balance(const fs::path& output, const GeometryTable& cells, const GeometryTable& layer, const char* title)
{
    // The bottom 110 pixels are kept for the legend; view_of fits the map above them.
    const int width = 1400, height = 760, legend = 110, margin = 30;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const View v = view_of({&cells, &layer}, width, height, margin, legend);

    // The logarithm keeps what a DBF real rounds to 0.
    const Column& largest = layer.column("MaxRelRes");
    const Column& logarithm = layer.column("LogRelRes");
    const auto value = [&](std::size_t r) {
        // Uses 10^LogRelRes when present and falls back to MaxRelRes on rows where the logarithm
        // is missing.
        return logarithm.is_missing(r) ? largest.number(r) : std::pow(10.0, logarithm.number(r));
    };
    const Column& segment = layer.column("Segment");
    // The fills are drawn first and without a pen, so the cell and segment outlines drawn after
    // them stay on top.
    for (std::size_t r = 0; r < layer.row_count(); ++r) {
        p.setPen(Qt::NoPen);
        p.setBrush(residual_colour(value(r)));
        p.drawPath(path_of(layer.geometry()[r], v));
    }
    outline(p, cells, v, QColor(0, 0, 0, 40), 1.0);
    outline(p, layer, v, QColor(20, 20, 90), 2.5);
    p.setFont(QFont("DejaVu Sans", 12));
    p.setPen(Qt::black);
    for (std::size_t r = 0; r < layer.row_count(); ++r) {
        const QRectF box = path_of(layer.geometry()[r], v).boundingRect();
        // The value is written in e-notation with one decimal, such as 3.2e-07.
        const QString text = QString("segment %1\n%2").arg(segment.number(r)).arg(value(r), 0, 'e', 1);
        p.drawText(box, Qt::AlignCenter, text);
    }

    // Legend: the colour ramp with its decades.
    const double top = height - legend + 20;
    p.setFont(QFont("DejaVu Sans", 11));
    p.drawText(QPointF(margin, top - 4), QString("%1: largest relative residual of each segment (MaxRelRes)").arg(title));
    const double left = margin, ramp = 700;
    // Draws 700 one-pixel columns across 11 decades; column i shows 10^(-12 + 11 i / 700).
    for (int i = 0; i < 700; ++i) {
        p.setPen(residual_colour(std::pow(10.0, -12.0 + 11.0 * i / 700.0)));
        p.drawLine(QPointF(left + i, top + 8), QPointF(left + i, top + 32));
    }
    p.setPen(Qt::black);
    for (int e = -12; e <= -1; ++e) {
        // Decade e sits at left + 700 × (e + 12) / 11, so 1e-6 is about 382 pixels in.
        const double x = left + ramp * (e + 12) / 11.0;
        p.drawLine(QPointF(x, top + 32), QPointF(x, top + 38));
        p.drawText(QRectF(x - 30, top + 40, 60, 20), Qt::AlignCenter, QString("1e%1").arg(e));
    }
    p.end();
    save(image, output);
}

const std::map<std::string, QColor>& problem_colours()
{
    // One colour per Problem value. The lookup with .at() below throws on a value that is not
    // listed here.
    static const std::map<std::string, QColor> colours = {
        {kProblemNoCells, QColor(150, 150, 150, 170)},   {kProblemSplit, QColor(255, 170, 0, 170)},
        {kProblemInteriorRing, QColor(220, 30, 30, 150)}, {kProblemCellsOutside, QColor(60, 140, 255, 170)},
        {kProblemBoundaryCell, QColor(140, 0, 140)},
    };
    return colours;
}

void draw_grid_check(const fs::path& output, const GeometryTable& cells, const GeometryTable& wasp, const GeometryTable& found)
{
    const int width = 1400, height = 760, legend = 90, margin = 30;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const View v = view_of({&cells, &wasp}, width, height, margin, legend);

    // Boundary cells hatched on top, so that the cells under them still show.
    const Column& problem = found.column("Problem");
    // Two passes: solid fills first, then the hatched boundary cells over them.
    for (const bool hatched : {false, true})
        for (std::size_t r = 0; r < found.row_count(); ++r) {
            // Skips the rows that belong to the other pass.
            if ((problem.text(r) == kProblemBoundaryCell) != hatched) continue;
            const QColor colour = problem_colours().at(problem.text(r));
            p.setPen(hatched ? QPen(colour, 3.0) : QPen(Qt::NoPen));
            p.setBrush(hatched ? QBrush(colour, Qt::BDiagPattern) : QBrush(colour));
            p.drawPath(path_of(found.geometry()[r], v));
        }
    outline(p, cells, v, QColor(0, 0, 0, 50), 1.0);
    outline(p, wasp, v, QColor(20, 20, 90), 2.5);
    p.setFont(QFont("DejaVu Sans", 12));
    p.setPen(Qt::black);
    // Each WASP polygon is labelled with its row index as its FID, at the top-left of its bounding
    // box.
    for (std::size_t r = 0; r < wasp.row_count(); ++r)
        p.drawText(path_of(wasp.geometry()[r], v).boundingRect().adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   QString("FID %1").arg(r));

    double x = margin;
    const double top = height - legend + 25;
    p.setFont(QFont("DejaVu Sans", 11));
    p.drawText(QPointF(margin, top - 8), "Grid Check.shp over the cells (grey) and the WASP grid (blue), by Problem:");
    // std::map iterates the names in string order, which sets the legend order. Each entry's width
    // grows with the length of its name.
    for (const auto& [name, colour] : problem_colours()) {
        const bool hatched = name == kProblemBoundaryCell;
        p.setPen(hatched ? QPen(colour, 2.0) : QPen(Qt::NoPen));
        p.setBrush(hatched ? QBrush(colour, Qt::BDiagPattern) : QBrush(colour));
        p.drawRect(QRectF(x, top, 26, 18));
        p.setPen(Qt::black);
        p.drawText(QPointF(x + 32, top + 14), QString::fromStdString(name));
        x += 60 + 9.0 * static_cast<double>(name.size());
    }
    p.end();
    save(image, output);
}

// The sample's grid with one of each problem, in the cells' CRS. The mesh
// is 480 x 200 m of 20 m cells; x and y are metres from its south-west corner.
GeometryTable faulty_grid(const SampleOptions& o, const std::optional<std::string>& crs)
{
    // at offsets a point from the sample's origin, and box makes an axis-aligned rectangle from
    // two corners.
    const auto at = [&](double x, double y) { return Coord{o.origin_x + x, o.origin_y + y}; };
    const auto box = [&](double x0, double y0, double x1, double y1) {
        return make_polygon({{at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)}});
    };
    // FID 2's blocks are joined by a strip only 1.5 m tall, from y = 58 to 59.5, far thinner than
    // a 20 m cell.
    std::vector<Geometry> shapes = {
        box(20, 0, 80, 100),     // FID 0 leaves the inflow line's southern cells out
        box(0, 100, 80, 200),    // FID 1
        make_polygon({{at(80, 0), at(140, 0), at(140, 58), at(180, 58), at(180, 0), at(240, 0), at(240, 100),
                       at(180, 100), at(180, 59.5), at(140, 59.5), at(140, 100), at(80, 100)}}),  // FID 2, a dumbbell
        box(140, 0, 180, 100),   // FID 3 between its blocks
        box(80, 100, 240, 200),  // FID 4
        make_polygon({{at(240, 0), at(400, 0), at(400, 200), at(240, 200)},
                      {at(300, 80), at(340, 80), at(340, 120), at(300, 120)}}),  // FID 5 with a hole
        box(300, 80, 340, 120),  // FID 6 in that hole
        box(400, 0, 480, 200),   // FID 7
        box(500, 60, 540, 140),  // FID 8 off the mesh
    };
    // One row per shape, with the cells' CRS, so the grid check compares shapes in the same
    // coordinates.
    GeometryTable grid(shapes.size());
    grid.add_column(Column::geometries(std::move(shapes)));
    grid.set_crs(crs);
    return grid;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: manual_figures OUTPUT_FOLDER\n");
        // A wrong argument count exits with 2, apart from a failed run, which exits with 1.
        return 2;
    }
    // Set before QGuiApplication is made, so rendering works without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out);
    // The sample project is rebuilt from nothing in a fixed temporary folder each time.
    const fs::path dir = fs::temp_directory_path() / "vantrel_manual_figures";
    fs::remove_all(dir);
    const SampleOptions options;
    make_sample_project(dir.string(), options);

    RunSnapshot s;
    s.inputs.cell_layer_path = (dir / kSampleCellsFile).string();
    s.inputs.wasp_grid_path = (dir / kSampleWaspFile).string();
    s.inputs.cell_layer = std::make_shared<const GeometryTable>(read_shapefile(*s.inputs.cell_layer_path));
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(read_shapefile(*s.inputs.wasp_grid_path));
    s.inputs.plan = read_plan_results((dir / kSamplePlanFile).string());
    // The output interval and start time are taken from the plan results that were just read.
    s.settings.output_interval_seconds = s.inputs.plan->output_interval_seconds;
    s.settings.start = s.inputs.plan->start;
    s.settings.outlet = {kSampleOutletLine};
    s.settings.output_folder = (dir / kSampleOutputFolder).string();
    const GeometryTable& cells = *s.inputs.cell_layer;

    Quiet quiet;
    set_console_sink(&quiet);
    // The same output folder serves both runs, so each Water Balance.shp is read and drawn before
    // the next run writes over it.
    for (const bool adjust : {false, true}) {
        s.adjust_flows = adjust;
        FaceHolders holders;
        // Any outcome other than Complete ends the program with 1, after detaching the quiet sink.
        if (run_conversion(s, holders) != RunOutcome::Complete) {
            set_console_sink(nullptr);
            std::fprintf(stderr, "the sample run failed\n");
            return 1;
        }
        const GeometryTable layer =
            read_shapefile((dir / kSampleOutputFolder / "Hydrodynamic Data" / "Water Balance.shp").string());
        draw_water_balance(out / (adjust ? "water-balance-adjusted.png" : "water-balance-unadjusted.png"), cells,
                           layer, adjust ? "\"Adjust Flows\" on" : "\"Adjust Flows\" off");
    }

    // The sample's WASP grid is replaced with the faulty one, and the grid check writes Grid
    // Check.shp, which is then read back to draw.
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(faulty_grid(options, cells.crs()));
    run_grid_check(s);
    set_console_sink(nullptr);
    draw_grid_check(out / "grid-check.png", cells, *s.inputs.wasp_grid,
                    read_shapefile((dir / kSampleOutputFolder / "Grid Check.shp").string()));
    // The temporary project is removed only on this path; the early failure return leaves it in
    // place.
    fs::remove_all(dir);
    return 0;
}
