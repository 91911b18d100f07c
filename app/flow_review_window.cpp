/*
 * Draws one face's raw and filtered flow against time in a Qt Charts view, and lets the person
 * choose the face and save the picture. set_flow_data keeps the shared data and axes, fills the
 * selector and sets its index; the selector's currentIndexChanged then drives plot_selected_flow,
 * which gathers the two series and hands them to FlowPlotCanvas::plot_time_series. Typing in the
 * selector goes through face_typed and the face_index_ lookup instead of completion. save_figure
 * renders the canvas at three times its pixels with render_figure and writes it with QImageWriter,
 * reporting failures through the shared Dialogs.
 */
#include "app/flow_review_window.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "app/data_folder.h"
#include "app/dialogs.h"
#include "app/guidance.h"
#include "app/place_memory.h"

namespace vantrel {

using namespace QtCharts;

namespace {

// The data range with a margin of 5 % at each end; a flat series gets a
// range around its value so that the line is not drawn on the frame.
std::pair<double, double> padded_range(double low, double high)
{
    // Also taken when no finite value narrowed the starting bounds of +infinity and -infinity, so
    // an empty chart spans 0 to 1.
    if (!(low <= high)) return {0.0, 1.0};  // no finite values
    // For data from 10 to 30 the margin is 1, giving 9 to 31.
    double margin = 0.05 * (high - low);
    // A flat series at 200 gets max(1, 10) = 10, so 190 to 210; a flat series at 0 gets 1, so -1
    // to 1.
    if (margin == 0.0) margin = std::max(1.0, 0.05 * std::abs(low));
    return {low - margin, high + margin};
}

// Ticks at multiples of 1, 2 or 5 x 10^k, about five over the range, while
// the range itself stays that of the data.
void use_round_ticks(QValueAxis* axis)
{
    const double span = axis->max() - axis->min();
    // A zero, negative, NaN or infinite span keeps the axis's current ticks.
    if (!(span > 0.0) || !std::isfinite(span)) return;
    const double rough = span / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double normalised = rough / magnitude;
    // Example: span 137 gives rough 27.4, magnitude 10 and normalised 2.74, which is below 3, so
    // the step is 20; from 7 upwards the step rounds up to the next power of ten.
    const double step = (normalised < 1.5 ? 1.0 : normalised < 3.0 ? 2.0 : normalised < 7.0 ? 5.0 : 10.0) * magnitude;
    axis->setTickType(QValueAxis::TicksDynamic);
    // Anchored at 0, ticks fall on whole multiples of the step (20, 40, 60) instead of offsets
    // from the axis minimum.
    axis->setTickAnchor(0.0);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%g"));
}

// x of step t: milliseconds since the epoch on a date-time axis, t otherwise.
double x_of(std::size_t t, const ReviewAxes& axes)
{
    if (!axes.start) return static_cast<double>(t);
    // Example: with an interval of 3600 s, step 3 lies 10,800,000 ms after the start.
    return static_cast<double>(axes.start->toMSecsSinceEpoch()) + 1000.0 * axes.interval_seconds * static_cast<double>(t);
}

QLineSeries* line_series(const QString& name, const std::vector<double>& values, const ReviewAxes& axes, double& low,
                         double& high)
{
    auto* series = new QLineSeries;
    series->setName(name);
    QVector<QPointF> points;
    points.reserve(static_cast<int>(values.size()));
    for (std::size_t t = 0; t < values.size(); ++t) {
        // Non-finite values still become points, keeping one point per step, but they never widen
        // low or high.
        points.append(QPointF(x_of(t, axes), values[t]));
        if (std::isfinite(values[t])) {
            // low and high are shared by both calls, so one flow range fits both lines.
            low = std::min(low, values[t]);
            high = std::max(high, values[t]);
        }
    }
    series->replace(points);
    return series;
}

}  // namespace

FlowPlotCanvas::FlowPlotCanvas(QWidget* parent) : QChartView(new QChart, parent)
{
    setObjectName(QStringLiteral("plot_canvas"));
    setRenderHint(QPainter::Antialiasing);
    // Outside the plot area, the legend covers none of the data.
    chart()->legend()->setVisible(true);
    chart()->legend()->setAlignment(Qt::AlignTop);
    chart()->setMargins(QMargins(4, 4, 4, 4));
}

void FlowPlotCanvas::plot_time_series(const std::vector<double>& time_series,
                                      const std::vector<double>& unfiltered_time_series, const ReviewAxes& axes)
{
    QChart* figure = chart();
    // The previous lines are removed and deleted; new series are built below.
    figure->removeAllSeries();
    // The axes stay from one face to the next: axes removed and deleted left
    // their labels drawn under the new ones. Only a change of kind replaces
    // the time axis.
    const bool dates_wanted = axes.start.has_value();
    QAbstractAxis* time = figure->axes(Qt::Horizontal).value(0);
    // The kinds differ: a date-time axis is wanted but a value axis exists, or the reverse.
    if (time && (qobject_cast<QDateTimeAxis*>(time) != nullptr) != dates_wanted) {
        figure->removeAxis(time);
        delete time;
        time = nullptr;
    }
    if (!time) {
        time = dates_wanted ? static_cast<QAbstractAxis*>(new QDateTimeAxis) : new QValueAxis;
        time->setTitleText(QStringLiteral("Time"));
        figure->addAxis(time, Qt::AlignBottom);
    }
    // The vertical axis is made once and reused for every face.
    auto* flow = qobject_cast<QValueAxis*>(figure->axes(Qt::Vertical).value(0));
    if (!flow) {
        flow = new QValueAxis;
        figure->addAxis(flow, Qt::AlignLeft);
    }

    double low = INFINITY, high = -INFINITY;
    // Added in this order, the two lines take the theme's first and second colours.
    QLineSeries* raw = line_series(QStringLiteral("Unfiltered Data"), unfiltered_time_series, axes, low, high);
    QLineSeries* filtered = line_series(QStringLiteral("Filtered Data"), time_series, axes, low, high);
    figure->addSeries(raw);
    figure->addSeries(filtered);

    // The longer series sets the time range, so neither line is cut off.
    const std::size_t samples = std::max(time_series.size(), unfiltered_time_series.size());
    // With 0 or 1 samples, last is 1, so the axis still has width (0 to 1).
    const std::size_t last = samples > 1 ? samples - 1 : 1;
    if (auto* dates = qobject_cast<QDateTimeAxis*>(time)) {
        const QDateTime first = *axes.start;
        // Example: hourly output with 25 samples gives last 24 and an end 86,400,000 ms (one day)
        // after the first step, so the hour format below is chosen.
        const QDateTime end = first.addMSecs(static_cast<qint64>(std::llround(x_of(last, axes) - x_of(0, axes))));
        dates->setRange(first, end);
        // Hours matter within a few days, dates beyond.
        dates->setFormat(first.daysTo(end) <= 3 ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd"));
        dates->setTickCount(5);
    } else if (auto* steps = qobject_cast<QValueAxis*>(time)) {
        steps->setRange(0.0, static_cast<double>(last));
        use_round_ticks(steps);
    }
    // An empty unit leaves the title as plain "Flow".
    flow->setTitleText(axes.flow_unit.isEmpty() ? QStringLiteral("Flow")
                                                : QStringLiteral("Flow (%1)").arg(axes.flow_unit));
    const auto [bottom, top] = padded_range(low, high);
    flow->setRange(bottom, top);
    use_round_ticks(flow);
    // Attached only after both axes have their ranges; each line is drawn against the shared time
    // and flow axes.
    for (QLineSeries* series : {raw, filtered}) {
        series->attachAxis(time);
        series->attachAxis(flow);
    }
    viewport()->update();
}

QImage FlowPlotCanvas::render_figure()
{
    // Inches at the screen's 100 dots per inch, written at 300: three times
    // the pixels, with lines and text scaled alike.
    const double scale = static_cast<double>(kSaveDotsPerInch) / kDotsPerInch;
    // Example: a 500 x 400 widget renders to a 1500 x 1200 image.
    const QSize pixels(qRound(width() * scale), qRound(height() * scale));
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    // 300 dots per inch is about 11811 dots per metre, stored so the image keeps the widget's size
    // in inches.
    const int dots_per_metre = qRound(kSaveDotsPerInch / 0.0254);
    image.setDotsPerMeterX(dots_per_metre);
    image.setDotsPerMeterY(dots_per_metre);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Drawing the whole viewport into the whole image with IgnoreAspectRatio scales lines and text
    // by the same factor of 3.
    render(&painter, QRectF(image.rect()), viewport()->rect(), Qt::IgnoreAspectRatio);
    painter.end();
    return image;
}

FlowReviewWindow::~FlowReviewWindow()
{
    // The selector or its line edit may be missing; only then is nothing disconnected.
    if (face_selector && face_selector->lineEdit()) face_selector->lineEdit()->disconnect(this);
}

FlowReviewWindow::FlowReviewWindow(std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs))
{
    setObjectName(QStringLiteral("SecondWindow"));
    setWindowTitle(QStringLiteral("Flow Graph"));
    const QString logo = program_data_folder() + QStringLiteral("/Vantrellogo.jpg");
    // Without the logo file the window keeps its default icon.
    if (QFileInfo::exists(logo)) setWindowIcon(QIcon(logo));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    face_selector = new QComboBox(central);
    face_selector->setObjectName(QStringLiteral("comboBox"));
    // Typed face numbers match whole: "25" is face 25, never 2 or 250.
    face_selector->setEditable(true);
    face_selector->setInsertPolicy(QComboBox::NoInsert);
    // No completer: a typed "2" is never completed to a longer face, and only face_typed decides
    // the match.
    face_selector->setCompleter(nullptr);
    face_selector->setToolTip(QStringLiteral("Type a face number (with several 2D flow areas, \"<area>: "
                                             "<face>\"), or pick a face: each is listed with the two cells it "
                                             "joins and where it lies."));
    // textEdited fires only for the person's typing, not for setEditText from code, so face_typed
    // never reacts to its own edits.
    connect(face_selector->lineEdit(), &QLineEdit::textEdited, this, &FlowReviewWindow::face_typed);
    // Left on a number that is no face listed: show the face drawn again.
    connect(face_selector->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // The current item's text is the full label of the face being drawn.
        face_selector->setEditText(face_selector->itemText(face_selector->currentIndex()));
    });
    plot_canvas = new FlowPlotCanvas(central);
    layout->addWidget(face_selector);
    layout->addWidget(plot_canvas, 1);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    save_figure_action = file->addAction(QStringLiteral("Save Figure"));
    connect(save_figure_action, &QAction::triggered, this, &FlowReviewWindow::save_figure);
    // Every index change, whether from set_flow_data, a pick or face_typed, redraws the chart.
    connect(face_selector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FlowReviewWindow::plot_selected_flow);
    // The figure's own size, even where the screen is small (a first show
    // would shrink the window to two thirds of the screen).
    resize(sizeHint());
}

QString review_title(const FlowReviewData& data)
{
    // Without an origin the title is empty, so face_title shows the headline alone.
    if (!data.origin) return {};
    const FilterOrigin& origin = *data.origin;
    // Only the file name goes in the title; the full path is set as the canvas tooltip.
    return QStringLiteral("Filtered from %1 with cutoff %2 and sampling rate %3")
        .arg(QFileInfo(QString::fromStdString(origin.plan_path)).fileName(),
             QString::fromStdString(number_text(origin.cutoff)), QString::number(origin.sampling_rate));
}

QString face_title(const QString& face, const FlowReviewData& data)
{
    const QString origin = review_title(data);
    const QString headline = QStringLiteral("Face %1").arg(face.toHtmlEscaped());
    // Both parts are escaped because the title is rich text joined by <br>; an area name holding
    // "<" would otherwise be read as markup.
    return origin.isEmpty() ? headline : headline + QStringLiteral("<br>") + origin.toHtmlEscaped();
}

ReviewAxes review_axes(const RunSnapshot& snapshot)
{
    ReviewAxes axes;
    const std::optional<PlanResults>& plan = snapshot.inputs.plan;
    axes.flow_unit = plan_flow_unit(plan ? plan->units : std::nullopt, snapshot.settings.unit);
    if (plan && plan->start && plan->output_interval_seconds) {
        const StartDateTime& s = *plan->start;
        // Built in UTC, so no local offset or daylight-saving change shifts the steps.
        const QDateTime start(QDate(s.Year, s.Month, s.Day), QTime(s.Hour, s.Minute, s.Second), Qt::UTC);
        // An impossible date such as month 13 gives an invalid QDateTime; start stays unset and
        // the axis falls back to step numbers.
        if (start.isValid()) {
            axes.start = start;
            axes.interval_seconds = *plan->output_interval_seconds;
        }
    }
    return axes;
}

QString face_key(const FlowReviewData& data, std::size_t face)
{
    const QString number = QString::number(face);
    // Example: area "North" and face 25 give "North: 25" with several areas, "25" otherwise.
    return data.several_areas ? QString::fromStdString(data.area) + QStringLiteral(": ") + number : number;
}

QString face_label(const FlowReviewData& data, std::size_t face)
{
    QString label = face_key(data, face);
    // For a face beyond either cell list, the label is the key alone.
    if (face >= data.first_cell.size() || face >= data.second_cell.size()) return label;
    const auto cell = [](long long c) { return c < 0 ? QStringLiteral("none") : QString::number(c); };
    label += QStringLiteral(" (cells %1 and %2").arg(cell(data.first_cell[face]), cell(data.second_cell[face]));
    // The middle is added only when x is finite, e.g. "25 (cells 3 and none; x 1200.5, y 340.0)".
    if (face < data.centre_x.size() && std::isfinite(data.centre_x[face]) && std::isfinite(data.centre_y[face]))
        label += QStringLiteral("; x %1, y %2").arg(QString::number(data.centre_x[face], 'f', 1),
                                                   QString::number(data.centre_y[face], 'f', 1));
    return label + QStringLiteral(")");
}

void FlowReviewWindow::face_typed(const QString& text)
{
    // "<area>: <face>" with several areas, the number alone otherwise;
    // either way the whole number, never a face it begins.
    const QString typed = text.trimmed();
    // An exact lookup of the trimmed text: " 25 " finds the key "25", but "2" finds nothing until
    // the whole number is typed.
    const auto found = face_index_.constFind(typed);
    if (found == face_index_.constEnd()) return;
    // The face is already shown, so nothing is redrawn and the typed text stays.
    if (*found == face_selector->currentIndex()) return;
    // Keeps what is typed in the box: the face's full label replaces it on leaving.
    const QSignalBlocker quiet(face_selector->lineEdit());
    // Only the line edit is blocked, not the selector, so currentIndexChanged still reaches
    // plot_selected_flow; setEditText then puts back the typed text that the item's label
    // replaced.
    face_selector->setCurrentIndex(*found);
    face_selector->setEditText(typed);
}

void FlowReviewWindow::set_flow_data(std::shared_ptr<const FlowReviewData> data, ReviewAxes axes)
{
    data_ = std::move(data);
    axes_ = std::move(axes);
    plot_canvas->chart()->setTitle(data_ ? review_title(*data_) : QString());
    // The whole path, for plans of one name in several folders.
    plot_canvas->setToolTip(data_ && data_->origin ? QString::fromStdString(data_->origin->plan_path) : QString());
    // Both lookups are rebuilt from nothing for the new data; with no data they stay empty.
    faces_.clear();
    face_index_.clear();
    if (!data_) return;
    QStringList labels;
    // Listing every face needs a non-empty largest_flow plus both filtered_rows and raw_rows;
    // otherwise the named series in flow_data are listed.
    every_face_ = !data_->largest_flow.empty() && data_->filtered_rows && data_->raw_rows;
    if (every_face_) {
        // Every face of the plan, opened on the one that carries the most.
        for (std::size_t f = 0; f < data_->largest_flow.size(); ++f) {
            // faces_ holds the face number as text, and f is also the selector entry, so entry and
            // face number coincide.
            faces_.push_back(std::to_string(f));
            labels << face_label(*data_, f);
            face_index_.insert(face_key(*data_, f), static_cast<int>(f));
        }
    } else {
        for (const FaceSeries& series : data_->flow_data) {
            // The entry index is read before push_back, so it equals the face's position in
            // faces_.
            face_index_.insert(QString::fromStdString(series.face), static_cast<int>(faces_.size()));
            faces_.push_back(series.face);
            labels << QString::fromStdString(series.face);
        }
    }
    {
        const QSignalBlocker quiet(face_selector);
        face_selector->addItems(labels);
        // Filling the list and clearing the index under the blocker draws nothing; starting from
        // -1 means the next line changes the index and so draws the chosen face once.
        face_selector->setCurrentIndex(-1);
    }
    face_selector->setCurrentIndex(every_face_ ? static_cast<int>(face_of_largest_flow(*data_)) : 0);
}

void FlowReviewWindow::plot_selected_flow(int index)
{
    // An index of -1, or any index past the list, draws nothing.
    if (!data_ || index < 0 || static_cast<std::size_t>(index) >= faces_.size()) return;
    const std::string face = faces_[static_cast<std::size_t>(index)];
    std::vector<double> filtered, raw;
    if (every_face_) {
        // The entry index is the face number here, because entries are faces 0 to n-1 in order.
        filtered = vantrel::face_series(*data_, static_cast<std::size_t>(index), true);
        raw = vantrel::face_series(*data_, static_cast<std::size_t>(index), false);
    } else {
        // Each list is searched by name; a face missing from either leaves that vector empty.
        const FaceSeries* f = find_face(data_->flow_data, face);
        const FaceSeries* r = find_face(data_->unfiltered_flow_data, face);
        if (f) filtered = f->values;
        if (r) raw = r->values;
    }
    // With either series empty the previous chart stays, rather than one line drawn alone.
    if (filtered.empty() || raw.empty()) return;
    plot_canvas->plot_time_series(filtered, raw, axes_);
    // The headline uses the entry's full label, cells and middle included.
    plot_canvas->chart()->setTitle(face_title(face_selector->itemText(index), *data_));
}

void FlowReviewWindow::save_figure()
{
    QString name = dialogs_->save_file(this, QStringLiteral("Save Figure"), PlaceMemory::folder(PlaceKind::Figure),
                                       QStringLiteral("PNG Files (*.png);;JPEG Files (*.jpg);;All Files (*)"));
    if (name.isEmpty()) return;
    // The folder is remembered once a name is chosen, even if the write then fails.
    PlaceMemory::remember(PlaceKind::Figure, name);
    // The suffix is lowercased, so "Plot.JPG" selects "jpg".
    QByteArray format = QFileInfo(name).suffix().toLower().toLatin1();
    // Without a suffix ".png" is added, e.g. "flow" becomes "flow.png".
    if (format.isEmpty()) {
        name += QStringLiteral(".png");
        format = "png";
    }
    const QString title = QStringLiteral("Error");
    // A suffix with no image writer, such as ".txt", is refused before any rendering.
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        dialogs_->message(this, MessageKind::Critical, title,
                          QStringLiteral("Nothing was saved: figures cannot be written as \".%1\" files (%2). "
                                         "Choose a name ending in .png or .jpg.")
                              .arg(QString::fromLatin1(format), name));
        return;
    }
    const QImage image = plot_canvas->render_figure();
    QImageWriter writer(name, format);
    // The writer's own error text is shown beside the file name.
    if (!writer.write(image)) {
        dialogs_->message(this, MessageKind::Critical, title,
                          QStringLiteral("Nothing was saved: the figure could not be written to %1 (%2).")
                              .arg(name, writer.errorString()));
    }
}

}  // namespace vantrel
