#include "app/background_task.h"

#include <QThread>
#include <exception>

namespace vantrel {

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask()
{
    wait();
    delete thread_;
}

void BackgroundTask::wait()
{
    if (thread_) thread_->wait();
}

bool BackgroundTask::start(Job job, Failure on_failure)
{
    if (thread_) return false;
    completion_ = nullptr;
    on_failure_ = std::move(on_failure);
    failure_.clear();
    failed_ = false;
    // The worker writes only these members; the owner reads them after the
    // thread has finished.
    thread_ = QThread::create([this, job = std::move(job)] {
        try {
            completion_ = job();
        } catch (const std::exception& e) {
            failure_ = QString::fromUtf8(e.what());
            failed_ = true;
        } catch (...) {
            failure_ = QStringLiteral("unknown failure");
            failed_ = true;
        }
    });
    // Queued behind every signal the job emitted, so its console lines come first.
    connect(thread_, &QThread::finished, this, &BackgroundTask::finish, Qt::QueuedConnection);
    emit busyChanged(true);
    thread_->start();
    return true;
}

void BackgroundTask::finish()
{
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    Completion completion = std::move(completion_);
    Failure on_failure = std::move(on_failure_);
    completion_ = nullptr;
    on_failure_ = nullptr;
    // The buttons come back however the handlers end.
    struct Idle {
        BackgroundTask* task;
        ~Idle() { emit task->busyChanged(false); }
    } idle{this};
    try {
        if (failed_) {
            if (on_failure) on_failure(failure_);
        } else if (completion) {
            completion();
        }
    } catch (const std::exception& e) {
        if (on_failure) on_failure(QString::fromUtf8(e.what()));
    }
}

}  // namespace vantrel
