// Screenshots of the "Results" tab for the users' manual:
//   xvfb-run -s "-screen 0 1600x1200x24" vantrel_results_screenshots WORK_DIR IMAGES_DIR
// Converts the sample project in the window, as a person would, and saves
// the tab with a segment clicked ("results-tab.png") and its map alone
// showing the residuals ("results-map.png"), the residuals before the
// adjustment ("results-before.png") and the flows it changed
// ("results-changes.png").
#include <QComboBox>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

#include "app/main_window.h"
#include "app/results_tab.h"
#include "app/screenshot_main.h"

int main(int argc, char* argv[])
{
    using namespace vantrel;
    return screenshot_main(argc, argv, "vantrel_results_screenshots", QSize(1200, 900),
                           [](MainWindow& window, const QDir& images) {
        if (!run_sample(window)) return 1;
        ResultsTab* tab = window.results_tab();
        if (!tab->results()) {
            std::fprintf(stderr, "The Results tab shows no run\n");
            return 1;
        }
        window.tabs->setCurrentWidget(tab);
        tab->slider()->setValue(12);
        wait_until_idle(window);
        QTest::mouseClick(tab->map(), Qt::LeftButton, {}, tab->map()->point_of(4).toPoint());
        wait_until_idle(window);
        if (!save_screenshot(window.grab(), images, QStringLiteral("results-tab.png"))) return 1;

        tab->quantity_box()->setCurrentIndex(static_cast<int>(Quantity::Residual));
        wait_until_idle(window);
        if (!save_screenshot(tab->map()->grab(), images, QStringLiteral("results-map.png"))) return 1;
        tab->quantity_box()->setCurrentIndex(static_cast<int>(Quantity::ResidualBefore));
        wait_until_idle(window);
        if (!save_screenshot(tab->map()->grab(), images, QStringLiteral("results-before.png"))) return 1;
        tab->quantity_box()->setCurrentIndex(static_cast<int>(Quantity::FlowChange));
        wait_until_idle(window);
        return save_screenshot(tab->map()->grab(), images, QStringLiteral("results-changes.png")) ? 0 : 1;
    });
}
