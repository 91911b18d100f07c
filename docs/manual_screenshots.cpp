// Screenshots of the real window for the users' manual:
//   xvfb-run -s "-screen 0 1600x1200x24" vantrel_manual_screenshots WORK_DIR IMAGES_DIR
// Writes the sample project into WORK_DIR, opens its project file in the
// window as File > Open does, and saves what the window shows: after the open
// ("main-window.png"), File > Make WASP Grid from Plan...'s dialog over it
// ("grid-dialog.png"), after a run with the outlet marked ("after-run.png")
// and the flow review window after the filter ("flow-review.png").
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDir>
#include <QSettings>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPixmap>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/flow_review_window.h"
#include "app/main_window.h"
#include "sample/sample_project.h"
#include "support/error.h"

namespace {

bool wait_idle(const vantrel::MainWindow& window)
{
    QElapsedTimer timer;
    timer.start();
    while (window.busy()) {
        if (timer.elapsed() > 120000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Let the window repaint what the last step changed.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return true;
}

bool save(vantrel::MainWindow& window, const QDir& images, const QString& name)
{
    const QString path = images.filePath(name);
    if (window.grab().save(path)) return true;
    std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("FUsion"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantrel_manual_screenshots WORK_DIR IMAGES_DIR\n");
        return 2;
    }
    const QDir images(QString::fromLocal8Bit(argv[2]));
    vantrel::SampleProject sample;
    try {
        sample = vantrel::make_sample_project(argv[1]);
    } catch (const vantrel::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // The window's remembered folders and projects stay in the work folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLocal8Bit(argv[1]));
    vantrel::MainWindow window;
    window.show();
    window.open_project(QString::fromStdString(sample.project_file));
    if (!wait_idle(window) || !window.inputs.plan) {
        std::fprintf(stderr, "The sample project did not open\n");
        return 1;
    }
    if (!save(window, images, QStringLiteral("main-window.png"))) return 1;

    // The dialog as it opens from the menu, over the window; closed unused.
    bool dialog_saved = false;
    QTimer::singleShot(500, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog_saved = dialog->grab().save(images.filePath(QStringLiteral("grid-dialog.png")));
            dialog->close();
        }
    });
    window.make_wasp_grid_action->trigger();
    if (!dialog_saved) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(images.filePath(QStringLiteral("grid-dialog.png"))));
        return 1;
    }

    for (QListWidgetItem* item : window.boundary_list->findItems(vantrel::kSampleOutletLine, Qt::MatchExactly))
        item->setSelected(true);
    window.run_button->click();
    if (!wait_idle(window)) return 1;
    if (!save(window, images, QStringLiteral("after-run.png"))) return 1;

    window.filter_checkbox->setChecked(true);
    window.filter_flows();
    if (!wait_idle(window)) return 1;
    window.open_review_window();
    vantrel::FlowReviewWindow* review = window.review_window();
    if (!review) return 1;
    review->face_selector->setCurrentIndex(1);  // face 0 of the sample carries no flow
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QString path = images.filePath(QStringLiteral("flow-review.png"));
    if (review->grab().save(path)) return 0;
    std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
    return 1;
}
