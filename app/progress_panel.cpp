#include "app/progress_panel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

namespace vantrel {

namespace {

// The bar's own range; counts of any size are scaled into it.
constexpr int kBarSteps = 1000;

}  // namespace

ProgressPanel::ProgressPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->setSpacing(10);
    stage_label = new QLabel(this);
    stage_label->setObjectName(QStringLiteral("progressStage"));
    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setMinimumWidth(300);
    cancel_button = new QPushButton(QCoreApplication::translate("MainWindow", "Cancel"), this);
    cancel_button->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(stage_label, 1);
    layout->addWidget(bar, 2);
    layout->addWidget(cancel_button);
    connect(cancel_button, &QPushButton::clicked, this, [this] {
        if (!active_ || cancelling_) return;
        show_cancelling();
        emit cancelRequested();
    });
    hide();
}

void ProgressPanel::start()
{
    active_ = true;
    cancelling_ = false;
    stage_label->clear();
    bar->setRange(0, 0);
    bar->setValue(0);
    cancel_button->setEnabled(true);
    show();
}

void ProgressPanel::show_progress(const QString& stage, qulonglong done, qulonglong total)
{
    if (!active_) return;
    if (!cancelling_) stage_label->setText(stage);
    if (total == 0) {
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, kBarSteps);
    const double fraction = done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    bar->setValue(static_cast<int>(fraction * kBarSteps));
}

void ProgressPanel::show_cancelling()
{
    if (!active_) return;
    cancelling_ = true;
    cancel_button->setEnabled(false);
    stage_label->setText(QCoreApplication::translate("MainWindow", "Cancelling..."));
}

void ProgressPanel::finish()
{
    active_ = false;
    cancelling_ = false;
    hide();
    stage_label->clear();
    bar->setRange(0, kBarSteps);
    bar->setValue(0);
    cancel_button->setEnabled(true);
}

void WindowProgressSink::report(const Progress& progress)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_ = progress;
        if (pending_) return;
        pending_ = true;
    }
    // Runs on this object's thread, after what was posted before it.
    QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

void WindowProgressSink::deliver()
{
    Progress progress;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        progress = latest_;
        pending_ = false;
    }
    emit progressed(QString::fromStdString(progress.stage), progress.done, progress.total);
}

}  // namespace vantrel
