// File > Make WASP Grid from Plan...: the grid maker over the open plan, on
// the worker thread like a run, and the grid it wrote offered as the WASP grid.
#include <QAction>
#include <QFileInfo>
#include <QTextEdit>

#include "app/background_task.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/place_memory.h"
#include "convert/cell_polygons.h"
#include "geometry/shapefile.h"
#include "grid/grid_maker.h"
#include "hecras/plan_datasets.h"
#include "support/console.h"
#include "support/error.h"
#include "support/progress.h"

namespace vantrel {

// Builds a WASP grid from the open plan and offers it as the WASP grid. It returns at once while a
// background task is busy, and warns when no plan is chosen. The real cell count feeds the grid
// dialog only, so a read error just leaves it at 0. When the plan has no projection, the user may
// pick a .prj file; an empty pick leaves the CRS unset. The worker reads the CRS, writes the grid
// and reads the file back. Its returned closure runs afterwards and installs the grid only if the
// user answers yes. Failures report the chosen path, unless a cancel was requested.
void MainWindow::make_wasp_grid_from_plan()
{
    if (background_->busy()) return;
    if (!inputs.plan) {
        dialogs_->message(this, MessageKind::Warning, QStringLiteral("Error"),
                          QStringLiteral("Choose the HEC-RAS plan results file first: the grid is made from its cells."));
        return;
    }
    const PlanResults plan = *inputs.plan;
    GridRequest request;
    request.plan = plan.path;
    request.area = plan.area;
    std::size_t cells = 0;
    try {
        if (const auto real = read_real_cell_count(plan); real && *real > 0) cells = static_cast<std::size_t>(*real);
    } catch (const Error&) {
        // The dialog only shows the count.
    }
    if (!dialogs_->ask_grid(this, QString::fromStdString(plan.area), cells, request)) return;
    const QString chosen = QString::fromStdString(request.output);
    PlaceMemory::remember(PlaceKind::WaspGrid, chosen);
    // A plan without a projection (HEC-RAS 5.0) leaves the CRS to the modeller.
    std::optional<std::string> prj;
    if (!read_projection(plan)) {
        const QString picked = dialogs_->open_file(this, QStringLiteral("Coordinate Reference System of the Grid (.prj)"),
                                                   QFileInfo(chosen).absolutePath(),
                                                   QStringLiteral("Projection (*.prj)"));
        if (!picked.isEmpty()) prj = picked.toStdString();
    }
    start_cancellable(
        QStringLiteral("grid"),
        [this, request, prj]() -> BackgroundTask::Completion {
            GridRequest r = request;
            if (prj) r.crs = read_crs_file(*prj);
            const GridOutcome outcome = make_grid_file(r);
            auto read = std::make_shared<const GeometryTable>(read_shapefile(r.output));
            return [this, r, outcome, read] {
                const QString file = QString::fromStdString(r.output);
                QString text = QStringLiteral("%1 interior segments and %2 boundary strips written to %3. ")
                                   .arg(outcome.interior)
                                   .arg(outcome.strips)
                                   .arg(file);
                text += outcome.usable ? QStringLiteral("The grid check finds it usable with these cells.")
                                       : QStringLiteral("The grid check finds it not usable: see the log.");
                text += QStringLiteral("\n\nUse it as the WASP grid?");
                if (!dialogs_->question(this, QStringLiteral("Use the New Grid"), text)) return;
                wasp_grid_path_box->setPlainText(file);
                inputs.wasp_grid_path = r.output;
                inputs.wasp_grid = read;
            };
        },
        [this, chosen](const QString& message) {
            if (cancel_requested()) {
                console_print("Grid cancelled");
                return;
            }
            dialogs_->message(this, MessageKind::Critical, QStringLiteral("Error"),
                              QStringLiteral("The WASP grid %1 was not made: %2").arg(chosen, message));
        });
}

}  // namespace vantrel
