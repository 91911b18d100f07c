#pragma once
// The progress of a run or filter under way: its stage, a bar and a Cancel
// button, shown in the window's status bar while the job works. The job
// reports on its worker thread through WindowProgressSink, which hands the
// report to the GUI thread as a queued call, so no widget is touched off it.
#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vantrel {

// A stage of a job and its usual share of the job's time.
struct WeightedStage {
    std::string name;
    double share = 0.0;
};
// A conversion run's stages in order, named by their constants, weighted
// by their usual share of a run's time.
std::vector<WeightedStage> run_stage_plan();

// How far a job of these stages is: the shares of the stages before,
// and of this one the part done; nothing for a stage not in the plan.
std::optional<double> overall_share(const std::vector<WeightedStage>& plan, const std::string& stage,
                                    double stage_fraction);
// "about 2 min left", from the time gone and the share done.
QString time_left_text(double seconds_gone, double share);

class ProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent = nullptr);

    // Shown, busy, with Cancel enabled; with a plan of stages it also shows
    // the job's overall share and, after a few seconds, the time left.
    void start(std::vector<WeightedStage> plan = {});
    // The stage's text and, with a total, how far it is; a total of 0 shows
    // a busy bar. Ignored unless started. A stage of the plan earlier than
    // one shown already changes nothing: the label never goes back.
    void show_progress(const QString& stage, qulonglong done, qulonglong total);
    // Says the job is stopping, as after Cancel, without asking it to.
    void show_cancelling();
    // Hidden and reset for the next job.
    void finish();
    bool active() const { return active_; }

    QLabel* stage_label;
    QLabel* overall_label;  // "37 % of the run, about 2 min left"
    QProgressBar* bar;
    QPushButton* cancel_button;

signals:
    // Cancel was pressed; the panel says it is stopping until finish().
    void cancelRequested();

private:
    bool active_ = false;
    bool cancelling_ = false;
    std::vector<WeightedStage> plan_;
    int stage_index_ = -1;  // the latest stage of the plan shown
    QElapsedTimer clock_;
};

// Any thread may report; the owner's thread gets `progressed`. Only the
// latest report waits to be delivered, so a job that reports often cannot
// flood the event queue.
class WindowProgressSink : public QObject, public ProgressSink {
    Q_OBJECT
public:
    using QObject::QObject;
    void report(const Progress& progress) override;

signals:
    void progressed(const QString& stage, qulonglong done, qulonglong total);

private:
    void deliver();

    std::mutex mutex_;
    Progress latest_;
    bool pending_ = false;
};

}  // namespace vantrel
