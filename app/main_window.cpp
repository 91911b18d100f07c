/*
 * Gathers a conversion's inputs (cell shapefile, WASP grid, plan results, output folder) and its
 * settings from the form into the inputs and settings members. Choosers read and check files on
 * the BackgroundTask worker and apply the outcome on the GUI thread through the completion the job
 * returns. Run, filter and grid check each take a RunSnapshot copy at the moment they start.
 * Cancellable jobs pass through start_cancellable and end_cancellable, which pair the progress
 * sink with the shared cancel flag. The task's busyChanged signal re-enables widgets and finishes
 * a close that was deferred while a job stopped. A second task serves the observation tab, so
 * loading or writing observations can run alongside a run.
 */
#include "app/main_window.h"

#include <algorithm>

#include "convert/grid_check.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>

#include "app/background_task.h"
#include "app/data_folder.h"
#include "app/dialogs.h"
#include "app/observation_view.h"
#include "app/flow_review_window.h"
#include "app/guidance.h"
#include "app/number_field.h"
#include "app/place_memory.h"
#include "app/output_redirector.h"
#include "app/progress_panel.h"
#include "support/console.h"
#include "support/error.h"
#include "support/number_text.h"
#include "support/progress.h"
#include "convert/grid_check.h"
#include "convert/cell_layer_check.h"
#include "convert/cell_polygons.h"
#include "hecras/plan_datasets.h"
#include "convert/run_driver.h"
#include "geometry/shapefile.h"
#include "hecras/boundary_conditions.h"
#include "hecras/plan_check.h"
#include "observations/observation_database.h"
#include "app/results_tab.h"

namespace vantrel {

namespace {

// The raw text, not trimmed, as the settings handlers store it.
std::string text_of(const QLineEdit* field) { return field->text().toStdString(); }

// A number field's value: zero when emptied, as the settings' rules give
// it; the number typed, in the desktop's language or with a point; else
// the previous value, which the field shows again when it is left.
SettingNumber real_field(const QLineEdit* field, SettingNumber previous)
{
    // Trimmed first, so a field of spaces counts as emptied.
    const QString text = field->text().trimmed();
    if (text.isEmpty()) return real_field_value("", previous);
    const std::optional<double> value = typed_number(text, QLocale());
    return value ? SettingNumber::real(*value) : previous;
}

// Parses in the desktop's locale like real_field, then hands the number back as neutral text to
// whole_field_value so the settings' whole-number rule decides. Text that is no number keeps the
// previous value.
int whole_field(const QLineEdit* field, int previous)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty()) return whole_field_value("", previous);
    const std::optional<double> value = typed_number(text, QLocale());
    return value ? whole_field_value(number_text(*value), previous) : previous;
}

}  // namespace

// A null dialogs pointer is replaced by QtDialogs, so every prompt and message goes through
// dialogs_. The default run function runs on the worker and keeps the RunOutcome as an int for the
// end marker.
MainWindow::MainWindow(std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs ? std::move(dialogs) : std::make_shared<QtDialogs>()),
      background_(new BackgroundTask(this)),
      observation_task_(new BackgroundTask(this)),
      run_([this](const RunSnapshot& snapshot) {
          run_outcome_ = static_cast<int>(vantrel::run_conversion(snapshot, face_holders));
      })
{
    // Texts set before a handler is connected run no handler: keep this order.
    setupUi(this);
    results_tab_ = new ResultsTab(dialogs_, tabs);
    tabs->addTab(results_tab_, tr("Results"));
    // The designed headers are kept so a failed observation load can restore the table's start-up
    // look.
    for (int column = 0; column < observation_table_view->columnCount(); ++column)
        observation_headers_ << observation_table_view->horizontalHeaderItem(column)->text();
    // The icon is set only when one is found in the program's data folder.
    const QIcon icon = window_icon(program_data_folder());
    if (!icon.isNull()) setWindowIcon(icon);

    connect(plot_flow_button, &QPushButton::clicked, this, &MainWindow::open_review_window);
    // Stays disabled until a filter returns review data.
    plot_flow_button->setEnabled(false);

    connect(open_action, &QAction::triggered, this, &MainWindow::open_project_file);
    connect(save_action, &QAction::triggered, this, &MainWindow::save_project_file);
    connect(exit_action, &QAction::triggered, this, &MainWindow::exit_program);
    connect(make_cell_shapefile_action, &QAction::triggered, this, &MainWindow::make_cell_shapefile_from_plan);
    connect(flow_area_combo, QOverload<int>::of(&QComboBox::activated), this, &MainWindow::flow_area_chosen);
    connect(cell_shapefile_button, &QPushButton::clicked, this, &MainWindow::choose_cell_shapefile);
    connect(wasp_grid_button, &QPushButton::clicked, this, &MainWindow::choose_wasp_grid);
    connect(plan_button, &QPushButton::clicked, this, &MainWindow::choose_plan_file);
    connect(output_folder_button, &QPushButton::clicked, this, &MainWindow::choose_output_folder);
    connect(exit_button, &QPushButton::clicked, this, &MainWindow::exit_program);
    connect(open_output_folder_button, &QPushButton::clicked, this, &MainWindow::open_output_folder);

    connect(layer_count_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::layer_count_changed);
    connect(unit_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::unit_changed);
    connect(boundary_list, &QListWidget::itemSelectionChanged, this, &MainWindow::apply_selected_outlets);

    connect(filter_checkbox, &QCheckBox::stateChanged, this, &MainWindow::filter_option_changed);
    // The checkbox has no handler; take_snapshot reads its state for each run and filter.
    adjust_flows_checkbox->setChecked(true);
    connect(start_date_field, &QDateTimeEdit::dateTimeChanged, this, &MainWindow::start_date_changed);
    connect(load_observations_button, &QPushButton::clicked, this, &MainWindow::load_observation_csv);
    connect(generate_database_button, &QPushButton::clicked, this, &MainWindow::generate_observation_database);

    connect(minimum_depth_field, &QLineEdit::textChanged, this, &MainWindow::minimum_depth_changed);
    connect(minimum_volume_field, &QLineEdit::textChanged, this, &MainWindow::minimum_volume_changed);
    connect(sediment_depth_field, &QLineEdit::textChanged, this, &MainWindow::sediment_depth_changed);
    connect(minimum_csv_button, &QPushButton::clicked, this, &MainWindow::load_minimum_csv);
    connect(time_step_field, &QLineEdit::textChanged, this, &MainWindow::time_step_changed);
    connect(window_from_field, &QLineEdit::textChanged, this, &MainWindow::window_changed);
    connect(window_to_field, &QLineEdit::textChanged, this, &MainWindow::window_changed);
    connect(sampling_rate_field, &QLineEdit::textChanged, this, &MainWindow::sampling_rate_changed);
    connect(cutoff_field, &QLineEdit::textChanged, this, &MainWindow::cutoff_changed);
    // No validator: it would drop a decimal comma or an exponent without a
    // word. A field left holding no number says so and shows its value again.
    const auto real_shown = [](const SettingNumber& number) {
        return number.whole ? QStringLiteral("0") : shown_number(number.value, QLocale());
    };
    // Each field is rewritten from the stored setting when editing ends, so the field shows the
    // value the settings actually hold.
    settle_on_leaving(minimum_depth_field, minimum_depth_label, [this, real_shown] { return real_shown(settings.minimum_depth); });
    settle_on_leaving(minimum_volume_field, minimum_volume_label, [this, real_shown] { return real_shown(settings.minimum_volume); });
    settle_on_leaving(sediment_depth_field, sediment_depth_label,
                      [this, real_shown] { return real_shown(settings.sediment_initial_depth); });
    settle_on_leaving(cutoff_field, cutoff_label, [this, real_shown] { return real_shown(settings.cutoff); });
    // The sampling rate is an int, so it is shown without locale formatting.
    settle_on_leaving(sampling_rate_field, sampling_rate_label, [this] { return QString::number(settings.sampling_rate); });

    connect(filter_button, &QPushButton::clicked, this, &MainWindow::filter_flows);
    connect(run_button, &QPushButton::clicked, this, &MainWindow::start_run);
    redirector_ = new OutputRedirector(this);
    // Direct on this thread, queued (in order) from a worker.
    connect(redirector_, &OutputRedirector::update_text_signal, this, &MainWindow::append_log_text);
    // From here every console_print line reaches append_log_text; the destructor removes the sink
    // again.
    set_console_sink(redirector_);

    connect(hydrodynamic_name_field, &QLineEdit::textChanged, this, &MainWindow::hydrodynamic_name_changed);
    connect(aggregation_multiplier_field, &QLineEdit::textChanged, this, &MainWindow::aggregation_multiplier_changed);
    // The validator allows only 1 to 9999 to be typed, and an empty field starts at 1.
    multiplier_validator_ = new QIntValidator(1, 9999, this);
    aggregation_multiplier_field->setValidator(multiplier_validator_);
    if (aggregation_multiplier_field->text().trimmed().isEmpty())
        aggregation_multiplier_field->setText(QStringLiteral("1"));

    // Runs after the handlers above have reacted to texts set during construction, so the settings
    // start from RunSettings's defaults rather than from those writes.
    settings = RunSettings{};

    check_grid_action_ = new QAction(QCoreApplication::translate("MainWindow", "Check Grid"), this);
    check_grid_action_->setObjectName(QStringLiteral("actionCheckGrid"));
    // Insertion order gives the File menu: Make WASP Grid, Check Grid, Compare Runs, Save Log,
    // then Exit.
    file_menu->insertAction(exit_action, check_grid_action_);
    connect(check_grid_action_, &QAction::triggered, this, &MainWindow::check_grid);
    make_wasp_grid_action =
        new QAction(QCoreApplication::translate("MainWindow", "Make WASP Grid from Plan..."), this);
    make_wasp_grid_action->setObjectName(QStringLiteral("actionMakeWaspGrid"));
    file_menu->insertAction(check_grid_action_, make_wasp_grid_action);
    connect(make_wasp_grid_action, &QAction::triggered, this, &MainWindow::make_wasp_grid_from_plan);
    save_log_action_ = new QAction(QCoreApplication::translate("MainWindow", "Save Log..."), this);
    save_log_action_->setObjectName(QStringLiteral("actionSaveLog"));
    file_menu->insertAction(exit_action, save_log_action_);
    connect(save_log_action_, &QAction::triggered, this, &MainWindow::save_log);
    compare_runs_action_ = new QAction(QCoreApplication::translate("MainWindow", "Compare Runs..."), this);
    compare_runs_action_->setObjectName(QStringLiteral("actionCompareRuns"));
    file_menu->insertAction(save_log_action_, compare_runs_action_);
    connect(compare_runs_action_, &QAction::triggered, this, &MainWindow::compare_two_runs);
    log_pane->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(log_pane, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The standard menu is deleted after exec returns. save_log_action_ is owned by the
        // window, so adding it to the menu does not end its life.
        std::unique_ptr<QMenu> menu(log_pane->createStandardContextMenu(at));
        menu->addSeparator();
        menu->addAction(save_log_action_);
        menu->exec(log_pane->viewport()->mapToGlobal(at));
    });

    QMenu* help = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "Help"));
    user_guide_action_ = help->addAction(QCoreApplication::translate("MainWindow", "User Guide"));
    connect(user_guide_action_, &QAction::triggered, this, &MainWindow::open_user_guide);

    progress_panel_ = new ProgressPanel(status_bar);
    status_bar->addWidget(progress_panel_, 1);
    progress_sink_ = new WindowProgressSink(this);
    connect(progress_sink_, &WindowProgressSink::progressed, progress_panel_, &ProgressPanel::show_progress);
    // Cancel only raises the shared cancel request; the job itself notices it and stops.
    connect(progress_panel_, &ProgressPanel::cancelRequested, this, [] { request_cancel(); });

    // When the task goes idle, the progress sink is detached before widgets are re-enabled. If
    // closeEvent deferred a close, close runs again; with the panel now inactive it passes through
    // the unsaved-changes check, and the program quits only if that close is accepted.
    connect(background_, &BackgroundTask::busyChanged, this, [this](bool busy) {
        if (!busy) end_cancellable();
        update_busy_widgets();
        emit busyChanged(busy);
        if (!busy && close_when_idle_) {
            close_when_idle_ = false;
            if (close()) QCoreApplication::quit();
        }
    });
    // The observation buttons follow only the observation task, not the main one.
    connect(observation_task_, &BackgroundTask::busyChanged, this, &MainWindow::update_observation_buttons);
    update_observation_buttons();
    setup_guidance();
}

MainWindow::~MainWindow()
{
    // A run under way still prints through the sink and reads the inputs; a
    // run or filter is asked to stop, since nobody is left to see it end.
    if (background_->busy()) {
        hide();
        if (progress_panel_->active()) request_cancel();
        // Blocks until the worker returns, so it no longer prints through the sink or reads
        // members while they are torn down.
        background_->wait();
    }
    // Only a cancellable job attaches the progress sink and uses the cancel flag, so both are
    // reset only when one was active.
    if (progress_panel_->active()) {
        set_progress_sink(nullptr);
        clear_cancel();
    }
    set_console_sink(nullptr);
}

bool MainWindow::busy() const { return background_->busy(); }

void MainWindow::exit_program()
{
    if (close()) QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // With no cancellable job, whether to close is decided only by settle_unsaved_changes.
    if (!progress_panel_->active()) {
        if (settle_unsaved_changes())
            event->accept();
        else
            event->ignore();
        return;
    }
    // While a job runs, the event is always ignored; the close is retried from busyChanged once
    // the job has stopped.
    event->ignore();
    // Asked already: the window closes when the job has stopped.
    if (close_when_idle_) return;
    const QString text = QStringLiteral("The %1 is still under way. Cancel it and exit?").arg(cancellable_what_);
    if (!dialogs_->question(this, QStringLiteral("Exit"), text)) return;
    // Waited for through busyChanged, so the window keeps painting the
    // job's last lines while it stops.
    close_when_idle_ = true;
    request_cancel();
    progress_panel_->show_cancelling();
}

bool MainWindow::observations_busy() const { return observation_task_->busy(); }

void MainWindow::set_run_function(RunFunction run) { run_ = std::move(run); }

void MainWindow::update_observation_buttons()
{
    const bool idle = !observation_task_->busy();
    load_observations_button->setEnabled(idle);
    // Generating needs both a loaded table and the folder it came from.
    generate_database_button->setEnabled(idle && observations && observations_path);
}

void MainWindow::update_busy_widgets()
{
    const bool idle = !background_->busy();
    for (QWidget* widget :
         {cell_shapefile_button, wasp_grid_button, plan_button, output_folder_button, minimum_csv_button})
        widget->setEnabled(idle);
    // The run button's enabled state is set by refresh_guidance, which also weighs missing inputs
    // and refusals.
    refresh_guidance();  // run_button: idle and every input chosen
    filter_button->setEnabled(idle && settings.filter_option == FilterOption::On);
    open_action->setEnabled(idle);
    save_action->setEnabled(idle);
    check_grid_action_->setEnabled(idle);
    make_cell_shapefile_action->setEnabled(idle);
    make_wasp_grid_action->setEnabled(idle);
    flow_area_combo->setEnabled(idle);
}

// ---- Choosers ----

void MainWindow::report_unreadable(const QString& path, const QString& message)
{
    // The path is prefixed only when the message does not already name it, so it is never shown
    // twice.
    const QString text = message.contains(path) ? message : path + QStringLiteral(": ") + message;
    dialogs_->message(this, MessageKind::Critical, QStringLiteral("Error"), text);
}

void MainWindow::choose_shapefile(QTextEdit* box, std::optional<std::string>& path,
                            std::shared_ptr<const GeometryTable>& table)
{
    // Which kind of shapefile is being chosen, and so which checks apply, is decided by which box
    // was passed.
    const PlaceKind kind = box == cell_shapefile_path_box ? PlaceKind::CellShapefile : PlaceKind::WaspGrid;
    const QString chosen = dialogs_->open_file(this, QStringLiteral("Open File"), PlaceMemory::folder(kind),
                                               QStringLiteral("Shapefile (*.shp)"));
    if (chosen.isEmpty()) return;
    PlaceMemory::remember(kind, chosen);
    const std::string file = chosen.toStdString();
    // path and table are captured by reference to members of inputs, and are written only in the
    // completion on the GUI thread.
    background_->start(
        [this, file, chosen, box, &path, &table]() -> BackgroundTask::Completion {
            // The file is read and checked on the worker; a read error goes to the failure handler
            // as a message.
            auto read = std::make_shared<const GeometryTable>(read_shapefile(file));
            const std::vector<std::string> problems = box == cell_shapefile_path_box
                                                          ? cell_layer_field_problems(*read, file)
                                                          : wasp_grid_problems(*read, file);
            return [this, file, chosen, box, &path, &table, read, problems] {
                if (!problems.empty()) {
                    // Not taken: a run would stop on it.
                    path.reset();
                    table.reset();
                    QStringList why;
                    for (const std::string& p : problems) why << QString::fromStdString(p);
                    refuse_input(box, why.join(QStringLiteral("; ")));
                    return;
                }
                accept_input(box);
                box->setPlainText(chosen);
                path = file;
                table = read;
                // Only the cell layer is compared with the plan; this call does nothing until a
                // plan is also loaded.
                if (box == cell_shapefile_path_box) note_cell_layer_problems();
            };
        },
        [this, chosen](const QString& message) { report_unreadable(chosen, message); });
}

void MainWindow::choose_cell_shapefile()
{
    choose_shapefile(cell_shapefile_path_box, inputs.cell_layer_path, inputs.cell_layer);
}

void MainWindow::choose_wasp_grid() { choose_shapefile(wasp_grid_path_box, inputs.wasp_grid_path, inputs.wasp_grid); }

void MainWindow::choose_plan_file()
{
    const QString chosen = dialogs_->open_file(this, QStringLiteral("Open File"), PlaceMemory::folder(PlaceKind::Plan),
                                               QStringLiteral("HDF (*p*.hdf)"));
    if (chosen.isEmpty()) return;
    PlaceMemory::remember(PlaceKind::Plan, chosen);
    load_plan(chosen, {});
}

// An empty area lets read_plan_results pick one, and the picked area comes back in results.area.
void MainWindow::load_plan(const QString& chosen, const std::string& area)
{
    const std::string file = chosen.toStdString();
    background_->start(
        [this, file, area]() -> BackgroundTask::Completion {
            std::shared_ptr<PlanResults> results;
            try {
                results = std::make_shared<PlanResults>(read_plan_results(file, area));
            } catch (const Error&) {
                // A geometry file is told as inspect tells it, in the field.
                const PlanCheck check = check_plan(file);
                // A failed read whose only plan-check problem is the geometry-file one is rethrown
                // as a Refused error carrying exactly that text. The failure handler recognises it
                // by that text; any other failure is rethrown unchanged.
                if (check.problems == std::vector<std::string>{kGeometryFileProblem})
                    throw Error(kGeometryFileProblem, ErrorKind::Refused);
                throw;
            }
            // What the plan check says of it, for the log pane.
            const PlanCheck check = check_plan(*results, results->area);
            auto notes = std::make_shared<std::vector<std::string>>(report_lines(check));
            auto roles = std::make_shared<std::vector<SuggestedRole>>(check.suggested_roles);
            return [this, results, notes, roles] {
                // Copied before apply_plan moves the results away.
                const std::optional<std::string> units = results->units;
                apply_plan(std::move(*results));
                // The unit box follows the plan, as the interval and start do.
                if (units == std::optional<std::string>("SI Units")) unit_combo->setCurrentIndex(0);
                if (units == std::optional<std::string>("US Customary")) unit_combo->setCurrentIndex(1);
                for (const std::string& line : *notes) console_print(line);
                // Called after apply_plan has refilled the boundary list and emptied the outlets.
                mark_suggested_outlets(*roles);
                note_cell_layer_problems();
            };
        },
        [this, chosen](const QString& message) {
            // Shown in the plan box as a refusal, not as a dialog, and the earlier plan is
            // dropped.
            if (message == QString::fromUtf8(kGeometryFileProblem)) {
                inputs.plan.reset();
                refuse_input(plan_path_box, message);
                return;
            }
            report_unreadable(chosen, message);
        });
}

void MainWindow::mark_suggested_outlets(const std::vector<SuggestedRole>& roles)
{
    suggested_outlets_ = suggested_outlets(roles);
    // With no roles, no suggestion is kept at all, and the snapshot then carries none.
    if (roles.empty()) {
        suggested_outlets_.reset();
        return;
    }
    // Outlets already chosen are never overridden; the suggestion is still kept for the snapshot.
    if (!settings.outlet.empty()) return;
    for (int row = 0; row < boundary_list->count(); ++row) {
        QListWidgetItem* item = boundary_list->item(row);
        const std::string name = item->text().toStdString();
        // Each selection change runs apply_selected_outlets, so settings.outlet follows the marked
        // rows.
        if (std::find(suggested_outlets_->begin(), suggested_outlets_->end(), name) != suggested_outlets_->end())
            item->setSelected(true);
    }
    std::string said;
    // Names A and B read "A", "B", each in quotes and separated by a comma.
    for (const std::string& name : *suggested_outlets_) said += (said.empty() ? "\"" : ", \"") + name + "\"";
    console_print(suggested_outlets_->empty()
                      ? std::string("No boundary line is an outlet as the plan suggests; mark the outlets by hand.")
                      : "Marked the outlets the plan suggests: " + said + ". Check them before the run.");
}

void MainWindow::flow_area_chosen(int index)
{
    // Ignored until a plan is loaded; -1 means no item.
    if (!inputs.plan || index < 0) return;
    const std::string area = flow_area_combo->itemText(index).toStdString();
    // Re-reads the same plan file for another area; choosing the current area does nothing.
    if (area == inputs.plan->area) return;
    load_plan(QString::fromStdString(inputs.plan->path), area);
}

void MainWindow::note_cell_layer_problems()
{
    // Runs only when both the plan and the cell layer are present; it is called after either one
    // changes.
    if (!inputs.plan || !inputs.cell_layer) return;
    for (const std::string& line :
         cell_layer_problems(*inputs.cell_layer, inputs.cell_layer_path.value_or(""), *inputs.plan))
        console_print(line);
}

void MainWindow::make_cell_shapefile_from_plan()
{
    if (!inputs.plan) {
        dialogs_->message(this, MessageKind::Warning, QStringLiteral("Error"),
                          QStringLiteral("Choose the HEC-RAS plan results file first: the cells are taken from it."));
        return;
    }
    QString chosen = dialogs_->save_file(this, QStringLiteral("Save Cell Shapefile"),
                                         PlaceMemory::folder(PlaceKind::CellShapefile),
                                         QStringLiteral("Shapefile (*.shp)"));
    if (chosen.isEmpty()) return;
    PlaceMemory::remember(PlaceKind::CellShapefile, chosen);
    if (!chosen.endsWith(QStringLiteral(".shp"), Qt::CaseInsensitive)) chosen += QStringLiteral(".shp");
    const std::string file = chosen.toStdString();
    // The plan is copied so the worker does not read inputs while the GUI thread may change them.
    const PlanResults plan = *inputs.plan;
    // A plan without a projection (HEC-RAS 5.0) leaves the CRS to the modeller.
    std::optional<std::string> prj;
    // The .prj is asked for only when the plan carries no projection. Cancelling the picker writes
    // the shapefile without a CRS.
    if (!read_projection(plan)) {
        const QString picked = dialogs_->open_file(this, QStringLiteral("Coordinate Reference System of the Cells (.prj)"),
                                                   QFileInfo(chosen).absolutePath(),
                                                   QStringLiteral("Projection (*.prj)"));
        if (!picked.isEmpty()) prj = picked.toStdString();
    }
    background_->start(
        [this, file, chosen, plan, prj]() -> BackgroundTask::Completion {
            make_cell_shapefile(plan, file, prj ? std::optional<std::string>(read_crs_file(*prj)) : std::nullopt);
            auto read = std::make_shared<const GeometryTable>(read_shapefile(file));
            // The new shapefile becomes the cell layer directly, with its path box and inputs set
            // in the completion.
            return [this, file, chosen, read] {
                cell_shapefile_path_box->setPlainText(chosen);
                inputs.cell_layer_path = file;
                inputs.cell_layer = read;
            };
        },
        [this, chosen](const QString& message) { report_unreadable(chosen, message); });
}

void MainWindow::apply_plan(PlanResults results)
{
    accept_input(plan_path_box);
    plan_path_box->setPlainText(QString::fromStdString(results.path));
    {
        // Filled without running flow_area_chosen.
        const QSignalBlocker quiet(flow_area_combo);
        flow_area_combo->clear();
        for (const std::string& area : results.areas) flow_area_combo->addItem(QString::fromStdString(area));
        flow_area_combo->setCurrentText(QString::fromStdString(results.area));
    }
    // Emptying the selection first runs apply_selected_outlets, emptying `outlet`.
    boundary_list->clearSelection();
    boundary_list->clear();
    for (const std::string& name : results.boundary_names) boundary_list->addItem(QString::fromStdString(name));
    // The list is now empty of selections, so settings.outlet is left empty.
    apply_selected_outlets();
    if (results.output_interval_seconds) {
        // Setting the text runs time_step_changed, so settings.time_step_text follows as well.
        time_step_field->setText(QString::fromStdString(number_text(*results.output_interval_seconds)));
        settings.output_interval_seconds = results.output_interval_seconds;
    }
    if (const auto& start = results.start) {
        // Date, then time: each change runs start_date_changed; the record is
        // then set from the plan itself, also when the editor did not change.
        start_date_field->setDate(QDate(start->Year, start->Month, start->Day));
        start_date_field->setTime(QTime(start->Hour, start->Minute, start->Second));
        settings.start = *start;
    }
    // Stored last, after the fields that read plan data have been set from it.
    inputs.plan = std::move(results);
}

void MainWindow::choose_output_folder()
{
    const QString folder = dialogs_->existing_folder(this, QStringLiteral("Select Folder"),
                                                     PlaceMemory::folder(PlaceKind::OutputFolder));
    PlaceMemory::remember(PlaceKind::OutputFolder, folder);
    // A cancelled dialog gives an empty folder, which skips the check and is stored as an empty
    // string. missing_run_inputs still counts that as missing.
    const std::string problem = folder.isEmpty() ? std::string() : output_folder_problem(folder.toStdString());
    if (!problem.empty()) {
        settings.output_folder.reset();
        refuse_input(output_folder_path_box, QString::fromStdString(problem));
        return;
    }
    accept_input(output_folder_path_box);
    settings.output_folder = folder.toStdString();
    output_folder_path_box->setPlainText(folder);
    copy_staged_csv();
    console_print(*settings.output_folder);
    refresh_guidance();
}

void MainWindow::settle_on_leaving(QLineEdit* field, const QLabel* label, std::function<QString()> shown)
{
    // For a number, the textChanged handler has already stored it, so shown() gives that value in
    // the settings' form. An emptied field is left empty.
    connect(field, &QLineEdit::editingFinished, this, [this, field, label, shown] {
        const QString text = field->text().trimmed();
        if (text.isEmpty()) return;
        if (typed_number(text, QLocale())) {
            // The number as understood: what the settings now hold.
            field->setText(shown());
            return;
        }
        const QString name = label->text().trimmed();
        // Text that is no number is logged with the field's label and replaced by the value kept
        // from before.
        console_print(QStringLiteral("%1: \"%2\" is not a number; it stays %3.").arg(name, text, shown()).toStdString());
        field->setText(shown());
    });
}

void MainWindow::refuse_input(QTextEdit* box, const QString& why)
{
    // The box shows the reason instead of a path. refusals_ keeps that reason for
    // refresh_guidance.
    refusals_[box] = why;
    box->setPlainText(why);
    box->setStyleSheet(QStringLiteral("background-color: rgb(222, 222, 222); color: rgb(170, 0, 0);"));
    refresh_guidance();
}

void MainWindow::accept_input(QTextEdit* box)
{
    // Restyles and refreshes only when the box was actually refused; erase returns the number of
    // entries it removed.
    if (refusals_.erase(box) == 0) return;
    box->setStyleSheet(QStringLiteral("background-color: rgb(222, 222, 222);"));
    refresh_guidance();
}

// ---- Log pane ----

void MainWindow::append_log_text(const QString& text)
{
    // Text is always added at the end, wherever the user put the cursor. The normaliser keeps
    // state between calls, so a split CR LF still gives one line.
    QTextCursor cursor = log_pane->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line_breaks_.normalise(text));
    cursor.movePosition(QTextCursor::End);
    log_pane->setTextCursor(cursor);
    log_pane->ensureCursorVisible();
}

// ---- Settings ----

void MainWindow::unit_changed(int) { settings.unit = unit_combo->currentText().toStdString(); }

void MainWindow::minimum_depth_changed()
{
    settings.minimum_depth = real_field(minimum_depth_field, settings.minimum_depth);
}

void MainWindow::minimum_volume_changed()
{
    settings.minimum_volume = real_field(minimum_volume_field, settings.minimum_volume);
}

void MainWindow::layer_count_changed(int)
{
    const std::string text = layer_count_combo->currentText().toStdString();
    // Ignores any text other than "1" or "2".
    if (text != "1" && text != "2") return;
    settings.wasp_layers = layer_count(text, settings.wasp_layers);
    // The sediment depth applies only to two layers.
    sediment_depth_field->setEnabled(settings.wasp_layers == 2);
}

void MainWindow::sediment_depth_changed()
{
    settings.sediment_initial_depth = real_field(sediment_depth_field, settings.sediment_initial_depth);
}

void MainWindow::time_step_changed() { settings.time_step_text = text_of(time_step_field); }

void MainWindow::start_date_changed(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    settings.start = StartDateTime{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

void MainWindow::window_changed()
{
    // Both bounds are re-parsed on any edit. A bound that does not parse is stored as no value,
    // which is why start_run checks the texts again.
    settings.from = parse_window_time(window_from_field->text().trimmed().toStdString());
    settings.to = parse_window_time(window_to_field->text().trimmed().toStdString());
}

void MainWindow::hydrodynamic_name_changed() { settings.hydrodynamic_name = text_of(hydrodynamic_name_field); }

void MainWindow::filter_option_changed(int state)
{
    settings.filter_option = filter_option_from_checkbox(state);
    const bool on = settings.filter_option == FilterOption::On;
    sampling_rate_field->setEnabled(on);
    cutoff_field->setEnabled(on);
    // The filter button stays off while a run works; it returns when the run ends.
    filter_button->setEnabled(on && !background_->busy());
}

void MainWindow::sampling_rate_changed()
{
    settings.sampling_rate = whole_field(sampling_rate_field, settings.sampling_rate);
}

void MainWindow::cutoff_changed() { settings.cutoff = real_field(cutoff_field, settings.cutoff); }

void MainWindow::aggregation_multiplier_changed()
{
    // Text that is not a valid multiplier stores 1; get_aggregation_multiplier falls back to the
    // stored value instead.
    settings.aggregation_multiplier = aggregation_multiplier_value(text_of(aggregation_multiplier_field), 1);
}

int MainWindow::get_aggregation_multiplier() const
{
    return aggregation_multiplier_value(text_of(aggregation_multiplier_field), settings.aggregation_multiplier);
}

std::vector<std::string> MainWindow::apply_selected_outlets()
{
    // Rebuilt from scratch in list order on every selection change.
    settings.outlet.clear();
    for (int row = 0; row < boundary_list->count(); ++row) {
        const QListWidgetItem* item = boundary_list->item(row);
        if (item->isSelected()) settings.outlet.push_back(item->text().toStdString());
    }
    return settings.outlet;
}

// ---- Run ----

RunSnapshot MainWindow::take_snapshot() const
{
    RunSnapshot snapshot;
    snapshot.inputs = inputs;
    snapshot.settings = settings;
    // The multiplier is read from the field again, so the run uses what the field shows.
    snapshot.settings.aggregation_multiplier = get_aggregation_multiplier();
    snapshot.adjust_flows = adjust_flows_checkbox->isChecked();
    // The project path is included only when a project file is open.
    if (!project_path_.isEmpty()) snapshot.inputs.project_file_path = project_path_.toStdString();
    snapshot.inputs.suggested_outlets = suggested_outlets_;
    return snapshot;
}

void MainWindow::start_cancellable(const QString& what, BackgroundTask::Job job, BackgroundTask::Failure on_failure)
{
    // Refused while any job holds the task, since only one can run at a time.
    if (background_->busy()) return;
    const bool run = what == QStringLiteral("run");
    cancellable_what_ = what;
    // Cleared here rather than by the job, so a Cancel pressed before the
    // worker gets going still counts.
    clear_cancel();
    set_progress_sink(progress_sink_);
    // Only a run gets the weighted stage plan; a filter starts the panel with no stages.
    progress_panel_->start(run ? run_stage_plan() : std::vector<WeightedStage>{});
    background_->start(std::move(job), std::move(on_failure));
}

void MainWindow::end_cancellable()
{
    // Does nothing unless a cancellable job started the panel, so a chooser or grid check ending
    // leaves the sink alone.
    if (!progress_panel_->active()) return;
    set_progress_sink(nullptr);
    // No later job (a chooser, the grid check) may see this one's cancel.
    clear_cancel();
    progress_panel_->finish();
}

void MainWindow::start_run()
{
    if (background_->busy()) return;
    // A bound that is no date-time would otherwise convert more than asked.
    for (const auto& [label, field] : {std::pair{"Convert From", window_from_field}, std::pair{"To", window_to_field}}) {
        const std::string text = field->text().trimmed().toStdString();
        // An empty bound is allowed; only text that fails parsing stops the run.
        if (!text.empty() && !parse_window_time(text)) {
            console_print(std::string("Error: the conversion window's \"") + label + "\" field holds '" + text +
                          "', which is not a date-time YYYY-MM-DD HH:MM[:SS]; the run did not start");
            return;
        }
    }
    // Asks only when there are boundary lines and none is marked as an outlet.
    if (boundary_list->count() > 0 && settings.outlet.empty() &&
        !dialogs_->question(this, QStringLiteral("Run"),
                            QStringLiteral("Every boundary line will be an inflow. Run anyway?")))
        return;
    // -1 stays if the run function never sets an outcome, and the end marker then reads
    // "finished".
    run_outcome_ = -1;
    add_marker(run_start_marker(QDateTime::currentDateTime(), project_path_));
    // Failed or not, the folder then holds the last complete run's products.
    const QString folder = QString::fromStdString(settings.output_folder.value_or(std::string()));
    start_cancellable(
        QStringLiteral("run"), [this, folder, run = run_, snapshot = take_snapshot()]() -> BackgroundTask::Completion {
            run(snapshot);
            return [this, folder] {
                add_marker(run_end_marker(QDateTime::currentDateTime(), project_path_, run_outcome_text(run_outcome_)));
                // The results tab is pointed at the output folder whatever the outcome, as it is
                // on failure below.
                results_tab_->show_run_folder(folder);
            };
        },
        [this, folder](const QString& message) {
            console_print("Error occurred: " + message.toStdString());
            add_marker(run_end_marker(QDateTime::currentDateTime(), project_path_, QStringLiteral("failed")));
            results_tab_->show_run_folder(folder);
        });
}

// ---- WASP Boundaries tab ----

void MainWindow::load_observation_csv()
{
    const QString chosen = dialogs_->open_file(this, QStringLiteral("Open CSV File"),
                                               PlaceMemory::folder(PlaceKind::Observations),
                                               QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    if (chosen.isEmpty()) return;
    PlaceMemory::remember(PlaceKind::Observations, chosen);
    const std::string file = chosen.toStdString();
    // The CSV's folder is where the database is later written.
    const std::string folder = QFileInfo(chosen).absolutePath().toStdString();
    observation_task_->start(
        [this, file, folder]() -> BackgroundTask::Completion {
            auto table = std::make_shared<const ObservationTable>(read_observations(file));
            return [this, table, folder] {
                observations = table;
                observations_path = folder;
                show_observations(observation_table_view, *table);
            };
        },
        // Nothing of an earlier table stays to be written in its place.
        [this, chosen](const QString& why) {
            observations.reset();
            observations_path.reset();
            // Back to the look at start-up: its headers, no rows.
            observation_table_view->setRowCount(0);
            observation_table_view->setColumnCount(static_cast<int>(observation_headers_.size()));
            observation_table_view->setHorizontalHeaderLabels(observation_headers_);
            const QString text = why.contains(chosen) ? why : chosen + QStringLiteral(": ") + why;
            console_print("Observation CSV not loaded: " + text.toStdString() +
                          " (the table is cleared; load a readable CSV to generate the database)");
        });
}

void MainWindow::generate_observation_database()
{
    const auto report_failure = [this](const QString& reason) {
        dialogs_->message(this, MessageKind::Critical, QStringLiteral("Error"),
                          QStringLiteral("An error occurred while creating %1: %2")
                              .arg(QString::fromUtf8(kObservationDatabaseName), reason));
    };
    if (!observations || !observations_path) {
        report_failure(QStringLiteral("no observation table is loaded; load an observation CSV first"));
        return;
    }
    observation_task_->start(
        [this, table = observations, folder = *observations_path]() -> BackgroundTask::Completion {
            write_observation_database(*table, folder);
            return [this] {
                dialogs_->message(this, MessageKind::Information, QStringLiteral("Success"),
                                  QStringLiteral("WASP_Boundaries.sdb created successfully."));
            };
        },
        report_failure);
}

// ---- Filter and review ----

void MainWindow::filter_flows()
{
    start_cancellable(
        QStringLiteral("filter"), [this, snapshot = take_snapshot()]() -> BackgroundTask::Completion {
            auto review = run_face_flow_filter(snapshot, face_holders);
            auto axes = std::make_shared<const ReviewAxes>(review_axes(snapshot));
            return [this, review, axes] {
                // A review that comes back empty leaves the earlier data and the plot button as
                // they were.
                if (!review) return;
                flow_review_data = review;
                review_axes_ = axes;
                plot_flow_button->setEnabled(true);
            };
        },
        [](const QString& message) { console_print("Error in FilterFlow: " + message.toStdString()); });
}

FlowReviewWindow* MainWindow::review_window() const { return review_window_.data(); }

void MainWindow::open_review_window()
{
    if (!flow_review_data) return;
    // Each open replaces any earlier review window, so only one window shows the latest filtered
    // data.
    if (review_window_) {
        review_window_->close();
        delete review_window_;
    }
    // Its own top-level window, not modal; closing it destroys it.
    review_window_ = new FlowReviewWindow(dialogs_, this);
    review_window_->setWindowFlag(Qt::Window);
    review_window_->setAttribute(Qt::WA_DeleteOnClose);
    review_window_->set_flow_data(flow_review_data, review_axes_ ? *review_axes_ : ReviewAxes{});
    review_window_->show();
}

void MainWindow::check_grid()
{
    // Not cancellable and shown without the progress panel; the job returns no completion, so
    // nothing runs on the GUI thread afterwards.
    background_->start(
        [snapshot = take_snapshot()]() -> BackgroundTask::Completion {
            run_grid_check(snapshot);
            return nullptr;
        },
        [](const QString& message) { console_print("Grid check failed: " + message.toStdString()); });
}

}  // namespace vantrel
