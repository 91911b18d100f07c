#pragma once
// Runs one job at a time on a worker thread, so the window keeps repainting
// and stays movable while a plan is read or a run works. The job's completion
// (or its failure handler) runs afterwards on the thread that owns this object.
#include <QObject>
#include <QString>
#include <functional>

class QThread;

namespace vantrel {

class BackgroundTask : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void()>;
    // Runs on the worker; returns what to do with its result on the owner's
    // thread. Throwing reports the failure instead.
    using Job = std::function<Completion()>;
    using Failure = std::function<void(const QString& message)>;

    explicit BackgroundTask(QObject* parent = nullptr);
    // Waits for a job under way: it may still use what its owner outlives.
    ~BackgroundTask() override;

    // False, and nothing started, while a job is under way.
    bool start(Job job, Failure on_failure);
    bool busy() const { return thread_ != nullptr; }
    // Blocks until the job under way (if any) has left the worker thread.
    void wait();

signals:
    // true when a job starts; false once its completion or failure handler
    // has run, however it ended.
    void busyChanged(bool busy);

private:
    void finish();

    QThread* thread_ = nullptr;
    Completion completion_;
    Failure on_failure_;
    QString failure_;
    bool failed_ = false;
};

}  // namespace vantrel
