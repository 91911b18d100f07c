#pragma once
// The progress of a run or filter under way: its stage, a bar and a Cancel
// button, shown in the window's status bar while the job works. The job
// reports on its worker thread through WindowProgressSink, which hands the
// report to the GUI thread as a queued call, so no widget is touched off it.
#include <QString>
#include <QWidget>
#include <mutex>

#include "support/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vantrel {

class ProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent = nullptr);

    // Shown, busy, with Cancel enabled.
    void start();
    // The stage's text and, with a total, how far it is; a total of 0 shows
    // a busy bar. Ignored unless started.
    void show_progress(const QString& stage, qulonglong done, qulonglong total);
    // Says the job is stopping, as after Cancel, without asking it to.
    void show_cancelling();
    // Hidden and reset for the next job.
    void finish();
    bool active() const { return active_; }

    QLabel* stage_label;
    QProgressBar* bar;
    QPushButton* cancel_button;

signals:
    // Cancel was pressed; the panel says it is stopping until finish().
    void cancelRequested();

private:
    bool active_ = false;
    bool cancelling_ = false;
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
