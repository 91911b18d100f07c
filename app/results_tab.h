#pragma once
// The "Results" tab: a finished run's segments on a map coloured by a chosen
// quantity at a chosen output step, the series of the segment clicked below
// it. A thin layer over results/ (the reader) and drawing/ (the pictures the
// run report draws too); the folder is read on a worker thread.
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

#include "drawing/quantities.h"
#include "drawing/results_map.h"
#include "results/run_results.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

namespace vantrel {

class BackgroundTask;
class Dialogs;

// The map with its legend; drag pans, the wheel zooms about the pointer, a
// click selects the segment under it.
class ResultsMapWidget : public QWidget {
    Q_OBJECT
public:
    explicit ResultsMapWidget(QWidget* parent = nullptr);
    void set_results(std::shared_ptr<const RunResults> results);
    void set_quantity(Quantity quantity);
    void set_step(std::size_t step);
    void set_selected(std::optional<std::size_t> row);
    void fit();

    // The widget point where segment `row` is labelled.
    QPointF point_of(std::size_t row) const;
    std::optional<std::size_t> segment_at(QPointF widget_point) const;
    // The map and legend at size, as shown (drawn again, not grabbed).
    QImage render(QSize size) const;
    void paint_at(QPainter& painter, QSizeF size) const;
    // What the hover shows for a segment.
    QString describe(std::size_t row) const;
    const ColourScale& scale() const { return scale_; }
    // Why the quantity shown cannot be shown for this folder; empty when it can.
    const QString& missing() const { return missing_; }
    QRectF map_area(QSizeF size) const;

signals:
    void segmentClicked(std::size_t row);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void paint(QPainter& painter, QSizeF size) const;
    void restyle();

    std::shared_ptr<const RunResults> results_;
    std::unique_ptr<SegmentMap> map_;
    MapView view_;
    bool fitted_ = false;
    Quantity quantity_ = Quantity::Depth;
    std::size_t step_ = 0;
    ColourScale scale_;
    MapStyle style_;
    QString missing_;  // why the folder cannot show the quantity
    double largest_flow_ = 0.0;
    QPoint press_;
    QPointF press_centre_;
    bool dragging_ = false;
};

// The selected segment's volume, depth, velocity and flows over the run.
class SeriesWidget : public QWidget {
    Q_OBJECT
public:
    explicit SeriesWidget(QWidget* parent = nullptr);
    void set_results(std::shared_ptr<const RunResults> results);
    void set_segment(std::optional<std::size_t> row);
    void set_step(std::size_t step);
    std::optional<std::size_t> segment() const { return row_; }
    QImage render(QSize size) const;
    void paint(QPainter& painter, QSizeF size) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<const RunResults> results_;
    std::optional<std::size_t> row_;
    SegmentSeries series_;
    std::size_t step_ = 0;
};

class ResultsTab : public QWidget {
    Q_OBJECT
public:
    explicit ResultsTab(std::shared_ptr<Dialogs> dialogs, QWidget* parent = nullptr);
    ~ResultsTab() override;

    // Reads folder on the worker and shows it. A folder that holds no
    // finished run leaves what is shown and says why under the buttons.
    void show_folder(const QString& folder);
    // After a run, failed or not: the folder's finished products, if any.
    void show_run_folder(const QString& folder);
    // Two runs' difference (results/run_compare.h), named by label.
    void show_difference(std::shared_ptr<const RunResults> difference, const QString& label);
    bool busy() const;

    const RunResults* results() const { return results_.get(); }
    ResultsMapWidget* map() const { return map_; }
    SeriesWidget* series() const { return series_; }
    QSlider* slider() const { return slider_; }
    QComboBox* quantity_box() const { return quantity_; }
    QLabel* status() const { return status_; }
    QToolButton* play_button() const { return play_; }

    void open_results();  // "Open Results…"
    void save_image();    // "Save Image…"
    // The map over the plots, as "Save Image…" writes them.
    QImage picture(QSize map_size) const;

private:
    void set_results(std::shared_ptr<const RunResults> results, const QString& folder);
    void step_changed(int step);
    void select(std::size_t row);

    std::shared_ptr<Dialogs> dialogs_;
    BackgroundTask* task_;
    std::shared_ptr<const RunResults> results_;
    QString folder_;
    QPushButton* open_;
    QLabel* folder_label_;
    QComboBox* quantity_;
    QSlider* slider_;
    QLabel* time_;
    QToolButton* play_;
    QPushButton* fit_;
    QPushButton* save_;
    QLabel* status_;
    ResultsMapWidget* map_;
    SeriesWidget* series_;
    QTimer* timer_;
};

}  // namespace vantrel
