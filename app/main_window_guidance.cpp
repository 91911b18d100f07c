// What helps a user find their way in the window: tooltips, Run enabled only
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
#include <QSplitter>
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
    // Only a drop of exactly one URL qualifies; several files, a non-local URL or a folder give an
    // empty string, which callers read as "not a project".
    if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return QString();
    const QFileInfo file(url.toLocalFile());
    return file.isFile() ? file.absoluteFilePath() : QString();
}

// Puts the same tooltip on every widget listed, so a label and its field explain themselves alike
// whichever one the pointer rests on.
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

    // The action pane's remembered share of the splitter height; 0 or less means none is stored,
    // and place_log_pane then works out a default.
    action_pane_share_ = PlaceMemory::log_pane_share();
    // Filtered so that every resize of the splitter re-places the log pane through eventFilter.
    conversion_splitter->installEventFilter(this);
    connect(conversion_splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = conversion_splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // A collapsed or not yet laid out splitter has no height, and dividing by it would give no
        // usable share.
        if (total <= 0) return;
        // The action pane's fraction of both panes, e.g. sizes 600 and 200 give 0.25, which is
        // stored so the next session restores the same split.
        action_pane_share_ = double(sizes.value(1)) / total;
        PlaceMemory::remember_log_pane_share(action_pane_share_);
    });

    open_action->setShortcut(QKeySequence::Open);
    save_action->setShortcut(QKeySequence::Save);
    // Named, not the platform's standard keys, which plain X11 leaves empty.
    exit_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    run_button->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));

    // Save As is built here rather than in the form; it goes into the File menu just before the
    // Make Cell Shapefile entry.
    save_as_action_ = new QAction(QCoreApplication::translate("MainWindow", "Save As..."), this);
    save_as_action_->setObjectName(QStringLiteral("actionSaveAs"));
    save_as_action_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    file_menu->insertAction(make_cell_shapefile_action, save_as_action_);
    connect(save_as_action_, &QAction::triggered, this, &MainWindow::save_project_file_as);
    recent_menu_ = new QMenu(QCoreApplication::translate("MainWindow", "Open Recent"), file_menu);
    recent_menu_->setObjectName(QStringLiteral("menuOpenRecent"));
    // Open Recent sits just above Save and is filled at once from the remembered project list.
    file_menu->insertMenu(save_action, recent_menu_);
    rebuild_recent_menu();

    // About is appended to whichever menu owns the user guide action, taken as that action's
    // parent.
    auto* help = qobject_cast<QMenu*>(user_guide_action_->parent());
    about_action_ = help->addAction(QCoreApplication::translate("MainWindow", "About Vantrel"));
    about_action_->setObjectName(QStringLiteral("actionAbout"));
    connect(about_action_, &QAction::triggered, this, &MainWindow::show_about);
    // Dropped files are screened by dragEnterEvent and dropEvent, so only a single project file is
    // ever opened this way.
    setAcceptDrops(true);

    tip({cell_shapefile_button, cell_shapefile_path_box},
        QStringLiteral("The polygon shapefile of the HEC-RAS 2D mesh cells, each carrying its CellIndex. "
                       "File > Make Cell Shapefile from Plan writes one from the plan."));
    tip({wasp_grid_button, wasp_grid_path_box},
        QStringLiteral("The polygon shapefile of the WASP grid: each polygon becomes a segment of the whole "
                       "HEC-RAS cells whose centres lie in it."));
    tip({plan_button, plan_path_box},
        QStringLiteral("The HDF5 results file HEC-RAS wrote for the plan (.p01.hdf, ...). Reading it fills the "
                       "boundary lines, the output time step and the start date."));
    tip({output_folder_button, output_folder_path_box},
        QStringLiteral("The folder a run writes into. A run moves its products there only when it completes."));
    tip({unit_label, unit_combo},
        QStringLiteral("The units of the HEC-RAS results: Standard for SI (metres), English for US Customary "
                       "(feet). It must match the plan and follows it when the plan says; English results are "
                       "converted to metric units when written."));
    tip({layer_count_label, layer_count_combo},
        QStringLiteral("1: surface water only. 2: a sediment layer below every segment as well."));
    tip({sediment_depth_label, sediment_depth_field},
        QStringLiteral("With 2 layers, the sediment volume of a segment is its area times this depth, in map "
                       "units: the units of the cell shapefile's coordinate system, without unit conversion."));
    tip({minimum_csv_label, minimum_csv_button},
        QStringLiteral("Optional: a CSV with the columns Segment, Minimum Volume and Minimum Depth gives single "
                       "segments their own minima. It is copied into the output folder and applied by the run."));
    tip({filter_checkbox},
        QStringLiteral("Low-pass filter the HEC-RAS face flows: press Filter, compare with Plot Flow, then run "
                       "with the filtered flows."));
    tip({filter_button}, QStringLiteral("Filter the plan's face flows now; the next run uses the filtered flows."));
    tip({plot_flow_button},
        QStringLiteral("Compare the raw and filtered flows of any face (after Filter), starting with the face that "
                       "carries the largest flow."));
    tip({adjust_flows_checkbox},
        QStringLiteral("Correct the flows as little as possible so that every segment's net inflow matches its "
                       "volume change (recommended)."));
    tip({boundaries_label, boundary_list},
        QStringLiteral("Click every boundary line where water leaves the model (a downstream outlet); a click "
                       "toggles it. Unmarked lines are inflows."));
    tip({start_date_label, start_date_field},
        QStringLiteral("The start written into the WASP input; set from the plan, you may change it."));
    tip({time_step_label, time_step_field},
        QStringLiteral("The plan's output interval in seconds, read from the plan; not edited."));
    tip({window_from_label, window_from_field, window_to_label, window_to_field},
        QStringLiteral("Convert only the plan's output steps from the first at or after From to the last at or "
                       "before To (YYYY-MM-DD HH:MM:SS); empty: the plan's first or last step."));
    tip({hydrodynamic_name_label, hydrodynamic_name_field},
        QStringLiteral("The name of the WASP hydrodynamic input file and of its Hydrolink control file."));
    tip({open_output_folder_button}, QStringLiteral("Show the output folder in the file manager."));
    tip({exit_button}, QStringLiteral("Close Vantrel (Ctrl+Q); a run under way is cancelled only when you agree."));
    tip({log_pane},
        QStringLiteral("What runs, reads and checks print. The lines starting with ━━ are the window's own marks "
                       "where a run starts and ends."));
    tip({load_observations_button},
        QStringLiteral("Load an observation CSV (UTF-8; Station_ID, Date_Time, PCode, Result) into the table."));
    tip({generate_database_button}, QStringLiteral("Write the loaded table into WASP_Boundaries.sdb beside the CSV."));
    tip({observation_table_view}, QStringLiteral("The observation CSV as read."));

    // After the settings handlers, so the tips see the new values.
    connect(unit_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::refresh_guidance);
    for (QLineEdit* field : {cutoff_field, sampling_rate_field, time_step_field})
        connect(field, &QLineEdit::textChanged, this, &MainWindow::refresh_guidance);
    // Run once here so the Run button, tips and labels match the current settings before any
    // signal fires.
    refresh_guidance();
    // Taken before any change mark, so update_title can add or drop the "*" without piling them
    // up.
    base_title_ = windowTitle();
    // Only edits made after this point mark the project as modified.
    watch_for_changes();
}

void MainWindow::watch_for_changes()
{
    const auto changed = [this] { set_modified(true); };
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        // A date editor's or combo box's own line edit speaks through its owner.
        if (field->parentWidget() != conversion_tab) continue;
        connect(field, &QLineEdit::textChanged, this, changed);
    }
    for (QTextEdit* box : {cell_shapefile_path_box, wasp_grid_path_box, plan_path_box, output_folder_path_box})
        connect(box, &QTextEdit::textChanged, this, changed);
    for (QComboBox* box : {unit_combo, layer_count_combo, flow_area_combo})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
    for (QCheckBox* box : {filter_checkbox, adjust_flows_checkbox}) connect(box, &QCheckBox::toggled, this, changed);
    // Marking or unmarking an outflow boundary changes the selection, so it counts as a change to
    // the project.
    connect(boundary_list, &QListWidget::itemSelectionChanged, this, changed);
    connect(start_date_field, &QDateTimeEdit::dateTimeChanged, this, changed);
}

void MainWindow::set_modified(bool modified)
{
    // Only a real change touches the title, so repeated edits do not reset it each time.
    if (modified == modified_) return;
    modified_ = modified;
    update_title();
}

void MainWindow::update_title()
{
    // The saved or opened project's path, or the window's first title if there is none, with "*"
    // added while changes are unsaved, e.g. "/data/river.vproj*".
    setWindowTitle((project_path_.isEmpty() ? base_title_ : project_path_) +
                   (modified_ ? QStringLiteral("*") : QString()));
}

void MainWindow::refresh_guidance()
{
    // The inputs and settings a run still lacks; Run is enabled only when nothing is missing and
    // no task is busy.
    const QStringList missing = missing_run_inputs(inputs, settings);
    run_button->setEnabled(!busy() && missing.isEmpty());
    QString run_tip = run_tooltip(missing);
    // Each refusal reason held in refusals_ is added on its own line under the missing inputs, so
    // the tip explains every reason Run cannot start.
    for (const auto& [box, why] : refusals_) run_tip += QStringLiteral("\n") + why;
    run_button->setToolTip(run_tip);

    tip({minimum_depth_label, minimum_depth_field}, minimum_depth_tooltip(settings.unit));
    tip({minimum_volume_label, minimum_volume_field}, minimum_volume_tooltip(settings.unit));
    minimum_volume_label->setText(minimum_volume_label_text(settings.unit));
    tip({cutoff_label, cutoff_field, sampling_rate_label, sampling_rate_field},
        filter_tooltip(settings.cutoff.value, settings.sampling_rate, settings.output_interval_seconds));
    QString aggregation = QStringLiteral("Average every k output steps into one WASP step (k from 1 to 9999).");
    // The worked step is shown only once a plan has set the output interval, e.g. 300 s with k =
    // 12 gives a 3600 s WASP step.
    if (settings.output_interval_seconds)
        aggregation += QStringLiteral(" With the plan's interval of %1 s, k = %2 gives a step of %3 s.")
                           .arg(*settings.output_interval_seconds)
                           .arg(get_aggregation_multiplier())
                           .arg(*settings.output_interval_seconds * get_aggregation_multiplier());
    tip({aggregation_label, aggregation_multiplier_field}, aggregation);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The base filter's result is returned, so the resize still reaches the splitter as usual.
    if (watched == conversion_splitter && event->type() == QEvent::Resize) place_log_pane();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::place_log_pane()
{
    // The splitter's own height: its panes' sizes lag behind a resize.
    const int total = conversion_splitter->height() - conversion_splitter->handleWidth();
    if (total <= 0) return;
    int action = 0;
    // A remembered share is applied to the current height, e.g. 0.25 of 800 px gives int(200.5) =
    // 200 px for the action pane.
    if (action_pane_share_ > 0.0) {
        action = int(action_pane_share_ * total + 0.5);
    } else {
        // The buttons and margins around the log pane, as laid out once shown.
        const int around = action_pane->height() > log_pane->height() && log_pane->height() > 0
                               ? action_pane->height() - log_pane->height()
                               : action_pane->sizeHint().height() - log_pane->sizeHint().height();
        const int lines = log_pane->fontMetrics().lineSpacing();
        // The height left for the action pane when the form gets its full preferred height.
        const int whole_form = total - conversion_tab->sizeHint().height();
        // If that leftover still gives the log at least 6 lines plus 12 px, the action pane takes
        // all of it; e.g. with 16 px lines and 60 px around, that needs 168 px. Otherwise the
        // action pane gets its buttons plus a third of the window height, and the form scrolls.
        action = whole_form - around >= 6 * lines + 12 ? whole_form : around + height() / 3;
    }
    // Keeps the action pane at least its minimum height, and leaves the form at least 80 px.
    action = qBound(action_pane->minimumSizeHint().height(), action, total - 80);
    conversion_splitter->setSizes({total - action, action});
}

void MainWindow::add_marker(const QString& line)
{
    // Marks always go at the end of the log, wherever the user last clicked or selected in it.
    QTextCursor cursor = log_pane->textCursor();
    cursor.movePosition(QTextCursor::End);
    // Console text without its line break yet keeps its line; the mark starts its own.
    if (!cursor.block().text().isEmpty()) cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(line + QStringLiteral("\n"));
    // Moving the pane's cursor to the end and scrolling to it keeps the new mark in view.
    log_pane->setTextCursor(cursor);
    log_pane->ensureCursorVisible();
}

void MainWindow::note_project(const QString& path)
{
    project_path_ = path;
    // Cleared directly instead of through set_modified, so the title is rebuilt even when the flag
    // was already false and only the path changed.
    modified_ = false;
    update_title();
    PlaceMemory::add_recent_project(path);
    rebuild_recent_menu();
}

void MainWindow::rebuild_recent_menu()
{
    recent_menu_->clear();
    const QStringList recent = PlaceMemory::recent_projects();
    const QStringList labels = recent_project_labels(recent);
    // The labels run parallel to the paths, so entry i shows labels[i] and keeps the full path in
    // its tooltip and data.
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent[i];
        QAction* entry = recent_menu_->addAction(labels[i]);
        entry->setToolTip(path);
        entry->setData(path);
        connect(entry, &QAction::triggered, this, [this, path] {
            // If the user declines to settle unsaved changes, nothing happens and the current
            // project stays open.
            if (!settle_unsaved_changes()) return;
            // A file that no longer exists is dropped from the remembered list and the menu is
            // rebuilt; the path is still passed to open_project.
            if (!QFileInfo(path).isFile()) {
                PlaceMemory::remove_recent_project(path);
                rebuild_recent_menu();
            }
            open_project(path);
        });
    }
    // With no remembered projects the submenu stays in File but cannot be opened.
    recent_menu_->setEnabled(!recent.isEmpty());
}

void MainWindow::show_about()
{
    // %1 is the build's version macro; %2 is the Qt version reported at run time by qVersion.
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
    // The drag is accepted only while no task is busy and the data names a single existing file;
    // otherwise the drop is refused.
    if (!busy() && !dropped_project(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = dropped_project(event->mimeData());
    // Both checks are made again on the drop, since a task may have started after the drag entered
    // the window.
    if (path.isEmpty() || busy()) return;
    event->acceptProposedAction();
    // Opening waits on settle_unsaved_changes, so declining to save or discard keeps the current
    // project.
    if (settle_unsaved_changes()) open_project(path);
}

}  // namespace vantrel
