// What helps a user find their way in the window: tooltips, RUN enabled only
// when it can start, marker lines around a run in the log pane, the
// remembered projects (Save As, Open Recent, dropping a project file), the
// keyboard shortcuts and Help > About.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "app/dialogs.h"
#include "app/guidance.h"
#include "app/main_window.h"
#include "app/place_memory.h"

namespace vantrel {

namespace {

// The project file a drop carries: one local file; empty otherwise.
QString dropped_project(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return QString();
    const QFileInfo file(url.toLocalFile());
    return file.isFile() ? file.absoluteFilePath() : QString();
}

void tip(std::initializer_list<QWidget*> widgets, const QString& text)
{
    for (QWidget* widget : widgets) widget->setToolTip(text);
}

}  // namespace

void MainWindow::setup_guidance()
{
    // Never larger than the screen: the form scrolls instead.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(fitted_window_size(size(), screen->availableGeometry().size()));

    actionOpen->setShortcut(QKeySequence::Open);
    actionSave->setShortcut(QKeySequence::Save);
    actionExit->setShortcut(QKeySequence::Quit);
    RUN->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));

    actionSaveAs_ = new QAction(QCoreApplication::translate("MainWindow", "Save As..."), this);
    actionSaveAs_->setObjectName(QStringLiteral("actionSaveAs"));
    actionSaveAs_->setShortcut(QKeySequence::SaveAs);
    menuFile->insertAction(actionMakeCellShapefile, actionSaveAs_);
    connect(actionSaveAs_, &QAction::triggered, this, &MainWindow::saveFileAs);
    recent_menu_ = new QMenu(QCoreApplication::translate("MainWindow", "Open Recent"), menuFile);
    recent_menu_->setObjectName(QStringLiteral("menuOpenRecent"));
    menuFile->insertMenu(actionSave, recent_menu_);
    rebuild_recent_menu();

    auto* help = qobject_cast<QMenu*>(actionUserGuide_->parent());
    actionAbout_ = help->addAction(QCoreApplication::translate("MainWindow", "About Vantrel"));
    actionAbout_->setObjectName(QStringLiteral("actionAbout"));
    connect(actionAbout_, &QAction::triggered, this, &MainWindow::show_about);
    setAcceptDrops(true);

    tip({HECRASGRID, HECGRIDTEXT},
        QStringLiteral("The polygon shapefile of the HEC-RAS 2D mesh cells, each carrying its CellIndex. "
                       "File > Make Cell Shapefile from Plan writes one from the plan."));
    tip({WASPGRID, WASPGRIDTEXT},
        QStringLiteral("The polygon shapefile of the WASP grid: each polygon becomes a segment of the whole "
                       "HEC-RAS cells whose centres lie in it."));
    tip({HECRASPLAN, HECRAS2DPLAN},
        QStringLiteral("The HDF5 results file HEC-RAS wrote for the plan (.p01.hdf, ...). Reading it fills the "
                       "boundary lines, the output time step and the start date."));
    tip({VANTRELOUTPUT, VANTRELOUTPUTTEXT},
        QStringLiteral("The folder a run writes into. A run moves its products there only when it completes."));
    tip({HECRASUNIT, UNITCOMBO},
        QStringLiteral("The units of the HEC-RAS results: Standard for SI (metres), English for US Customary "
                       "(feet). It must match the plan and follows it when the plan says; English results are "
                       "converted to metric units when written."));
    tip({layer_count_label, SEDIMENTCOMBO},
        QStringLiteral("1: surface water only. 2: a sediment layer below every segment as well."));
    tip({sediment_depth_label, INITIALDEPTH},
        QStringLiteral("With 2 layers, the sediment volume of a segment is its area times this depth, in the map "
                       "units of the cell shapefile's coordinate system, without unit conversion."));
    tip({minimum_csv_label, Specific_Volume_Depth},
        QStringLiteral("Optional: a CSV with the columns Segment, Minimum Volume and Minimum Depth gives single "
                       "segments their own minima. It is copied into the output folder and applied by the run."));
    tip({FLOWCHECKBOX},
        QStringLiteral("Low-pass filter the HEC-RAS face flows: press Filter, compare with Plot Flow, then run "
                       "with the filtered flows."));
    tip({FILTERFLOW}, QStringLiteral("Filter the plan's face flows now; the next run uses the filtered flows."));
    tip({PLOTFLOW}, QStringLiteral("Compare the raw and filtered flows of the first 100 faces (after Filter)."));
    tip({AdjustFlows},
        QStringLiteral("Correct the flows as little as possible so that every segment's net inflow matches its "
                       "volume change (recommended)."));
    tip({boundaries_label, BOUNDARIES},
        QStringLiteral("Click every boundary line where water leaves the model (a downstream outlet); a click "
                       "toggles it. Unmarked lines are inflows."));
    tip({start_date_label, dateTimeEdit},
        QStringLiteral("The start written into the WASP input; set from the plan, you may change it."));
    tip({time_step_label, HECRASTIMESTEP},
        QStringLiteral("The plan's output interval in seconds, read from the plan; not edited."));
    tip({hydrodynamic_name_label, HYDROLINK},
        QStringLiteral("The name of the WASP hydrodynamic input file and of its Hydrolink control file."));
    tip({Output_Folder}, QStringLiteral("Show the output folder in the file manager."));
    tip({EXIT}, QStringLiteral("Close Vantrel (Ctrl+Q); a run under way is cancelled only when you agree."));
    tip({SNAPSHOT},
        QStringLiteral("What runs, reads and checks print. The lines starting with ━━ are the window's own marks "
                       "where a run starts and ends."));
    tip({Timeseries},
        QStringLiteral("Load an observation CSV (UTF-8; Station_ID, Date_Time, PCode, Result) into the table."));
    tip({Sqlitedatabase}, QStringLiteral("Write the loaded table into WASP_Boundaries.sdb beside the CSV."));
    tip({tableWidget}, QStringLiteral("The observation CSV as read."));

    // After the settings handlers, so the tips see the new values.
    connect(UNITCOMBO, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::refresh_guidance);
    for (QLineEdit* field : {CUTOFF, SAMPLINGRATE, HECRASTIMESTEP})
        connect(field, &QLineEdit::textChanged, this, &MainWindow::refresh_guidance);
    refresh_guidance();
}

void MainWindow::refresh_guidance()
{
    const QStringList missing = missing_run_inputs(inputs, settings);
    RUN->setEnabled(!busy() && missing.isEmpty());
    RUN->setToolTip(run_tooltip(missing));

    tip({minimum_depth_label, MINVL}, minimum_depth_tooltip(settings.unit));
    tip({minimum_volume_label, MAXVL}, minimum_volume_tooltip(settings.unit));
    tip({cutoff_label, CUTOFF, sampling_rate_label, SAMPLINGRATE},
        filter_tooltip(settings.cutoff.value, settings.sampling_rate, settings.output_interval_seconds));
    QString aggregation = QStringLiteral("Average every k output steps into one WASP step (k from 1 to 9999).");
    if (settings.output_interval_seconds)
        aggregation += QStringLiteral(" With the plan's interval of %1 s, k = %2 gives a step of %3 s.")
                           .arg(*settings.output_interval_seconds)
                           .arg(get_aggregation_multiplier())
                           .arg(*settings.output_interval_seconds * get_aggregation_multiplier());
    tip({Aggregation_Label, Aggregation_Multiplier}, aggregation);
}

void MainWindow::add_marker(const QString& line)
{
    QTextCursor cursor = SNAPSHOT->textCursor();
    cursor.movePosition(QTextCursor::End);
    // Console text without its line break yet keeps its line; the mark starts its own.
    if (!cursor.block().text().isEmpty()) cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(line + QStringLiteral("\n"));
    SNAPSHOT->setTextCursor(cursor);
    SNAPSHOT->ensureCursorVisible();
    // On a small screen the form scrolls: bring the log pane into view.
    tab_scroll->ensureWidgetVisible(SNAPSHOT);
}

void MainWindow::note_project(const QString& path)
{
    setWindowTitle(path);
    project_path_ = path;
    PlaceMemory::add_recent_project(path);
    rebuild_recent_menu();
}

void MainWindow::rebuild_recent_menu()
{
    recent_menu_->clear();
    const QStringList recent = PlaceMemory::recent_projects();
    for (const QString& path : recent) {
        QAction* entry = recent_menu_->addAction(QFileInfo(path).fileName());
        entry->setToolTip(path);
        entry->setData(path);
        connect(entry, &QAction::triggered, this, [this, path] {
            if (!QFileInfo(path).isFile()) {
                PlaceMemory::remove_recent_project(path);
                rebuild_recent_menu();
            }
            open_project(path);
        });
    }
    recent_menu_->setEnabled(!recent.isEmpty());
}

void MainWindow::show_about()
{
    const QString text =
        QStringLiteral(
            "Vantrel %1\n"
            "Converts HEC-RAS 2D results into WASP hydrodynamic input.\n\n"
            "Built on these libraries, under their licences:\n"
            "Qt %2: GNU LGPL 3\n"
            "HDF5: BSD-style (The HDF Group)\n"
            "GDAL/OGR: MIT\n"
            "GEOS: GNU LGPL 2.1\n"
            "PROJ: MIT\n"
            "SQLite: public domain\n"
            "SuperLU: BSD\n"
            "Eigen: MPL 2.0\n"
            "libdeflate: MIT")
            .arg(QStringLiteral(VANTREL_VERSION), QString::fromLatin1(qVersion()));
    dialogs_->message(this, MessageKind::Information, QStringLiteral("About Vantrel"), text);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!busy() && !dropped_project(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = dropped_project(event->mimeData());
    if (path.isEmpty() || busy()) return;
    event->acceptProposedAction();
    open_project(path);
}

}  // namespace vantrel
