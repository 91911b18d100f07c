// Screenshots of the real window for the users' manual:
//   xvfb-run -s "-screen 0 1600x1200x24" vantrel_manual_screenshots WORK_DIR IMAGES_DIR
// Writes the sample project into WORK_DIR, opens its project file in the
// window as File > Open does, and saves what the window shows: after the open
// ("main-window.png"), File > Make WASP Grid from Plan...'s dialog over it
// ("grid-dialog.png"), after a run with the outlet marked ("after-run.png")
// and the flow review window after the filter ("flow-review.png").
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/flow_review_window.h"
#include "app/main_window.h"
#include "app/screenshot_main.h"

int main(int argc, char* argv[])
{
    using namespace vantrel;
    return screenshot_main(argc, argv, "vantrel_manual_screenshots", QSize(),
                           [](MainWindow& window, const QDir& images) {
        if (!save_screenshot(window.grab(), images, QStringLiteral("main-window.png"))) return 1;

        // The dialog as it opens from the menu, over the window; closed unused.
        bool dialog_saved = false;
        QTimer::singleShot(500, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                dialog_saved = save_screenshot(dialog->grab(), images, QStringLiteral("grid-dialog.png"));
                dialog->close();
            }
        });
        window.make_wasp_grid_action->trigger();
        if (!dialog_saved) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(images.filePath(QStringLiteral("grid-dialog.png"))));
            return 1;
        }

        if (!run_sample(window)) return 1;
        if (!save_screenshot(window.grab(), images, QStringLiteral("after-run.png"))) return 1;

        window.filter_checkbox->setChecked(true);
        window.filter_flows();
        if (!wait_until_idle(window)) return 1;
        window.open_review_window();
        FlowReviewWindow* review = window.review_window();
        if (!review) return 1;
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return save_screenshot(review->grab(), images, QStringLiteral("flow-review.png")) ? 0 : 1;
    });
}
