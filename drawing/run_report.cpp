/*
 * Builds a landscape A4 PDF report of a run from its RunResults. run_report_pdf drives a Report,
 * whose write() first works out the page plan: the two rankings, on which page each segment's
 * series will fall, and the page total for the footers. It then paints the pages in a fixed order:
 * settings, three maps, the adjustment-changes map, boundary flows, the through-flow ranking
 * pages, then the residual ranking's table and its series pages. Each page opens through
 * heading(), which calls start_page() so the previous page gets its footer. The painter, page
 * rectangle and base font live in Report's fields while write() runs.
 */
#include "drawing/run_report.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "drawing/quantities.h"
#include "drawing/results_map.h"
#include "drawing/series_plot.h"
#include "hecras/plan_information.h"
#include "support/atomic_file.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

// Pixels per inch of the PDF writer; every page coordinate below is in these pixels.
constexpr int kDpi = 120;
// How many segments each ranking keeps; ranked_title writes "Ten" when a ranking reaches this
// count.
constexpr std::size_t kRanked = 10;
// Segment rows per ranking page. It also fixes the page arithmetic in write(): 10 ranked segments
// take 2 pages.
constexpr std::size_t kPerPage = 5;

using Rows = std::vector<std::pair<QString, QString>>;

// std::string to QString for the result fields, which are held as std::string.
QString text(const std::string& s) { return QString::fromStdString(s); }

// Picks the largest whole unit: 7200 gives "2 h" and 120 gives "2 min". 90 falls through to "90 s"
// because 90 is no whole number of minutes.
QString seconds_text(double s)
{
    if (s >= 3600 && std::fmod(s, 3600) == 0) return QStringLiteral("%1 h").arg(s / 3600);
    if (s >= 60 && std::fmod(s, 60) == 0) return QStringLiteral("%1 min").arg(s / 60);
    return QStringLiteral("%1 s").arg(s);
}

// Rows of the "Products" table on the settings page: the folder, the counts, the time span, the
// units and the worst residual.
Rows product_rows(const RunResults& r)
{
    std::size_t in = 0, out = 0;
    // Each boundary segment counts once, as inflow or as outflow by its flag.
    for (const BoundarySegment& b : r.boundaries) (b.inflow ? in : out) += 1;
    std::size_t internal = 0;
    // A flow row with both ends above 0 joins two segments. The rest have an end at 0, the
    // outside, so 12 rows with 9 internal print as "12 (9 between segments, 3 at the boundary)".
    for (const FlowPair& p : r.pairs)
        if (p.from > 0 && p.to > 0) ++internal;
    Rows rows = {
        {QStringLiteral("Output folder"), text(r.folder)},
        {QStringLiteral("Hydrodynamic input"), text(r.hydrodynamic_name) + QStringLiteral(".txt")},
        {QStringLiteral("WASP segments"), QString::number(r.segments)},
        {QStringLiteral("Flow rows"), QStringLiteral("%1 (%2 between segments, %3 at the boundary)")
                                          .arg(r.pairs.size())
                                          .arg(internal)
                                          .arg(r.pairs.size() - internal)},
        {QStringLiteral("Boundary segments"), QStringLiteral("%1 inflow, %2 outflow").arg(in).arg(out)},
        {QStringLiteral("Layers"), r.layers == 2 ? QStringLiteral("2 (sediment layer %1 m deep)")
                                                       .arg(value_text(r.sediment_depth))
                                                 : QStringLiteral("1")},
        {QStringLiteral("Output steps"), QStringLiteral("%1, every %2").arg(r.steps).arg(seconds_text(r.interval_seconds))},
        {QStringLiteral("First step"), text(step_time_text(r, 0))},
        {QStringLiteral("Last step"), r.steps ? text(step_time_text(r, r.steps - 1)) : QString()},
        {QStringLiteral("Units of the products"),
         QStringLiteral("volume %1, depth %2, velocity %3, flow %4")
             .arg(QString::fromUtf8(kVolumeUnit), QString::fromUtf8(kDepthUnit), QString::fromUtf8(kVelocityUnit),
                  QString::fromUtf8(kFlowUnit))},
    };
    // Only when the results carry a HEC-RAS cell count.
    if (r.cell_count) rows.push_back({QStringLiteral("HEC-RAS cells"), QString::number(*r.cell_count)});
    // Each warning from reading the run gets its own "Not read" row.
    for (const std::string& warning : r.warnings) rows.push_back({QStringLiteral("Not read"), text(warning)});
    const std::vector<double> worst = largest_relative_residual(r);
    const std::vector<std::size_t> top = largest_rows(worst, 1);
    // largest_rows returns row indices, so the segment shown is the row plus 1. The note marks a
    // residual that was worked out because there was no Water Balance.csv.
    if (!top.empty())
        rows.push_back({QStringLiteral("Largest relative residual"),
                        QStringLiteral("%1 (segment %2)%3")
                            .arg(value_text(worst[top[0]]))
                            .arg(top[0] + 1)
                            .arg(r.balance_from_file ? QString() : QStringLiteral(", worked out: no Water Balance.csv"))});
    return rows;
}

// Takes the shares by value and returns them scaled to percent, for the before-adjustment map.
std::vector<double> percent_of(std::vector<double> shares)
{
    for (double& v : shares) v *= 100.0;
    return shares;
}

// percent_text formats the share and the sign is added here.
QString percent(double share) { return QString::fromStdString(percent_text(share)) + QStringLiteral(" %"); }

// The whole model's share of unexplained water before and after the
// adjustment, the segment that explains least, and HEC-RAS's own account.
Rows balance_rows(const RunResults& r)
{
    // Rows start empty and are only appended, so their order is the order in the table.
    Rows rows;
    const QString of_water = QStringLiteral(" of the water moving through the model unexplained");
    // Three cases: no before-adjustment figures at all; figures and an adjustment; figures but no
    // adjustment. In the last case the before figure is the only one.
    if (!r.has_before()) {
        rows.push_back({QStringLiteral("Before adjustment"),
                        QStringLiteral("not known: a run of a newer version writes the residuals before the "
                                       "adjustment in Water Balance.csv")});
    } else if (r.adjusted()) {
        rows.push_back({QStringLiteral("Before adjustment"),
                        QStringLiteral("the flows leave %1").arg(percent(*r.unexplained_before)) + of_water});
    } else {
        rows.push_back({QStringLiteral("Flows not adjusted"),
                        QStringLiteral("the flows leave %1").arg(percent(*r.unexplained_before)) + of_water});
    }
    // The after row is shown when the flows were adjusted, or when the before figure is unknown
    // and this is the only figure there is.
    if (r.adjusted() || !r.has_before())
        rows.push_back({QStringLiteral("After adjustment"),
                        QStringLiteral("the flows leave %1").arg(percent(r.unexplained)) + of_water});
    const std::vector<double> shares = unexplained_before(r);
    const std::vector<std::size_t> top = largest_rows(shares, 1);
    // top[0] is the row with the largest before-adjustment share; it is shown numbered from 1.
    if (!top.empty())
        rows.push_back({QStringLiteral("Segment most unexplained"),
                        QStringLiteral("segment %1, %2 of the water passing it").arg(top[0] + 1).arg(percent(shares[top[0]]))});
    // Each line of HEC-RAS's volume accounting becomes a row. Lines starting with "Check:" (rfind
    // at 0 is a prefix test) get the shorter "Check" key.
    if (r.plan_account) {
        for (const VolumeAccounting& a : r.plan_account->areas)
            for (const std::string& line : volume_accounting_lines(a))
                rows.push_back({line.rfind("Check:", 0) == 0 ? QStringLiteral("Check") : QStringLiteral("HEC-RAS volume accounting"),
                                text(line)});
        if (r.plan_account->unstable_time)
            rows.push_back({QStringLiteral("Check"), text(unstable_solution_line(*r.plan_account->unstable_time))});
    }
    // Any note about the accounting goes last.
    if (!r.account_note.empty()) rows.push_back({QStringLiteral("HEC-RAS volume accounting"), text(r.account_note)});
    return rows;
}

// Rows of the "Project settings" table; empty when the run was given no project, which
// settings_page uses to widen the other tables.
Rows project_rows(const RunResults& r)
{
    Rows rows;
    if (!r.project) return rows;
    const ProjectFile& p = *r.project;
    // Appends a row only for a setting the project file has; missing settings leave no row.
    const auto add = [&rows](const char* name, const std::optional<std::string>& v) {
        if (v) rows.push_back({QString::fromUtf8(name), text(*v)});
    };
    // Same as add, for numeric settings, formatted by value_text.
    const auto number = [&rows](const char* name, const std::optional<double>& v) {
        if (v) rows.push_back({QString::fromUtf8(name), value_text(*v)});
    };
    // Dereferenced without a check: a parsed project comes with its path here.
    rows.push_back({QStringLiteral("Project file"), text(*r.project_path)});
    add("HEC-RAS cell shapefile", p.cells_shapefile);
    add("WASP grid shapefile", p.wasp_grid);
    add("HEC-RAS plan results", p.plan);
    add("Output folder in the project", p.output_folder);
    add("Units of the plan", p.unit);
    number("Minimum depth", p.minimum_depth);
    number("Minimum volume", p.minimum_volume);
    add("Layers", p.layers);
    number("Sediment depth", p.sediment_depth);
    add("Hydrodynamic name", p.hydrodynamic_name);
    number("Time step", p.time_step);
    // The filter row shows on or off. Its sampling rate and cutoff are listed only when it is on.
    if (p.filter_on) rows.push_back({QStringLiteral("Flow filter"), *p.filter_on ? QStringLiteral("on") : QStringLiteral("off")});
    if (p.filter_on && *p.filter_on) {
        add("Sampling rate", p.sampling_rate);
        add("Cutoff", p.cutoff);
    }
    if (p.adjust_flows)
        rows.push_back({QStringLiteral("Flow adjustment"), *p.adjust_flows ? QStringLiteral("on") : QStringLiteral("off")});
    add("Aggregation multiplier", p.aggregation_multiplier);
    // A window with one end set names the plan's first or last step for the other end.
    if (p.from || p.to)
        rows.push_back({QStringLiteral("Conversion window"),
                        text((p.from ? start_time_text(*p.from) : std::string("the plan's first step")) + " to " +
                             (p.to ? start_time_text(*p.to) : std::string("the plan's last step")))});
    // A problem found in the project file is listed last.
    if (p.stop) rows.push_back({QStringLiteral("Project file problem"), text(p.stop->message)});
    return rows;
}

// A segment row and its rank (from 1) in a ranking.
struct Ranked {
    // Rank counts from 1. A segment keeps its rank in the residual ranking even when earlier
    // segments are left out of by_residual_new.
    std::size_t rank = 0;
    std::size_t segment_row = 0;
};

// Paints one PDF. write() must be called once; p_ points at a painter that lives only for that
// call.
class Report {
public:
    // The segment map is built once here and used by every map page.
    Report(const RunResults& r, QPdfWriter& writer) : r_(r), writer_(writer), map_(r) {}

    void write()
    {
        // through and worst hold one value per segment row. The rankings index into them, and the
        // later pages read them again by segment row.
        const std::vector<double> through = mean_through_flow(r_);
        const std::vector<double> worst = largest_relative_residual(r_);
        const std::vector<std::size_t> top_flow = largest_rows(through, kRanked);
        const std::vector<std::size_t> top_residual = largest_rows(worst, kRanked);
        // Each segment's series are plotted once: under the through-flow
        // ranking, or after the residual ranking's table when not there.
        std::vector<Ranked> by_flow, by_residual_new;
        // Segment row to the page number that shows its series. It fills the "Series on page"
        // column of the ranking table.
        std::map<std::size_t, std::size_t> series_page;
        // Pages 1 to 6 are settings, mean depth, largest residual, before adjustment, flows
        // changed and boundary flows, so the through-flow ranking starts on page 7.
        const std::size_t first_flow_page = 7;
        for (std::size_t k = 0; k < top_flow.size(); ++k) {
            by_flow.push_back({k + 1, top_flow[k]});
            series_page[top_flow[k]] = first_flow_page + k / kPerPage;
        }
        // Rounds up: 10 ranked segments at 5 per page give (10 + 4) / 5 = 2 pages.
        const std::size_t flow_pages = (top_flow.size() + kPerPage - 1) / kPerPage;
        // The residual table follows the flow pages, on page 9 with the numbers above. Its series
        // pages come after it.
        const std::size_t table_page = first_flow_page + flow_pages;
        for (std::size_t k = 0; k < top_residual.size(); ++k)
            if (!series_page.count(top_residual[k])) {
                series_page[top_residual[k]] = table_page + 1 + by_residual_new.size() / kPerPage;
                by_residual_new.push_back({k + 1, top_residual[k]});
            }
        // One page for the table when there is a residual ranking, plus the new segments' series
        // pages. With 10 flow-ranked segments and 4 new ones, total_ = 6 + 2 + (1 + 1) = 10.
        const std::size_t residual_pages =
            (top_residual.empty() ? 0 : 1) + (by_residual_new.size() + kPerPage - 1) / kPerPage;
        // Set before any page is painted, because each footer prints "page N of total".
        total_ = 6 + flow_pages + residual_pages;

        QPainter painter(&writer_);
        p_ = &painter;
        // The page rectangle in writer pixels; all layout below is relative to it.
        page_ = QRectF(0, 0, writer_.width(), writer_.height());
        base_ = painter.font();
        base_.setPointSizeF(9);
        // Ligatures would make "flow" unsearchable in the PDF's text.
        base_.setStyleStrategy(QFont::PreferNoShaping);
        painter.setFont(base_);

        // The order of these calls is the page order that series_page and total_ were worked out
        // for.
        settings_page();
        map_page(QStringLiteral("Segments by mean depth"),
                 QStringLiteral("Each segment's depth averaged over all %1 output steps.").arg(r_.steps), mean_depth(r_),
                 false, QStringLiteral("Mean depth (%1)").arg(QString::fromUtf8(kDepthUnit)));
        // magnitude 1.0 because the relative residual is a share.
        map_page(QStringLiteral("Segments by largest water-balance residual"),
                 QStringLiteral("Each segment's largest relative residual over the %1 intervals, on a logarithmic "
                                "scale: |net inflow − volume change rate| / max(|volume change rate|, through-flow).")
                     .arg(r_.intervals()),
                 worst, true, QStringLiteral("Largest relative residual"), 1.0);
        before_page();
        changes_page();
        boundary_page();
        ranked_pages(ranked_title(top_flow.size(), "through-flow"), by_flow, top_flow.size(), through, worst);
        // The table and its series pages are only drawn when some segment has a residual to rank.
        if (!top_residual.empty()) {
            const QString title = ranked_title(top_residual.size(), "residual");
            ranking_table(title, top_residual, through, worst, series_page);
            ranked_pages(title + QStringLiteral(": series"), by_residual_new, top_residual.size(), through, worst);
        }
        // start_page only footers the page before the new one, so the last page needs its footer
        // here.
        footer();
        painter.end();
    }

private:
    static QString ranked_title(std::size_t count, const char* what)
    {
        const QString number = count == kRanked ? QStringLiteral("Ten") : QString::number(count);
        return QStringLiteral("%1 segments with the largest %2").arg(number, QString::fromUtf8(what));
    }

    // Every page starts here; the one before gets its footer.
    void start_page()
    {
        // The first page already exists in a fresh writer; only later pages call newPage, after
        // the current one gets its footer.
        if (started_) {
            footer();
            writer_.newPage();
        }
        started_ = true;
    }

    // Numbers the page as it draws the footer, so each call must come exactly once per page.
    void footer()
    {
        ++page_number_;
        p_->save();
        QFont small = base_;
        small.setPointSizeF(7.5);
        p_->setFont(small);
        p_->setPen(QColor(90, 90, 90));
        // A 16-pixel strip at the bottom of the page. The folder path is drawn on its left and the
        // page count on its right, both in the same strip.
        const QRectF line(0, page_.bottom() - 16, page_.width(), 16);
        p_->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Run Report · %1").arg(QFileInfo(text(r_.folder)).absoluteFilePath()));
        p_->drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("page %1 of %2").arg(page_number_).arg(total_));
        p_->restore();
    }

    // The heading, and the note under it; returns where the page's body starts.
    double heading(const QString& title, const QString& note = {})
    {
        start_page();
        p_->save();
        p_->setPen(Qt::black);
        QFont big = base_;
        big.setPointSizeF(16);
        big.setBold(true);
        p_->setFont(big);
        const double h = QFontMetricsF(big).height();
        p_->drawText(QRectF(0, 0, page_.width(), h), Qt::AlignLeft | Qt::AlignVCenter, title);
        double y = h + 4;
        p_->setFont(base_);
        if (!note.isEmpty()) {
            // Measures the note wrapped to the page width with room for 200 pixels of height. The
            // returned height then moves the body start below it.
            const QRectF box = QFontMetricsF(base_).boundingRect(QRectF(0, y, page_.width(), 200),
                                                                Qt::TextWordWrap, note);
            p_->drawText(QRectF(0, y, page_.width(), box.height()), Qt::TextWordWrap, note);
            y += box.height();
        }
        p_->restore();
        // Leaves 10 pixels between the note and the body.
        return y + 10;
    }

    // Draws a two-column table of key and value rows under a bold title at x, y, width wide. It
    // returns the y below the last row, so callers can stack tables.
    double table(const QString& title, const Rows& rows, double x, double y, double width)
    {
        p_->save();
        QFont bold = base_;
        bold.setBold(true);
        // Rows are 1.35 font heights, which leaves some space above and below a single line of
        // text.
        const double line = QFontMetricsF(base_).height() * 1.35;
        p_->setFont(bold);
        p_->drawText(QRectF(x, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, title);
        y += line;
        double key = 0;
        // The key column fits the widest bold key plus 14 pixels, but takes at most 45% of the
        // width. Longer keys wrap within it.
        for (const auto& row : rows) key = std::max(key, QFontMetricsF(bold).horizontalAdvance(row.first) + 14);
        key = std::min(key, width * 0.45);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Sentences break between words; a long path anywhere.
            int wrap = Qt::TextWordWrap;
            for (const QString& word : rows[i].second.split(QLatin1Char(' ')))
                if (QFontMetricsF(base_).horizontalAdvance(word) > width - key - 8) wrap = Qt::TextWrapAnywhere;
            const QRectF value_box = QFontMetricsF(base_).boundingRect(
                QRectF(0, 0, width - key - 8, 1000), wrap, rows[i].second);
            // A wrapped value adds its extra lines to the single-line row height, so a two-line
            // value is one font height taller than line.
            const double h = std::max(line, value_box.height() + line - QFontMetricsF(base_).height());
            // Even rows are shaded, counting from 0.
            if (i % 2 == 0) p_->fillRect(QRectF(x, y, width, h), QColor(243, 243, 243));
            p_->setFont(bold);
            // On the first line of the value, so that the text reads in order.
            const double pad = (line - QFontMetricsF(base_).height()) / 2;
            p_->drawText(QRectF(x + 4, y + pad, key - 8, h - pad), Qt::AlignLeft | Qt::AlignTop, rows[i].first);
            p_->setFont(base_);
            p_->drawText(QRectF(x + key, y + pad, width - key - 4, h - pad), Qt::AlignLeft | Qt::AlignTop | wrap,
                         rows[i].second);
            y += h;
        }
        p_->restore();
        return y;
    }

    // The first page: Products and Water balance stacked on the left, Project settings on the
    // right. Without a project, the left tables take 70% of the width and a hint to pass --project
    // goes at the bottom of the page.
    void settings_page()
    {
        double y = heading(QStringLiteral("Run Report"),
                           QStringLiteral("What the run in this folder wrote, read back from its products. Volumes, "
                                          "depths, velocities and flows are in metric units: a run converts English "
                                          "units."));
        const Rows project = project_rows(r_);
        const double half = (page_.width() - 30) / 2;
        // Both sides take half the width, minus 30 pixels between them.
        const double left = project.empty() ? page_.width() * 0.7 : half;
        const double below = table(QStringLiteral("Products"), product_rows(r_), 0, y, left);
        // Placed 14 pixels below whatever height the Products table reached.
        table(QStringLiteral("Water balance, and HEC-RAS's own account"), balance_rows(r_), 0, below + 14, left);
        if (!project.empty())
            table(QStringLiteral("Project settings"), project, half + 30, y, half);
        else {
            p_->save();
            p_->setPen(QColor(90, 90, 90));
            p_->drawText(QRectF(0, page_.height() - 60, page_.width(), 30), Qt::AlignLeft,
                         QStringLiteral("Give --project with the run's project file to list its inputs and settings."));
            p_->restore();
        }
    }

    // magnitude: what the values are a part of (1 for a share), against
    // which a range too small to show leaves the map one colour.
    void map_page(const QString& title, const QString& note, const std::vector<double>& values, bool log,
                  const QString& legend_title, double magnitude = 0.0)
    {
        // A value map: the values coloured on a scale from scale_of, with no connections drawn.
        MapStyle style;
        style.values = values;
        style.scale = scale_of(values, log, magnitude);
        draw_map(heading(title, note), style, legend_title, false);
    }

    // Lays out one map page below top: the map area, the coordinates at its frame, a legend or a
    // missing-data note on the right, and the key row underneath.
    void draw_map(double top, MapStyle& style, const QString& legend_title, bool connections,
                  const QString& line_text = {}, const QString& missing = {})
    {
        const double legend_width = 150;
        QFont small = base_;
        small.setPointSizeF(7.5);
        // Room for the coordinates at the frame: northings turned on the left.
        const double label = QFontMetricsF(small).height() + 6;
        // Leaves label room on the left for northings, legend_width plus 10 on the right, and 56
        // plus label room at the bottom for the eastings and the key.
        const QRectF area(label, top, page_.width() - legend_width - 10 - label, page_.height() - top - 56 - label);
        // Segment numbers are always asked for here; draw_segment_map only draws those that fit.
        style.numbers = true;
        // Fits the whole map into this area; the same view drives both the map and its frame
        // labels.
        const MapView view = map_.fit(area);
        p_->save();
        QFont numbers = base_;
        numbers.setPointSizeF(8.5);
        p_->setFont(numbers);
        draw_segment_map(*p_, area, r_, map_, view, style);
        p_->restore();
        // A width-0 pen is a cosmetic one-pixel line, so the frame stays thin at any resolution.
        p_->setPen(QPen(QColor(160, 160, 160), 0));
        p_->drawRect(area);
        p_->save();
        p_->setFont(small);
        draw_map_frame(*p_, area, view, QString::fromStdString(r_.map_unit));
        p_->restore();
        // When the quantity is missing, the reason replaces the legend, because there is no scale
        // to show.
        if (missing.isEmpty())
            draw_legend(*p_, QRectF(area.right() + 14, top, legend_width - 4, std::min(360.0, area.height())),
                        style.scale, legend_title);
        else
            p_->drawText(QRectF(area.right() + 14, top, legend_width - 4, area.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, missing);
        // The key sits below the eastings labels, across the full page width.
        draw_map_key(*p_, QRectF(0, area.bottom() + label + 2, page_.width(), 22), connections, line_text);
    }

    void before_page()
    {
        const QString title = QStringLiteral("Segments by water left unexplained before adjustment");
        // A non-empty text means the run cannot give before-adjustment residuals; the page then
        // shows a plain grey map with that text.
        const QString missing = quantity_missing(r_, Quantity::ResidualBefore);
        if (!missing.isEmpty()) {
            MapStyle style;
            style.fill = QColor(222, 222, 222);
            draw_map(heading(title, missing), style, {}, false, {}, missing);
            return;
        }
        // The note mentions the adjustment only when the flows were adjusted. The values are
        // percents, so magnitude is 100.
        map_page(title,
                 QStringLiteral("Each segment's residuals before the adjustment summed over the %1 intervals, as a "
                                "share of the water passing it (max(|volume change rate|, through-flow) summed alike), "
                                "on a logarithmic scale: where the flows%2 did not explain the volumes.")
                     .arg(r_.intervals())
                     .arg(r_.adjusted() ? QStringLiteral(" the adjustment started from") : QString()),
                 percent_of(unexplained_before(r_)), true, QStringLiteral("Water unexplained (% of the water passing)"),
                 100.0);
    }

    void changes_page()
    {
        const QString title = QStringLiteral("Flows changed by the adjustment");
        const QString missing = quantity_missing(r_, Quantity::FlowChange);
        // The grey fill colours the segments under the flow rows when the quantity is present, and
        // stands alone when it is missing.
        MapStyle style;
        style.fill = QColor(222, 222, 222);
        if (!missing.isEmpty()) {
            draw_map(heading(title, missing), style, {}, false, {}, missing);
            return;
        }
        // Rows are coloured by the share of their flow that was changed, and drawn as wide as
        // their total change. The same scale goes to the legend through style.scale.
        style.pair_values = changed_share_percent(r_);
        style.scale = quantity_scale(r_, Quantity::FlowChange);
        style.pair_scale = style.scale;
        style.pair_flows = changed_total(r_);
        // The widest line is the largest finite total; non-finite totals are skipped so they
        // cannot set the width.
        for (double total : style.pair_flows)
            if (std::isfinite(total)) style.largest_flow = std::max(style.largest_flow, total);
        const double top = heading(title, QStringLiteral("Each flow row coloured by the share of its flow over the run "
                                                         "that the adjustment changed (Flow Adjustment Changes.csv), "
                                                         "as wide as its total change; a flow to or from the outside "
                                                         "is a disc on its segment."));
        draw_map(top, style, quantity_title(Quantity::FlowChange), true,
                 QStringLiteral("flow row changed (width: total change)"));
    }

    // Plots the boundary rows' flow over time: one line per row, or two totals when there are many
    // rows.
    void boundary_page()
    {
        double y = heading(QStringLiteral("Boundary flows"),
                           QStringLiteral("The flow rows that join a segment to the outside: positive into the model "
                                          "at an inflow, out of it at an outflow."));
        Plot plot;
        plot.title = QStringLiteral("Boundary flows");
        plot.unit = QString::fromUtf8(kFlowUnit);
        std::vector<PlotLine> lines;
        // Running sums per output step, over all inflow rows and all outflow rows, used when there
        // are too many rows to draw one by one.
        std::vector<double> in_total(r_.steps, 0.0), out_total(r_.steps, 0.0);
        for (std::size_t f = 0; f < r_.pairs.size(); ++f) {
            const FlowPair& p = r_.pairs[f];
            // A row is on the boundary when one end is 0, the outside. Rows between two segments
            // are skipped.
            if (p.from != 0 && p.to != 0) continue;
            PlotLine line;
            // from 0 means the water comes into segment "to"; otherwise it leaves segment "from".
            const bool in = p.from == 0;
            line.label = in ? QStringLiteral("into %1").arg(p.to) : QStringLiteral("out of %1").arg(p.from);
            for (std::size_t s = 0; s < r_.steps; ++s) {
                const double q = in ? r_.flow(s, f) : r_.flow(s, f);
                line.values.push_back(q);
                (in ? in_total : out_total)[s] += q;
            }
            lines.push_back(std::move(line));
        }
        // Many boundary rows would be a tangle: their totals then.
        if (lines.size() > 8) {
            // The two totals replace the separate rows; 9 boundary rows draw as "total in" and
            // "total out".
            lines = {{QStringLiteral("total in"), {}, in_total}, {QStringLiteral("total out"), {}, out_total}};
            plot.title = QStringLiteral("Boundary flows, totals of %1 rows").arg(lines.size());
        }
        // Colours cycle through the ten plot colours.
        for (std::size_t i = 0; i < lines.size(); ++i) lines[i].colour = kPlotColours[i % 10];
        plot.lines = std::move(lines);
        // Checked after the swap, so an empty plot means the run has no boundary rows at all.
        if (plot.lines.empty()) {
            p_->drawText(QRectF(0, y, page_.width(), 40), Qt::AlignLeft, QStringLiteral("The run has no boundary flow."));
            return;
        }
        draw_plot(*p_, QRectF(0, y, page_.width(), page_.height() - y - 40), r_, plot);
    }

    // Draws ranking pages of up to kPerPage segments each. ranked is the full ranking length,
    // shown in the "Ranks a to b of n" note.
    void ranked_pages(const QString& title, const std::vector<Ranked>& rows, std::size_t ranked,
                      const std::vector<double>& through, const std::vector<double>& worst)
    {
        for (std::size_t first = 0; first < rows.size(); first += kPerPage) {
            const std::size_t last = std::min(rows.size(), first + kPerPage);
            // Ranks come from the rows themselves, so a page of residual-only segments can show
            // ranks that skip numbers.
            double y = heading(title, QStringLiteral("Ranks %1 to %2 of %3: mean through-flow and largest relative "
                                                     "residual beside each segment's series.")
                                          .arg(rows[first].rank)
                                          .arg(rows[last - 1].rank)
                                          .arg(ranked));
            // Every row gets a fifth of the height below the heading, even on a short last page,
            // so rows are the same size throughout.
            const double row_height = (page_.height() - y - 30) / static_cast<double>(kPerPage);
            const double label_width = 150;
            for (std::size_t k = first; k < last; ++k) {
                const std::size_t seg = rows[k].segment_row;
                const QRectF band(0, y, page_.width(), row_height - 8);
                // Alternate segments get a light band, widened a little past the row.
                if ((k - first) % 2 == 0) p_->fillRect(band.adjusted(-4, -2, 4, 2), QColor(247, 247, 247));
                segment_label(QRectF(0, y, label_width, row_height - 8), rows[k].rank, seg, through[seg], worst[seg]);
                segment_plots(QRectF(label_width, y, page_.width() - label_width, row_height - 8), seg);
                y += row_height;
            }
        }
    }

    // The whole ranking in one table, each segment with the page of its series.
    void ranking_table(const QString& title, const std::vector<std::size_t>& rows, const std::vector<double>& through,
                       const std::vector<double>& worst, const std::map<std::size_t, std::size_t>& series_page)
    {
        double y = heading(title, QStringLiteral("Ranked by largest relative residual. A segment's series are "
                                                 "plotted once: with the through-flow ranking when it is there, "
                                                 "otherwise on the pages after this one."));
        const QString heads[] = {QStringLiteral("Rank"), QStringLiteral("Segment"), QStringLiteral("Name"),
                                 QStringLiteral("Largest relative residual"),
                                 QStringLiteral("Mean through-flow (%1)").arg(QString::fromUtf8(kFlowUnit)),
                                 QStringLiteral("Series on page")};
        // Column shares of the page width; they add up to 1.0.
        const double widths[] = {0.07, 0.1, 0.33, 0.18, 0.18, 0.14};
        const double line = QFontMetricsF(base_).height() * 1.5;
        p_->save();
        p_->setPen(Qt::black);
        // Draws the six cells of one row across the page and moves the shared y down by one row
        // height.
        const auto draw_row = [&](const QString* cells, bool bold) {
            QFont font = base_;
            font.setBold(bold);
            p_->setFont(font);
            double x = 0;
            for (int c = 0; c < 6; ++c) {
                const double w = widths[c] * page_.width();
                p_->drawText(QRectF(x + 4, y, w - 8, line), Qt::AlignLeft | Qt::AlignVCenter, cells[c]);
                x += w;
            }
            y += line;
        };
        draw_row(heads, true);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const std::size_t seg = rows[k];
            if (k % 2 == 0) p_->fillRect(QRectF(0, y, page_.width(), line), QColor(243, 243, 243));
            const auto page = series_page.find(seg);
            // Segment and rank show from 1. A segment row beyond the name list gets an empty name.
            const QString cells[] = {QString::number(k + 1), QString::number(seg + 1),
                                     seg < r_.names.size() ? text(r_.names[seg]) : QString(), value_text(worst[seg]),
                                     value_text(through[seg]),
                                     page != series_page.end() ? QString::number(page->second) : QString()};
            draw_row(cells, false);
        }
        p_->restore();
    }

    // The left block of a ranked row: rank and segment number in bold 11 pt, then the segment's
    // name when it has one, its mean through-flow and its largest relative residual.
    void segment_label(const QRectF& box, std::size_t rank, std::size_t seg, double through, double worst)
    {
        p_->save();
        p_->setPen(Qt::black);
        QFont bold = base_;
        bold.setBold(true);
        bold.setPointSizeF(11);
        p_->setFont(bold);
        const double h = QFontMetricsF(bold).height();
        p_->drawText(QRectF(box.left() + 2, box.top() + 2, box.width(), h), Qt::AlignLeft,
                     QStringLiteral("%1. Segment %2").arg(rank).arg(seg + 1));
        p_->setFont(base_);
        QString lines;
        if (seg < r_.names.size() && !r_.names[seg].empty()) lines += text(r_.names[seg]) + "\n";
        lines += QStringLiteral("through-flow\n  %1 %2\nlargest relative residual\n  %3")
                     .arg(value_text(through), QString::fromUtf8(kFlowUnit), value_text(worst));
        p_->drawText(QRectF(box.left() + 2, box.top() + h + 4, box.width() - 4, box.height() - h - 4),
                     Qt::AlignLeft | Qt::TextWordWrap, lines);
        p_->restore();
    }

    // Four plots of one segment side by side across box: volume, depth, velocity, and its inflow
    // and outflow together.
    void segment_plots(const QRectF& box, std::size_t seg)
    {
        const SegmentSeries s = segment_series(r_, seg);
        const Plot plots[] = {
            {QStringLiteral("Volume"), QString::fromUtf8(kVolumeUnit), {{QStringLiteral("volume"), kPlotColours[0], s.volume}}, {}},
            {QStringLiteral("Depth"), QString::fromUtf8(kDepthUnit), {{QStringLiteral("depth"), kPlotColours[2], s.depth}}, {}},
            {QStringLiteral("Velocity"), QString::fromUtf8(kVelocityUnit), {{QStringLiteral("velocity"), kPlotColours[4], s.velocity}}, {}},
            {QStringLiteral("Flows"), QString::fromUtf8(kFlowUnit),
             {{QStringLiteral("in"), kPlotColours[0], s.inflow}, {QStringLiteral("out"), kPlotColours[1], s.outflow}}, {}},
        };
        p_->save();
        QFont small = base_;
        small.setPointSizeF(7);
        p_->setFont(small);
        // Each plot gets a quarter of the box, inset 4 pixels on the left and 10 narrower, to keep
        // gaps between them.
        const double w = box.width() / 4;
        for (int i = 0; i < 4; ++i) draw_plot(*p_, QRectF(box.left() + i * w + 4, box.top(), w - 10, box.height()), r_, plots[i]);
        p_->restore();
    }

    // Report only holds references; the results and the writer must outlive write().
    const RunResults& r_;
    QPdfWriter& writer_;
    SegmentMap map_;
    QPainter* p_ = nullptr;
    QRectF page_;
    QFont base_;
    // Worked out in write() before the first footer, which prints it.
    std::size_t total_ = 0;
    std::size_t page_number_ = 0;
    bool started_ = false;
};

}  // namespace

// Paints the report into a byte array in memory, through a QBuffer.
QByteArray run_report_pdf(const RunResults& results)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in this inner block, so it is done with the buffer before the buffer
        // closes and the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        // A4 landscape with margins in millimetres; at kDpi the page rectangle is in pixels.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 10),
                                         QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Run Report"));
        writer.setCreator(QStringLiteral("Vantrel"));
        Report(results, writer).write();
    }
    buffer.close();
    return bytes;
}

// The whole PDF is built in memory first, and only then written through AtomicFile and committed
// to path.
void write_run_report(const RunResults& results, const std::string& path)
{
    const QByteArray bytes = run_report_pdf(results);
    AtomicFile file(path);
    file.write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    file.commit();
}

}  // namespace vantrel
