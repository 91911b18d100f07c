#include "app/main_window.h"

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
#include <QLineEdit>
#include <QListWidget>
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
#include "app/place_memory.h"
#include "app/output_redirector.h"
#include "app/progress_panel.h"
#include "support/console.h"
#include "support/number_text.h"
#include "support/progress.h"
#include "convert/grid_check.h"
#include "convert/cell_layer_check.h"
#include "convert/cell_polygons.h"
#include "hecras/plan_datasets.h"
#include "convert/run_driver.h"
#include "geometry/shapefile.h"
#include "hecras/plan_check.h"
#include "observations/observation_database.h"
#include "app/results_tab.h"

namespace vantrel {

namespace {

std::string text_of(const QLineEdit* field) { return field->text().toStdString(); }

}  // namespace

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
    results_tab_ = new ResultsTab(dialogs_, tabWidget);
    tabWidget->addTab(results_tab_, tr("Results"));
    for (int column = 0; column < tableWidget->columnCount(); ++column)
        observation_headers_ << tableWidget->horizontalHeaderItem(column)->text();
    const QIcon icon = window_icon(program_data_folder());
    if (!icon.isNull()) setWindowIcon(icon);

    connect(PLOTFLOW, &QPushButton::clicked, this, &MainWindow::open_second_window);
    PLOTFLOW->setEnabled(false);

    connect(actionOpen, &QAction::triggered, this, &MainWindow::openFile);
    connect(actionSave, &QAction::triggered, this, &MainWindow::saveFile);
    connect(actionExit, &QAction::triggered, this, &MainWindow::exit_program);
    connect(actionMakeCellShapefile, &QAction::triggered, this, &MainWindow::make_cell_shapefile_from_plan);
    connect(flow_area_combo, QOverload<int>::of(&QComboBox::activated), this, &MainWindow::flow_area_chosen);
    connect(HECRASGRID, &QPushButton::clicked, this, &MainWindow::HECRAS_GridDialog);
    connect(WASPGRID, &QPushButton::clicked, this, &MainWindow::WASP_GridDialog);
    connect(HECRASPLAN, &QPushButton::clicked, this, &MainWindow::HECRAS_PlanDialog);
    connect(VANTRELOUTPUT, &QPushButton::clicked, this, &MainWindow::VANTREL_OutputDialog);
    connect(EXIT, &QPushButton::clicked, this, &MainWindow::exit_program);
    connect(Output_Folder, &QPushButton::clicked, this, &MainWindow::open_output_folder);

    connect(SEDIMENTCOMBO, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::getSelectedValue);
    connect(UNITCOMBO, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::getSelectedUnitValue);
    connect(BOUNDARIES, &QListWidget::itemSelectionChanged, this, &MainWindow::get_selected_items);

    connect(FLOWCHECKBOX, &QCheckBox::stateChanged, this, &MainWindow::getFlowCheckboxValue);
    AdjustFlows->setChecked(true);
    connect(dateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, &MainWindow::showSelectedDateTime);
    connect(Timeseries, &QPushButton::clicked, this, &MainWindow::load_csv);
    connect(Sqlitedatabase, &QPushButton::clicked, this, &MainWindow::generate_sqlite);

    // One validator for every real field; the C locale keeps "." the point
    // whatever the desktop's language.
    real_validator_ = new QDoubleValidator(this);
    real_validator_->setNotation(QDoubleValidator::StandardNotation);
    QLocale c_locale = QLocale::c();
    c_locale.setNumberOptions(QLocale::RejectGroupSeparator);
    real_validator_->setLocale(c_locale);
    for (QLineEdit* field : {MINVL, MAXVL, INITIALDEPTH}) field->setValidator(real_validator_);
    connect(MINVL, &QLineEdit::textChanged, this, &MainWindow::minvlChanged);
    connect(MAXVL, &QLineEdit::textChanged, this, &MainWindow::maxvlChanged);
    connect(INITIALDEPTH, &QLineEdit::textChanged, this, &MainWindow::DEPTHChanged);
    connect(Specific_Volume_Depth, &QPushButton::clicked, this, &MainWindow::load_specific_volume_depth_csv);
    connect(HECRASTIMESTEP, &QLineEdit::textChanged, this, &MainWindow::HECTIMESTEPChanged);
    for (QLineEdit* field : {SAMPLINGRATE, CUTOFF}) field->setValidator(real_validator_);
    connect(SAMPLINGRATE, &QLineEdit::textChanged, this, &MainWindow::SamplingChanged);
    connect(CUTOFF, &QLineEdit::textChanged, this, &MainWindow::CutoffChanged);

    connect(FILTERFLOW, &QPushButton::clicked, this, &MainWindow::FilterFlow);
    connect(RUN, &QPushButton::clicked, this, &MainWindow::start_run);
    redirector_ = new OutputRedirector(this);
    // Direct on this thread, queued (in order) from a worker.
    connect(redirector_, &OutputRedirector::update_text_signal, this, &MainWindow::updateTextEdit);
    set_console_sink(redirector_);

    connect(HYDROLINK, &QLineEdit::textChanged, this, &MainWindow::Hdyname);
    connect(Aggregation_Multiplier, &QLineEdit::textChanged, this, &MainWindow::AggregationMultiplierChanged);
    multiplier_validator_ = new QIntValidator(1, 9999, this);
    Aggregation_Multiplier->setValidator(multiplier_validator_);
    if (Aggregation_Multiplier->text().trimmed().isEmpty()) Aggregation_Multiplier->setText(QStringLiteral("1"));

    settings = RunSettings{};

    actionCheckGrid_ = new QAction(QCoreApplication::translate("MainWindow", "Check Grid"), this);
    actionCheckGrid_->setObjectName(QStringLiteral("actionCheckGrid"));
    menuFile->insertAction(actionExit, actionCheckGrid_);
    connect(actionCheckGrid_, &QAction::triggered, this, &MainWindow::check_grid);

    QMenu* help = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "Help"));
    actionUserGuide_ = help->addAction(QCoreApplication::translate("MainWindow", "User Guide"));
    connect(actionUserGuide_, &QAction::triggered, this, &MainWindow::open_user_guide);

    progress_panel_ = new ProgressPanel(statusbar);
    statusbar->addWidget(progress_panel_, 1);
    progress_sink_ = new WindowProgressSink(this);
    connect(progress_sink_, &WindowProgressSink::progressed, progress_panel_, &ProgressPanel::show_progress);
    connect(progress_panel_, &ProgressPanel::cancelRequested, this, [] { request_cancel(); });

    connect(background_, &BackgroundTask::busyChanged, this, [this](bool busy) {
        if (!busy) end_cancellable();
        update_busy_widgets();
        emit busyChanged(busy);
        if (!busy && close_when_idle_) {
            close_when_idle_ = false;
            if (close()) QCoreApplication::quit();
        }
    });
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
        background_->wait();
    }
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
    if (!progress_panel_->active()) {
        event->accept();
        return;
    }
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
    Timeseries->setEnabled(idle);
    Sqlitedatabase->setEnabled(idle && observations && observations_path);
}

void MainWindow::update_busy_widgets()
{
    const bool idle = !background_->busy();
    for (QWidget* widget : {HECRASGRID, WASPGRID, HECRASPLAN, VANTRELOUTPUT, Specific_Volume_Depth})
        widget->setEnabled(idle);
    refresh_guidance();  // RUN: idle and every input chosen
    FILTERFLOW->setEnabled(idle && settings.filter_option == FilterOption::On);
    actionOpen->setEnabled(idle);
    actionSave->setEnabled(idle);
    actionCheckGrid_->setEnabled(idle);
    actionMakeCellShapefile->setEnabled(idle);
    flow_area_combo->setEnabled(idle);
}

// ---- Choosers ----

void MainWindow::report_unreadable(const QString& path, const QString& message)
{
    const QString text = message.contains(path) ? message : path + QStringLiteral(": ") + message;
    dialogs_->message(this, MessageKind::Critical, QStringLiteral("Error"), text);
}

void MainWindow::choose_shapefile(QTextEdit* box, std::optional<std::string>& path,
                            std::shared_ptr<const GeometryTable>& table)
{
    const PlaceKind kind = box == HECGRIDTEXT ? PlaceKind::CellShapefile : PlaceKind::WaspGrid;
    const QString chosen = dialogs_->open_file(this, QStringLiteral("Open File"), PlaceMemory::folder(kind),
                                               QStringLiteral("Shapefile (*.shp)"));
    if (chosen.isEmpty()) return;
    PlaceMemory::remember(kind, chosen);
    const std::string file = chosen.toStdString();
    background_->start(
        [this, file, chosen, box, &path, &table]() -> BackgroundTask::Completion {
            auto read = std::make_shared<const GeometryTable>(read_shapefile(file));
            return [this, file, chosen, box, &path, &table, read] {
                box->setPlainText(chosen);
                path = file;
                table = read;
                if (box == HECGRIDTEXT) note_cell_layer_problems();
            };
        },
        [this, chosen](const QString& message) { report_unreadable(chosen, message); });
}

void MainWindow::HECRAS_GridDialog()
{
    choose_shapefile(HECGRIDTEXT, inputs.cell_layer_path, inputs.cell_layer);
}

void MainWindow::WASP_GridDialog() { choose_shapefile(WASPGRIDTEXT, inputs.wasp_grid_path, inputs.wasp_grid); }

void MainWindow::HECRAS_PlanDialog()
{
    const QString chosen = dialogs_->open_file(this, QStringLiteral("Open File"), PlaceMemory::folder(PlaceKind::Plan),
                                               QStringLiteral("HDF (*p*.hdf)"));
    if (chosen.isEmpty()) return;
    PlaceMemory::remember(PlaceKind::Plan, chosen);
    choose_plan(chosen, {});
}

void MainWindow::choose_plan(const QString& chosen, const std::string& area)
{
    const std::string file = chosen.toStdString();
    background_->start(
        [this, file, area]() -> BackgroundTask::Completion {
            auto results = std::make_shared<PlanResults>(read_plan_results(file, area));
            // What the plan check says of it, for the log pane.
            auto notes = std::make_shared<std::vector<std::string>>(report_lines(check_plan(file, results->area)));
            return [this, results, notes] {
                const std::optional<std::string> units = results->units;
                apply_plan(std::move(*results));
                // The unit box follows the plan, as the interval and start do.
                if (units == std::optional<std::string>("SI Units")) UNITCOMBO->setCurrentIndex(0);
                if (units == std::optional<std::string>("US Customary")) UNITCOMBO->setCurrentIndex(1);
                for (const std::string& line : *notes) console_print(line);
                note_cell_layer_problems();
            };
        },
        [this, chosen](const QString& message) { report_unreadable(chosen, message); });
}

void MainWindow::flow_area_chosen(int index)
{
    if (!inputs.plan || index < 0) return;
    const std::string area = flow_area_combo->itemText(index).toStdString();
    if (area == inputs.plan->area) return;
    choose_plan(QString::fromStdString(inputs.plan->path), area);
}

void MainWindow::note_cell_layer_problems()
{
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
    const PlanResults plan = *inputs.plan;
    // A plan without a projection (HEC-RAS 5.0) leaves the CRS to the modeller.
    std::optional<std::string> prj;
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
            return [this, file, chosen, read] {
                HECGRIDTEXT->setPlainText(chosen);
                inputs.cell_layer_path = file;
                inputs.cell_layer = read;
            };
        },
        [this, chosen](const QString& message) { report_unreadable(chosen, message); });
}

void MainWindow::apply_plan(PlanResults results)
{
    HECRAS2DPLAN->setPlainText(QString::fromStdString(results.path));
    {
        // Filled without running flow_area_chosen.
        const QSignalBlocker quiet(flow_area_combo);
        flow_area_combo->clear();
        for (const std::string& area : results.areas) flow_area_combo->addItem(QString::fromStdString(area));
        flow_area_combo->setCurrentText(QString::fromStdString(results.area));
    }
    // Emptying the selection first runs get_selected_items, emptying `outlet`.
    BOUNDARIES->clearSelection();
    BOUNDARIES->clear();
    for (const std::string& name : results.boundary_names) BOUNDARIES->addItem(QString::fromStdString(name));
    get_selected_items();
    if (results.output_interval_seconds) {
        HECRASTIMESTEP->setText(QString::fromStdString(number_text(*results.output_interval_seconds)));
        settings.output_interval_seconds = results.output_interval_seconds;
    }
    if (const auto& start = results.start) {
        // Date, then time: each change runs showSelectedDateTime; the record is
        // then set from the plan itself, also when the editor did not change.
        dateTimeEdit->setDate(QDate(start->Year, start->Month, start->Day));
        dateTimeEdit->setTime(QTime(start->Hour, start->Minute, start->Second));
        settings.start = *start;
    }
    inputs.plan = std::move(results);
}

void MainWindow::VANTREL_OutputDialog()
{
    const QString folder = dialogs_->existing_folder(this, QStringLiteral("Select Folder"),
                                                     PlaceMemory::folder(PlaceKind::OutputFolder));
    PlaceMemory::remember(PlaceKind::OutputFolder, folder);
    settings.output_folder = folder.toStdString();
    VANTRELOUTPUTTEXT->setPlainText(folder);
    copy_staged_csv();
    console_print(*settings.output_folder);
    refresh_guidance();
}

// ---- Log pane ----

void MainWindow::updateTextEdit(const QString& text)
{
    QTextCursor cursor = SNAPSHOT->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line_breaks_.normalise(text));
    cursor.movePosition(QTextCursor::End);
    SNAPSHOT->setTextCursor(cursor);
    SNAPSHOT->ensureCursorVisible();
}

// ---- Settings ----

void MainWindow::getSelectedUnitValue(int) { settings.unit = UNITCOMBO->currentText().toStdString(); }

void MainWindow::minvlChanged() { settings.minimum_depth = real_field_value(text_of(MINVL), settings.minimum_depth); }

void MainWindow::maxvlChanged() { settings.minimum_volume = real_field_value(text_of(MAXVL), settings.minimum_volume); }

void MainWindow::getSelectedValue(int)
{
    const std::string text = SEDIMENTCOMBO->currentText().toStdString();
    if (text != "1" && text != "2") return;
    settings.wasp_layers = layer_count(text, settings.wasp_layers);
    INITIALDEPTH->setEnabled(settings.wasp_layers == 2);
}

void MainWindow::DEPTHChanged()
{
    settings.sediment_initial_depth = real_field_value(text_of(INITIALDEPTH), settings.sediment_initial_depth);
}

void MainWindow::HECTIMESTEPChanged() { settings.time_step_text = text_of(HECRASTIMESTEP); }

void MainWindow::showSelectedDateTime(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    settings.start = StartDateTime{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

void MainWindow::Hdyname() { settings.hydrodynamic_name = text_of(HYDROLINK); }

void MainWindow::getFlowCheckboxValue(int state)
{
    settings.filter_option = filter_option_from_checkbox(state);
    const bool on = settings.filter_option == FilterOption::On;
    SAMPLINGRATE->setEnabled(on);
    CUTOFF->setEnabled(on);
    // The filter button stays off while a run works; it returns when the run ends.
    FILTERFLOW->setEnabled(on && !background_->busy());
}

void MainWindow::SamplingChanged()
{
    settings.sampling_rate = whole_field_value(text_of(SAMPLINGRATE), settings.sampling_rate);
}

void MainWindow::CutoffChanged() { settings.cutoff = real_field_value(text_of(CUTOFF), settings.cutoff); }

void MainWindow::AggregationMultiplierChanged()
{
    settings.aggregation_multiplier = aggregation_multiplier_value(text_of(Aggregation_Multiplier), 1);
}

int MainWindow::get_aggregation_multiplier() const
{
    return aggregation_multiplier_value(text_of(Aggregation_Multiplier), settings.aggregation_multiplier);
}

std::vector<std::string> MainWindow::get_selected_items()
{
    settings.outlet.clear();
    for (int row = 0; row < BOUNDARIES->count(); ++row) {
        const QListWidgetItem* item = BOUNDARIES->item(row);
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
    snapshot.settings.aggregation_multiplier = get_aggregation_multiplier();
    snapshot.adjust_flows = AdjustFlows->isChecked();
    return snapshot;
}

void MainWindow::start_cancellable(const QString& what, BackgroundTask::Job job, BackgroundTask::Failure on_failure)
{
    if (background_->busy()) return;
    cancellable_what_ = what;
    // Cleared here rather than by the job, so a Cancel pressed before the
    // worker gets going still counts.
    clear_cancel();
    set_progress_sink(progress_sink_);
    progress_panel_->start();
    background_->start(std::move(job), std::move(on_failure));
}

void MainWindow::end_cancellable()
{
    if (!progress_panel_->active()) return;
    set_progress_sink(nullptr);
    // No later job (a chooser, the grid check) may see this one's cancel.
    clear_cancel();
    progress_panel_->finish();
}

void MainWindow::start_run()
{
    if (background_->busy()) return;
    run_outcome_ = -1;
    add_marker(run_start_marker(QDateTime::currentDateTime(), project_path_));
    // Failed or not, the folder then holds the last complete run's products.
    const QString folder = QString::fromStdString(settings.output_folder.value_or(std::string()));
    start_cancellable(
        QStringLiteral("run"), [this, folder, run = run_, snapshot = take_snapshot()]() -> BackgroundTask::Completion {
            run(snapshot);
            return [this, folder] {
                add_marker(run_end_marker(QDateTime::currentDateTime(), project_path_, run_outcome_text(run_outcome_)));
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

void MainWindow::load_csv()
{
    const QString chosen = dialogs_->open_file(this, QStringLiteral("Open CSV File"),
                                               PlaceMemory::folder(PlaceKind::Observations),
                                               QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    if (chosen.isEmpty()) return;
    PlaceMemory::remember(PlaceKind::Observations, chosen);
    const std::string file = chosen.toStdString();
    const std::string folder = QFileInfo(chosen).absolutePath().toStdString();
    observation_task_->start(
        [this, file, folder]() -> BackgroundTask::Completion {
            auto table = std::make_shared<const ObservationTable>(read_observations(file));
            return [this, table, folder] {
                observations = table;
                observations_path = folder;
                show_observations(tableWidget, *table);
            };
        },
        // Nothing of an earlier table stays to be written in its place.
        [this, chosen](const QString& why) {
            observations.reset();
            observations_path.reset();
            // Back to the look at start-up: its headers, no rows.
            tableWidget->setRowCount(0);
            tableWidget->setColumnCount(static_cast<int>(observation_headers_.size()));
            tableWidget->setHorizontalHeaderLabels(observation_headers_);
            const QString text = why.contains(chosen) ? why : chosen + QStringLiteral(": ") + why;
            console_print("Observation CSV not loaded: " + text.toStdString() +
                          " (the table is cleared; load a readable CSV to generate the database)");
        });
}

void MainWindow::generate_sqlite()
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

void MainWindow::FilterFlow()
{
    start_cancellable(
        QStringLiteral("filter"), [this, snapshot = take_snapshot()]() -> BackgroundTask::Completion {
            auto review = run_face_flow_filter(snapshot, face_holders);
            auto axes = std::make_shared<const ReviewAxes>(review_axes(snapshot));
            return [this, review, axes] {
                if (!review) return;
                flow_review_data = review;
                review_axes_ = axes;
                PLOTFLOW->setEnabled(true);
            };
        },
        [](const QString& message) { console_print("Error in FilterFlow: " + message.toStdString()); });
}

FlowReviewWindow* MainWindow::review_window() const { return review_window_.data(); }

void MainWindow::open_second_window()
{
    if (!flow_review_data) return;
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
    background_->start(
        [snapshot = take_snapshot()]() -> BackgroundTask::Completion {
            run_grid_check(snapshot);
            return nullptr;
        },
        [](const QString& message) { console_print("Grid check failed: " + message.toStdString()); });
}

}  // namespace vantrel
