#pragma once
// The flow review window: a face selector above a chart of one face's raw
// and filtered flow series, titled with their plan and cutoff, and File >
// Save Figure. It keeps the series it was given, so a later filter does not
// change what it shows.
#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QtCharts/QChartView>
#include <memory>
#include <vector>

#include "filter/face_flow_filter.h"
#include "settings/run_snapshot.h"

class QComboBox;
class QAction;

namespace vantrel {

class Dialogs;

// The chart's title: the plan file and the cutoff the series were filtered
// from; empty when that is not known.
QString review_title(const FlowReviewData& data);

// A face as typed: its number, "<area>: <number>" when the plan has several areas.
QString face_key(const FlowReviewData& data, std::size_t face);
// A face as listed: its key, the two cells it joins and its middle, where known.
QString face_label(const FlowReviewData& data, std::size_t face);

// The chart's headline for one face: "Face <n>", above review_title when
// that is known (rich text, so a saved figure names both).
QString face_title(const QString& face, const FlowReviewData& data);

// What the axes show: date-times from the plan's start at its interval, and
// the flow's unit; without a start or interval, the sample number.
struct ReviewAxes {
    std::optional<QDateTime> start;   // UTC wall-clock of the plan's first step
    double interval_seconds = 0.0;
    QString flow_unit;                // "m³/s"; empty: unknown
};

// The axes for series filtered from the snapshot's plan.
ReviewAxes review_axes(const RunSnapshot& snapshot);

// The figure: one chart filling the widget, 5 x 4 inches at 100 dots per
// inch when created, following the widget's size afterwards.
class FlowPlotCanvas : public QtCharts::QChartView {
    Q_OBJECT
public:
    static constexpr int kDotsPerInch = 100;
    static constexpr int kSaveDotsPerInch = 300;

    explicit FlowPlotCanvas(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {5 * kDotsPerInch, 4 * kDotsPerInch}; }

    // Replaces both lines: raw as "Unfiltered Data", filtered as "Filtered
    // Data", against the date-time of each step (the sample number when
    // axes has no start); axes "Time" and "Flow (<unit>)" fit the data.
    void plot_time_series(const std::vector<double>& time_series, const std::vector<double>& unfiltered_time_series,
                          const ReviewAxes& axes = {});

    // The whole figure at its current size in inches, at 300 dots per inch.
    QImage render_figure();
};

class FlowReviewWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit FlowReviewWindow(std::shared_ptr<Dialogs> dialogs, QWidget* parent = nullptr);
    // Its face box's line edit outlives the window's own part while the
    // window is destroyed; its signals must no longer reach the window.
    ~FlowReviewWindow() override;

    // Keeps the series, titles the chart with where they came from and lists
    // every face of the plan, drawing at once the one whose largest |flow|
    // is largest; series without the plan's faces list their own faces and
    // draw the first.
    void set_flow_data(std::shared_ptr<const FlowReviewData> data, ReviewAxes axes = {});
    // Draws the selector's current face when both series have it.
    void plot_selected_flow(int index);
    // Asks for a file name and writes the figure; tells the user when
    // nothing could be written.
    void save_figure();

    QComboBox* face_selector = nullptr;       // "comboBox"
    FlowPlotCanvas* plot_canvas = nullptr;    // "plot_canvas"
    QAction* save_figure_action = nullptr;    // File > Save Figure

private:
    std::shared_ptr<Dialogs> dialogs_;
    // Typing a face number picks that face once the text is one exactly.
    void face_typed(const QString& text);

    std::shared_ptr<const FlowReviewData> data_;
    ReviewAxes axes_;
    std::vector<std::string> faces_;  // each entry's face, as its series name it
    bool every_face_ = false;         // every face of the plan listed, its series read where needed
    QHash<QString, int> face_index_;  // a face as typed -> its entry
};

}  // namespace vantrel
