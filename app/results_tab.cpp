/*
 * Shows a finished run's results: a map whose segments are coloured by the chosen quantity at the
 * chosen output step, plots of a clicked segment's series below it, and the controls that drive
 * both. ResultsTab holds the shared RunResults and hands the same pointer to ResultsMapWidget and
 * SeriesWidget. The slider and the play timer feed step_changed, the quantity box feeds
 * set_quantity, and a click on the map feeds select. Reading an output folder runs in a
 * BackgroundTask whose completion installs the results. Both widgets draw through a paint method
 * given a size, so the screen, the PNG and the SVG share one drawing path.
 */
#include "app/results_tab.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/background_task.h"
#include "app/dialogs.h"
#include "drawing/series_plot.h"

namespace vantrel {

namespace {

// Room kept at the map's right for the legend; map_area subtracts it from the widget's width.
constexpr double kLegendWidth = 150.0;
// Segments under a quantity of the flow rows, or under none.
const QColor kPlainFill(222, 222, 222);

QString unit_text(const char* unit) { return QString::fromUtf8(unit); }

}  // namespace

// ---- the map ----

ResultsMapWidget::ResultsMapWidget(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(300, 220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // paint fills the whole area with white first, so Qt need not clear the background before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ResultsMapWidget::set_results(std::shared_ptr<const RunResults> results)
{
    results_ = std::move(results);
    // The SegmentMap built from the results supplies geometry, label points and hit tests; null
    // results leave map_ null, which the geometry methods check.
    map_ = results_ ? std::make_unique<SegmentMap>(*results_) : nullptr;
    largest_flow_ = 0.0;
    // largest_flow_ is the largest absolute flow over all steps of the flow rows whose two ends
    // are both positive segment numbers; a row with an end of 0 or below is left out.
    if (results_)
        for (std::size_t f = 0; f < results_->pairs.size(); ++f)
            if (results_->pairs[f].from > 0 && results_->pairs[f].to > 0)
                for (std::size_t s = 0; s < results_->steps; ++s)
                    largest_flow_ = std::max(largest_flow_, std::fabs(results_->flow(s, f)));
    step_ = 0;
    // A row selected in earlier results may not exist in these, so the selection is cleared.
    style_.selected.reset();
    fitted_ = false;
    fit();
    restyle();
}

void ResultsMapWidget::set_quantity(Quantity quantity)
{
    quantity_ = quantity;
    restyle();
}

void ResultsMapWidget::set_step(std::size_t step)
{
    step_ = step;
    restyle();
}

void ResultsMapWidget::set_selected(std::optional<std::size_t> row)
{
    style_.selected = row;
    update();
}

QRectF ResultsMapWidget::map_area(QSizeF size) const
{
    // Leaves kLegendWidth at the right and 24 px at the bottom for the key, with a width of at
    // least 10: a 1000×700 widget gives an 850×676 map area.
    return QRectF(0, 0, std::max(10.0, size.width() - kLegendWidth), size.height() - 24);
}

void ResultsMapWidget::fit()
{
    if (!map_) return;
    view_ = map_->fit(map_area(size()));
    fitted_ = true;
    update();
}

void ResultsMapWidget::restyle()
{
    if (!results_) {
        update();
        return;
    }
    missing_ = quantity_missing(*results_, quantity_);
    scale_ = quantity_scale(*results_, quantity_);
    style_.scale = scale_;
    style_.pair_flows.clear();
    style_.pair_values.clear();
    style_.fill.reset();
    style_.largest_flow = largest_flow_;
    // A quantity that colours the flow rows, or one whose data is missing, leaves every segment
    // value NaN with the plain grey fill.
    if (colours_flows(quantity_) || !missing_.isEmpty()) {
        // The flow rows carry the colours, or nothing does: plain segments.
        style_.values.assign(results_->segments, NAN);
        style_.fill = kPlainFill;
        if (missing_.isEmpty()) {
            // Only when data is present: pair_values come from changed_share_percent, pair_flows
            // from changed_total, and the line widths are scaled by the largest finite total in
            // place of largest_flow_.
            style_.pair_values = changed_share_percent(*results_);
            style_.pair_scale = scale_;
            style_.pair_flows = changed_total(*results_);
            style_.largest_flow = 0.0;
            for (double total : style_.pair_flows)
                if (std::isfinite(total)) style_.largest_flow = std::max(style_.largest_flow, total);
        }
        update();
        return;
    }
    style_.values = quantity_at(*results_, quantity_, step_);
    if (step_ < results_->steps) {
        // flows holds one row of pairs.size() values per step, so this step's row starts at step ×
        // pairs; a step past the last leaves pair_flows empty.
        const double* row = results_->flows.data() + step_ * results_->pairs.size();
        style_.pair_flows.assign(row, row + results_->pairs.size());
    }
    update();
}

QPointF ResultsMapWidget::point_of(std::size_t row) const
{
    if (!map_ || row >= map_->segments()) return {};
    // The segment's label point, taken from map coordinates through the current view into widget
    // pixels.
    return view_.transform(map_area(size())).map(map_->label_point(row));
}

std::optional<std::size_t> ResultsMapWidget::segment_at(QPointF p) const
{
    if (!map_ || !map_area(size()).contains(p)) return std::nullopt;
    // Nothing is hit outside the map area, such as over the legend or the key; inside it, the
    // pixel goes back to map coordinates through the inverted view.
    return map_->segment_at(view_.transform(map_area(size())).inverted().map(p));
}

QString ResultsMapWidget::describe(std::size_t row) const
{
    if (!results_) return {};
    const RunResults& r = *results_;
    QString text = QStringLiteral("Segment %1").arg(row + 1);
    if (row < r.names.size() && !r.names[row].empty()) text += QStringLiteral(" (%1)").arg(QString::fromStdString(r.names[row]));
    // Boundary segment numbers count from 1 and rows from 0, hence row + 1.
    for (const BoundarySegment& b : r.boundaries)
        if (static_cast<std::size_t>(b.segment) == row + 1) text += b.inflow ? QStringLiteral(", inflow boundary") : QStringLiteral(", outflow boundary");
    text += QStringLiteral(" at %1").arg(QString::fromStdString(step_time_text(r, step_)));
    for (Quantity q : kQuantities) {
        // Lists every segment-coloured quantity that has data, each at the step shown, not only
        // the one on the map.
        if (colours_flows(q) || !quantity_missing(r, q).isEmpty()) continue;
        const std::vector<double> v = quantity_at(r, q, step_);
        text += QStringLiteral("\n%1: %2 %3").arg(quantity_name(q), value_text(v[row]), quantity_unit(q));
    }
    return text;
}

void ResultsMapWidget::paint(QPainter& painter, QSizeF size) const
{
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    if (!results_ || !map_) {
        painter.setPen(QColor(100, 100, 100));
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter,
                         QStringLiteral("No results shown: run a conversion, or Open Results… on an output folder."));
        return;
    }
    const QRectF area = map_area(size);
    draw_segment_map(painter, area, *results_, *map_, view_, style_);
    // With the quantity missing, the reason is drawn in a framed box near the top of the map, and
    // no legend is drawn.
    if (!missing_.isEmpty()) {
        // Said on the map, where the colours would have been.
        painter.save();
        // The note keeps 10 % of the map's width free on each side and starts 12 px down; the box
        // of the wrapped text is then framed with 8 and 6 px of padding.
        const QRectF note = area.adjusted(area.width() * 0.1, 12, -area.width() * 0.1, 0);
        const QRectF box = painter.fontMetrics().boundingRect(note.toRect(), Qt::AlignHCenter | Qt::TextWordWrap, missing_);
        painter.setPen(QColor(90, 90, 90));
        painter.setBrush(QColor(255, 255, 255, 235));
        painter.drawRect(QRectF(box).adjusted(-8, -6, 8, 6));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(box), Qt::AlignHCenter | Qt::TextWordWrap, missing_);
        painter.restore();
        draw_map_key(painter, QRectF(4, area.bottom() + 2, size.width() - 8, 20), false);
        return;
    }
    const QRectF legend(area.right() + 12, 8, kLegendWidth - 16, std::min(300.0, size.height() - 40));
    if (colours_flows(quantity_)) {
        draw_legend(painter, legend, scale_, quantity_title(quantity_) + QStringLiteral("\nover the run"));
        draw_map_key(painter, QRectF(4, area.bottom() + 2, size.width() - 8, 20), true,
                     QStringLiteral("flow row changed (width: total change; disc: at the boundary)"));
        return;
    }
    const QString title = quantity_title(quantity_) + "\n" + QString::fromStdString(step_time_text(*results_, step_));
    draw_legend(painter, legend, scale_, title);
    draw_map_key(painter, QRectF(4, area.bottom() + 2, size.width() - 8, 20), true);
}

void ResultsMapWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, size());
}

void ResultsMapWidget::paint_at(QPainter& painter, QSizeF size) const
{
    // The view scaled to the size, so the picture shows what the widget shows.
    ResultsMapWidget* self = const_cast<ResultsMapWidget*>(this);
    // paint reads view_, so the view is scaled in place and put back afterwards; the const_cast
    // lets the const paint_at do this.
    const MapView kept = view_;
    if (map_) {
        // The smaller of the width and height ratios keeps the whole view inside the new size: a
        // map area twice as wide but just as tall keeps the scale × 1.
        const double k = std::min(map_area(size).width() / map_area(this->size()).width(),
                                  map_area(size).height() / map_area(this->size()).height());
        self->view_.scale = view_.scale * k;
    }
    paint(painter, size);
    self->view_ = kept;
}

QImage ResultsMapWidget::render(QSize size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(font());
    paint_at(painter, size);
    return image;
}

void ResultsMapWidget::resizeEvent(QResizeEvent*)
{
    // Every resize with a map leaves the view fitted to the new map area.
    if (map_ && !fitted_) fit();
    if (map_ && fitted_) view_ = map_->fit(map_area(size()));
}

void ResultsMapWidget::mousePressEvent(QMouseEvent* event)
{
    press_ = event->pos();
    press_centre_ = view_.centre;
    // Only a left press can start a drag or a click; press_centre_ is the centre that the drag is
    // measured from.
    dragging_ = event->button() == Qt::LeftButton;
}

void ResultsMapWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint d = event->pos() - press_;
        // A 30 px drag to the right at scale 2 moves the centre 15 map units left; y takes the
        // opposite sign.
        view_.centre = press_centre_ - QPointF(d.x() / view_.scale, -d.y() / view_.scale);
        fitted_ = false;
        update();
        return;
    }
    const auto row = segment_at(event->pos());
    setToolTip(row ? describe(*row) : QString());
    if (row) QToolTip::showText(event->globalPos(), toolTip(), this);
}

void ResultsMapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A left press released within 3 px (Manhattan distance) counts as a click, so small jitter
    // still selects a segment while a real drag does not.
    const bool click = dragging_ && (event->pos() - press_).manhattanLength() < 4;
    dragging_ = false;
    if (!click) return;
    if (const auto row = segment_at(event->pos())) {
        set_selected(*row);
        emit segmentClicked(*row);
    }
}

void ResultsMapWidget::wheelEvent(QWheelEvent* event)
{
    if (!map_) return;
    const QRectF area = map_area(size());
    const QPointF at = event->position();
    const QPointF before = view_.transform(area).inverted().map(at);
    // A wheel delta of 120 scales the view by 1.0015^120, about 1.2; the same delta the other way
    // divides by it.
    view_.scale *= std::pow(1.0015, event->angleDelta().y());
    const QPointF after = view_.transform(area).inverted().map(at);
    view_.centre += before - after;  // the point under the pointer stays put
    fitted_ = false;
    update();
}

// ---- the series ----

SeriesWidget::SeriesWidget(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(170);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SeriesWidget::set_results(std::shared_ptr<const RunResults> results)
{
    results_ = std::move(results);
    set_segment(std::nullopt);
}

void SeriesWidget::set_segment(std::optional<std::size_t> row)
{
    row_ = row;
    // The series are recomputed only when the segment changes; with no results or no row, an empty
    // SegmentSeries is kept.
    series_ = results_ && row ? segment_series(*results_, *row) : SegmentSeries{};
    update();
}

void SeriesWidget::set_step(std::size_t step)
{
    step_ = step;
    update();
}

void SeriesWidget::paint(QPainter& painter, QSizeF size) const
{
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    if (!results_ || !row_) {
        painter.setPen(QColor(100, 100, 100));
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter,
                         results_ ? QStringLiteral("Click a segment on the map to see its series.") : QString());
        return;
    }
    // The four plots are volume, depth, velocity, and inflow with outflow together; each is given
    // the current step.
    const Plot plots[] = {
        {QStringLiteral("Segment %1 volume").arg(*row_ + 1), unit_text(kVolumeUnit), {{QStringLiteral("volume"), kPlotColours[0], series_.volume}}, step_},
        {QStringLiteral("Depth"), unit_text(kDepthUnit), {{QStringLiteral("depth"), kPlotColours[2], series_.depth}}, step_},
        {QStringLiteral("Velocity"), unit_text(kVelocityUnit), {{QStringLiteral("velocity"), kPlotColours[4], series_.velocity}}, step_},
        {QStringLiteral("Flows"), unit_text(kFlowUnit),
         {{QStringLiteral("in"), kPlotColours[0], series_.inflow}, {QStringLiteral("out"), kPlotColours[1], series_.outflow}}, step_},
    };
    // The width is split into four equal columns with 6 px margins: a 1200 px wide widget gives
    // plots 288 px wide.
    const double w = size.width() / 4;
    for (int i = 0; i < 4; ++i) draw_plot(painter, QRectF(i * w + 6, 6, w - 12, size.height() - 10), *results_, plots[i]);
}

void SeriesWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    paint(painter, size());
}

QImage SeriesWidget::render(QSize size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(font());
    paint(painter, size);
    return image;
}

// ---- the tab ----

ResultsTab::ResultsTab(std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)), task_(new BackgroundTask(this))
{
    setObjectName(QStringLiteral("results_tab"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    open_ = new QPushButton(QStringLiteral("Open Results…"), this);
    open_->setToolTip(QStringLiteral("Show the products of a finished run's output folder"));
    folder_label_ = new QLabel(this);
    folder_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    save_ = new QPushButton(QStringLiteral("Save Image…"), this);
    save_->setToolTip(QStringLiteral("Write the map and the plots as a PNG or SVG picture"));
    top->addWidget(open_);
    top->addWidget(folder_label_, 1);
    top->addWidget(save_);
    layout->addLayout(top);

    auto* controls = new QHBoxLayout;
    quantity_ = new QComboBox(this);
    for (Quantity q : kQuantities) quantity_->addItem(quantity_title(q), static_cast<int>(q));
    quantity_->setCurrentIndex(1);  // depth
    quantity_->setToolTip(QStringLiteral("The quantity the map's colours show"));
    play_ = new QToolButton(this);
    play_->setText(QStringLiteral("▶"));
    play_->setCheckable(true);
    play_->setToolTip(QStringLiteral("Step through the output steps"));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setToolTip(QStringLiteral("The output step shown"));
    time_ = new QLabel(this);
    time_->setMinimumWidth(190);
    fit_ = new QPushButton(QStringLiteral("Fit"), this);
    fit_->setToolTip(QStringLiteral("Show the whole map"));
    controls->addWidget(quantity_);
    controls->addWidget(play_);
    controls->addWidget(slider_, 1);
    controls->addWidget(time_);
    controls->addWidget(fit_);
    layout->addLayout(controls);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    auto* split = new QSplitter(Qt::Vertical, this);
    map_ = new ResultsMapWidget(split);
    series_ = new SeriesWidget(split);
    split->addWidget(map_);
    split->addWidget(series_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    timer_ = new QTimer(this);
    timer_->setInterval(250);

    connect(open_, &QPushButton::clicked, this, &ResultsTab::open_results);
    connect(save_, &QPushButton::clicked, this, &ResultsTab::save_image);
    connect(fit_, &QPushButton::clicked, map_, &ResultsMapWidget::fit);
    connect(slider_, &QSlider::valueChanged, this, &ResultsTab::step_changed);
    // The quantity is read from the item's data, the enum value stored when the box was filled,
    // not from the index.
    connect(quantity_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { map_->set_quantity(static_cast<Quantity>(quantity_->currentData().toInt())); });
    connect(map_, &ResultsMapWidget::segmentClicked, this, &ResultsTab::select);
    connect(play_, &QToolButton::toggled, this, [this](bool on) {
        play_->setText(on ? QStringLiteral("❚❚") : QStringLiteral("▶"));
        // Pressing play at the last step restarts from step 0.
        if (on && slider_->value() == slider_->maximum()) slider_->setValue(0);
        on ? timer_->start() : timer_->stop();
    });
    // Each 250 ms tick advances one step. At the last step the button is unchecked, and the
    // toggled handler then stops the timer and shows ▶ again.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (slider_->value() >= slider_->maximum())
            play_->setChecked(false);
        else
            slider_->setValue(slider_->value() + 1);
    });
    // Starts empty: controls disabled, slider at 0..0, no status text.
    set_results(nullptr, QString());
}

ResultsTab::~ResultsTab() = default;

bool ResultsTab::busy() const { return task_->busy(); }

void ResultsTab::show_folder(const QString& folder)
{
    const std::string path = folder.toStdString();
    status_->setText(QStringLiteral("Reading %1…").arg(folder));
    task_->start(
        [this, path, folder]() -> BackgroundTask::Completion {
            auto read = std::make_shared<const RunResults>(read_run_results(path));
            return [this, read, folder] { set_results(read, folder); };
        },
        [this, folder](const QString& message) {
            // When a read fails, earlier results stay shown, and the status names the folder they
            // came from.
            status_->setText(results_ ? QStringLiteral("%1\nStill shown: %2").arg(message, folder_) : message);
        });
}

void ResultsTab::show_run_folder(const QString& folder)
{
    if (!folder.isEmpty()) show_folder(folder);
}

void ResultsTab::show_difference(std::shared_ptr<const RunResults> difference, const QString& label)
{
    set_results(std::move(difference), label);
}

void ResultsTab::set_results(std::shared_ptr<const RunResults> results, const QString& folder)
{
    // Playback stops first, so the timer cannot step the slider across the new range.
    play_->setChecked(false);
    results_ = std::move(results);
    folder_ = folder;
    folder_label_->setText(folder);
    map_->set_results(results_);
    series_->set_results(results_);
    const bool shown = results_ != nullptr;
    for (QWidget* w : std::initializer_list<QWidget*>{quantity_, slider_, play_, fit_, save_}) w->setEnabled(shown);
    // Signals are blocked while the range and value change, so step_changed runs exactly once,
    // explicitly below, even when the value was already 0.
    slider_->blockSignals(true);
    // A run of N steps gives the range 0..N-1; no steps, or no results, give 0..0.
    slider_->setRange(0, shown && results_->steps > 0 ? static_cast<int>(results_->steps) - 1 : 0);
    slider_->setValue(0);
    slider_->blockSignals(false);
    step_changed(0);
    if (shown)
        status_->setText(QStringLiteral("%1 segments, %2 flow rows, %3 output steps%4")
                             .arg(results_->segments)
                             .arg(results_->pairs.size())
                             .arg(results_->steps)
                             .arg(results_->balance_from_file ? QString()
                                                              : QStringLiteral("; water balance worked out (no Water Balance.csv)")));
    else
        status_->clear();
}

void ResultsTab::step_changed(int step)
{
    const std::size_t s = static_cast<std::size_t>(std::max(0, step));
    map_->set_step(s);
    series_->set_step(s);
    // Steps count from 0: the fifth of twelve steps reads "step 4 of 11".
    time_->setText(results_ ? QStringLiteral("%1  (step %2 of %3)")
                                  .arg(QString::fromStdString(step_time_text(*results_, s)))
                                  .arg(s)
                                  .arg(results_->steps ? results_->steps - 1 : 0)
                            : QString());
}

void ResultsTab::select(std::size_t row)
{
    map_->set_selected(row);
    series_->set_segment(row);
}

void ResultsTab::open_results()
{
    const QString folder = dialogs_->existing_folder(this, QStringLiteral("Open Results"), folder_);
    if (!folder.isEmpty()) show_folder(folder);
}

QImage ResultsTab::picture(QSize map_size) const
{
    // The plot strip below the map is a third of the map's height but at least 200 px: a 1200×900
    // map gets a 300 px strip, a 900×450 map a 200 px strip.
    const QSize plots_size(map_size.width(), std::max(200, map_size.height() / 3));
    QImage image(map_size.width(), map_size.height() + plots_size.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, map_->render(map_size));
    // With no segment selected, the strip stays white.
    if (series_->segment()) painter.drawImage(0, map_size.height(), series_->render(plots_size));
    return image;
}

void ResultsTab::save_image()
{
    if (!results_) return;
    QString type;
    QString path = dialogs_->save_file_of_type(this, QStringLiteral("Save Image"), folder_,
                                               QStringLiteral("PNG image (*.png);;SVG picture (*.svg)"), type);
    if (path.isEmpty()) return;
    // A name typed without an extension takes the chosen type's.
    if (QFileInfo(path).suffix().isEmpty())
        path += type.contains(QStringLiteral("*.svg")) ? QStringLiteral(".svg") : QStringLiteral(".png");
    // The saved picture is at least 900×600 even when the map on screen is smaller: an 800×700 map
    // is saved as 900×700.
    const QSize size = map_->size().expandedTo(QSize(900, 600));
    bool written = false;
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        // Vector paths straight into the SVG, not a picture of them.
        QSvgGenerator svg;
        svg.setFileName(path);
        // Same strip height as picture() uses, but no strip at all when no segment is selected.
        const int plots = series_->segment() ? std::max(200, size.height() / 3) : 0;
        svg.setSize(QSize(size.width(), size.height() + plots));
        svg.setViewBox(QRect(0, 0, size.width(), size.height() + plots));
        svg.setTitle(QStringLiteral("Vantrel results"));
        QPainter painter;
        // If begin fails, nothing is drawn and the warning below is shown.
        written = painter.begin(&svg);
        if (written) {
            painter.setFont(font());
            map_->paint_at(painter, size);
            if (plots > 0) {
                // The plots are drawn below the map by moving the painter's origin down by the
                // map's height.
                painter.translate(0, size.height());
                series_->paint(painter, QSizeF(size.width(), plots));
            }
            written = painter.end();
        }
    } else {
        written = picture(size).save(path, "PNG");
    }
    // A failure in begin, in end or in the PNG save ends in this one warning.
    if (!written)
        dialogs_->message(this, MessageKind::Warning, QStringLiteral("Save Image"),
                          QStringLiteral("Could not write %1").arg(path));
}

}  // namespace vantrel
