// Screenshots of the "Results" tab for the users' manual:
//   xvfb-run -s "-screen 0 1600x1200x24" vantrel_results_screenshots WORK_DIR IMAGES_DIR
// Converts the sample project in the window, as a person would, and saves
// the tab with a segment clicked ("results-tab.png") and its map alone, zoomed
// in, showing residuals ("results-map.png").
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

#include "app/main_window.h"
#include "app/results_tab.h"
#include "sample/sample_project.h"
#include "support/error.h"

namespace {

bool wait_idle(const vantrel::MainWindow& window)
{
    QElapsedTimer timer;
    timer.start();
    while (window.busy() || window.results_tab()->busy()) {
        if (timer.elapsed() > 120000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return true;
}

bool save(const QPixmap& picture, const QDir& images, const QString& name)
{
    if (picture.save(images.filePath(name))) return true;
    std::fprintf(stderr, "Cannot write %s\n", qPrintable(images.filePath(name)));
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantrel_results_screenshots WORK_DIR IMAGES_DIR\n");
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
    vantrel::MainWindow window;
    window.resize(1200, 900);
    window.show();
    window.open_project(QString::fromStdString(sample.project_file));
    if (!wait_idle(window) || !window.inputs.plan) return 1;
    for (QListWidgetItem* item : window.boundary_list->findItems(vantrel::kSampleOutletLine, Qt::MatchExactly))
        item->setSelected(true);
    window.run_button->click();
    if (!wait_idle(window)) return 1;
    vantrel::ResultsTab* tab = window.results_tab();
    if (!tab->results()) {
        std::fprintf(stderr, "The Results tab shows no run\n");
        return 1;
    }
    window.tabs->setCurrentWidget(tab);
    tab->slider()->setValue(12);
    wait_idle(window);
    QTest::mouseClick(tab->map(), Qt::LeftButton, {}, tab->map()->point_of(4).toPoint());
    wait_idle(window);
    if (!save(window.grab(), images, QStringLiteral("results-tab.png"))) return 1;

    tab->quantity_box()->setCurrentIndex(4);  // the residual
    wait_idle(window);
    return save(tab->map()->grab(), images, QStringLiteral("results-map.png")) ? 0 : 1;
}
