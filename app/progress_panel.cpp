/*
 * Turns a job's stage reports into the status bar's label, bar and overall text. overall_share
 * maps a stage and its fraction onto the whole weighted plan, and time_left_text extrapolates from
 * that share. The panel ignores reports until start and is reset by finish. WindowProgressSink
 * keeps only the latest report under a mutex and posts at most one queued delivery at a time.
 */
#include "app/progress_panel.h"

#include <algorithm>
#include <cmath>

#include "adjust/flow_adjustment.h"
#include "convert/run_stage.h"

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

// Seconds a job runs before its time left is guessed.
constexpr double kGuessAfterSeconds = 3.0;

}  // namespace

std::vector<WeightedStage> run_stage_plan()
{
    // Shares measured on the sample and real plans: reading the plan's
    // series dominates, the adjustment follows.
    return {{std::string(kReadingStage), 0.45},       {std::string(kAligningStage), 0.05},
            {std::string(kInitialVolumeStage), 0.05}, {std::string(kVelocityStage), 0.10},
            {std::string(kFlowStage), 0.10},          {std::string(kVolumeStage), 0.05},
            {std::string(adjust::kAdjustingStage), 0.12}, {std::string(kWritingStage), 0.08}};
}

std::optional<double> overall_share(const std::vector<WeightedStage>& plan, const std::string& stage,
                                    double stage_fraction)
{
    double before = 0.0, total = 0.0;
    for (const WeightedStage& s : plan) total += s.share;
    for (const WeightedStage& s : plan) {
        // With the run plan (total 1.0), half way through the velocity stage gives
        // (0.45+0.05+0.05+0.10*0.5)/1.0 = 0.60. Dividing by the total keeps the result in 0..1
        // even when the weights don't sum to 1.
        if (s.name == stage) return total > 0 ? (before + s.share * std::clamp(stage_fraction, 0.0, 1.0)) / total : 0.0;
        before += s.share;
    }
    return std::nullopt;
}

QString time_left_text(double seconds_gone, double share)
{
    if (!(share > 0.0) || share >= 1.0) return QString();
    // Assumes the rest goes at the same pace: 30 s gone at 0.25 done leaves 30*0.75/0.25 = 90 s.
    const double left = seconds_gone * (1.0 - share) / share;
    // Seconds round up to a multiple of 5 and never show below 1: 42 s becomes "about 45 s left".
    if (left < 60) return QStringLiteral("about %1 s left").arg(std::max(1, int(std::ceil(left / 5.0) * 5)));
    if (left < 3600) return QStringLiteral("about %1 min left").arg(int(std::ceil(left / 60.0)));
    // Hours are truncated and the minutes are the truncated remainder: 5400 s gives "about 1 h 30
    // min left".
    return QStringLiteral("about %1 h %2 min left").arg(int(left / 3600)).arg(int(std::fmod(left, 3600) / 60));
}

ProgressPanel::ProgressPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->setSpacing(10);
    stage_label = new QLabel(this);
    stage_label->setObjectName(QStringLiteral("progressStage"));
    overall_label = new QLabel(this);
    overall_label->setObjectName(QStringLiteral("progressOverall"));
    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setMinimumWidth(300);
    cancel_button = new QPushButton(QCoreApplication::translate("MainWindow", "Cancel"), this);
    cancel_button->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(stage_label, 1);
    layout->addWidget(overall_label);
    layout->addWidget(bar, 2);
    layout->addWidget(cancel_button);
    connect(cancel_button, &QPushButton::clicked, this, [this] {
        // Ignored when no job is shown or Cancel was already pressed, so the signal goes out at
        // most once per job.
        if (!active_ || cancelling_) return;
        show_cancelling();
        emit cancelRequested();
    });
    hide();
}

void ProgressPanel::start(std::vector<WeightedStage> plan)
{
    active_ = true;
    cancelling_ = false;
    plan_ = std::move(plan);
    stage_index_ = -1;
    clock_.start();
    stage_label->clear();
    overall_label->clear();
    bar->setRange(0, 0);
    bar->setValue(0);
    cancel_button->setEnabled(true);
    show();
}

void ProgressPanel::show_progress(const QString& stage, qulonglong done, qulonglong total)
{
    if (!active_) return;
    // No break, so the last plan entry with this name wins; a stage not in the plan keeps index -1
    // and leaves stage_index_ unchanged.
    int index = -1;
    for (std::size_t i = 0; i < plan_.size(); ++i)
        if (QString::fromStdString(plan_[i].name) == stage) index = static_cast<int>(i);
    // A late report of a stage already passed (the reading's last count
    // after the alignment began) is not shown.
    if (index >= 0 && index < stage_index_) return;
    if (index >= 0) stage_index_ = index;
    if (!cancelling_) stage_label->setText(stage);
    // Clamped to 0..1, so a done count past the total shows as complete; a total of 0 counts as 0.
    const double fraction =
        total == 0 ? 0.0 : done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    if (const auto share = overall_share(plan_, stage.toStdString(), fraction)) {
        // The small epsilon keeps a share such as 0.29, whose product lands just below 29, from
        // showing as 28.
        QString text = QStringLiteral("%1 % of the run").arg(int(std::floor(*share * 100 + 1e-9)));
        const double gone = clock_.elapsed() / 1000.0;
        // The time left is added only after kGuessAfterSeconds and once at least 1 % is done;
        // before that, only the share is shown.
        if (gone >= kGuessAfterSeconds && *share >= 0.01) text += QStringLiteral(", ") + time_left_text(gone, *share);
        overall_label->setText(text);
    }
    if (total == 0) {
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, kBarSteps);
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
    overall_label->clear();
    plan_.clear();
    stage_index_ = -1;
    bar->setRange(0, kBarSteps);
    bar->setValue(0);
    cancel_button->setEnabled(true);
}

void WindowProgressSink::report(const Progress& progress)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_ = progress;
        // A delivery is already queued and will read this newer report, so no second post is made.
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
        // Cleared under the lock, so a report arriving after this point posts a fresh delivery.
        pending_ = false;
    }
    emit progressed(QString::fromStdString(progress.stage), progress.done, progress.total);
}

}  // namespace vantrel
