/*
 * Runs a screenshot program around the main window. screenshot_main builds the sample project
 * under WORK_DIR and keeps the window's settings there. It opens the project and waits for the
 * window to go idle, then hands the window to shoot. wait_until_idle polls busy() while pumping
 * events; run_sample selects the outlet and clicks Run.
 */
#include "app/screenshot_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <cstdio>

#include "app/main_window.h"
#include "app/results_tab.h"
#include "sample/sample_project.h"
#include "support/error.h"

namespace vantrel {

bool wait_until_idle(const MainWindow& window)
{
    QElapsedTimer timer;
    timer.start();
    while (window.busy() || window.results_tab()->busy()) {
        // 120000 ms: two minutes, counted once from the start of this call.
        if (timer.elapsed() > 120000) return false;
        // Handles pending events for up to 50 ms each pass, so the window can carry its work on
        // while this loop polls.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Let the window repaint what the last step changed.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return true;
}

bool save_screenshot(const QPixmap& picture, const QDir& images, const QString& name)
{
    // With no format given, QPixmap::save picks it from the name's suffix.
    if (picture.save(images.filePath(name))) return true;
    std::fprintf(stderr, "Cannot write %s\n", qPrintable(images.filePath(name)));
    return false;
}

bool run_sample(MainWindow& window)
{
    // Selects each item whose text equals the outlet line exactly; if none matches, Run is still
    // clicked.
    for (QListWidgetItem* item : window.boundary_list->findItems(kSampleOutletLine, Qt::MatchExactly))
        item->setSelected(true);
    window.run_button->click();
    // Only tells whether the run ended within the time limit, not whether it succeeded.
    return wait_until_idle(window);
}

int screenshot_main(int argc, char* argv[], const char* program, QSize size,
                    const std::function<int(MainWindow&, const QDir& images)>& shoot)
{
    // QApplication takes argc by reference and removes its own options, such as -style, so the
    // check below counts only what is left.
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WORK_DIR IMAGES_DIR\n", program);
        return 2;
    }
    const QDir images(QString::fromLocal8Bit(argv[2]));
    SampleProject sample;
    try {
        // An Error ends the program with status 1 and its message, as a main would.
        sample = make_sample_project(argv[1]);
    } catch (const Error& e) {  // the program's own end, as a main's
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The window's remembered folders and projects stay in the work folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLocal8Bit(argv[1]));
    MainWindow window;
    if (!size.isEmpty()) window.resize(size);
    window.show();
    window.open_project(QString::fromStdString(sample.project_file));
    // Fails also when the wait ended but no plan was loaded.
    if (!wait_until_idle(window) || !window.inputs.plan) {
        std::fprintf(stderr, "The sample project did not open\n");
        return 1;
    }
    return shoot(window, images);
}

}  // namespace vantrel
