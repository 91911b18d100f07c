// The window's project files, minimum depth/volume CSV staging and desktop
// helpers under the offscreen platform, dialogs answered by the test.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include "hecras/plan_access.h"
#include "hecras/plan_information.h"
#include "app/main_window.h"
#include "app/results_tab.h"
#include "results/run_results.h"
#include "sample/sample_project.h"
#include "settings/project_file.h"
#include "support/number_text.h"
#include "tests/app/scripted_dialogs.h"

using vantrel::MainWindow;

namespace {

const int kWaitMs = 60000;

// An empty optional is shown as "<unset>", so an unset path is told apart from an empty string in
// a QCOMPARE.
QString optional_text(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QStringLiteral("<unset>");
}

// What a project file restores or leaves, as lines QCOMPARE shows on a mismatch.
QStringList describe(MainWindow& w)
{
    // Each entry pairs a widget's shown text or state with the value held in inputs or settings,
    // in a fixed order that changes() relies on when it compares entry by entry.
    const vantrel::RunSettings& s = w.settings;
    return {
        "HECGRIDTEXT=" + w.cell_shapefile_path_box->toPlainText(),
        "hecras=" + optional_text(w.inputs.cell_layer_path),
        "HECRAS_CELL=" + QString(w.inputs.cell_layer ? "read" : "none"),
        "WASPGRIDTEXT=" + w.wasp_grid_path_box->toPlainText(),
        "wasp=" + optional_text(w.inputs.wasp_grid_path),
        "WASP=" + QString(w.inputs.wasp_grid ? "read" : "none"),
        "HECRAS2DPLAN=" + w.plan_path_box->toPlainText(),
        "plan=" + (w.inputs.plan ? QString::fromStdString(w.inputs.plan->path) : QStringLiteral("<unset>")),
        "BOUNDARIES=" + QString::number(w.boundary_list->count()),
        "VANTRELOUTPUTTEXT=" + w.output_folder_path_box->toPlainText(),
        "PATH=" + optional_text(s.output_folder),
        "UNITCOMBO=" + w.unit_combo->currentText(),
        "unit=" + QString::fromStdString(s.unit),
        "MINVL=" + w.minimum_depth_field->text(),
        "MinVolume=" + QString::fromStdString(number_text(s.minimum_depth)),
        "MAXVL=" + w.minimum_volume_field->text(),
        "maxVolume=" + QString::fromStdString(number_text(s.minimum_volume)),
        "SEDIMENTCOMBO=" + w.layer_count_combo->currentText(),
        "Num_layer=" + QString::number(s.wasp_layers),
        "INITIALDEPTH=" + w.sediment_depth_field->text() + (w.sediment_depth_field->isEnabled() ? " on" : " off"),
        "Sediment_depth=" + QString::fromStdString(number_text(s.sediment_initial_depth)),
        "HYDROLINK=" + w.hydrodynamic_name_field->text(),
        "Hydro_name=" + QString::fromStdString(s.hydrodynamic_name),
        "HECRASTIMESTEP=" + w.time_step_field->text(),
        "HECTime=" + optional_text(s.time_step_text),
        "CONVERTFROM=" + w.window_from_field->text(),
        "CONVERTTO=" + w.window_to_field->text(),
        "window=" + QString::fromStdString((s.from ? vantrel::start_time_text(*s.from) : std::string("-")) + " to " +
                                           (s.to ? vantrel::start_time_text(*s.to) : std::string("-"))),
        "HDT=" + (s.output_interval_seconds ? QString::fromStdString(vantrel::number_text(*s.output_interval_seconds)) : QStringLiteral("<unset>")),
        "FLOWCHECKBOX=" + QString(w.filter_checkbox->isChecked() ? "on" : "off"),
        "filter fields=" +
            QString(w.sampling_rate_field->isEnabled() && w.cutoff_field->isEnabled() && w.filter_button->isEnabled()
                        ? "on"
                        : "off"),
        "flowcheck=" + QString::number(static_cast<int>(s.filter_option)),
        "SAMPLINGRATE=" + w.sampling_rate_field->text(),
        "samplingRate=" + QString::number(s.sampling_rate),
        "CUTOFF=" + w.cutoff_field->text(),
        "cutoff=" + QString::fromStdString(number_text(s.cutoff)),
        "AdjustFlows=" + QString(w.adjust_flows_checkbox->isChecked() ? "on" : "off"),
        "Aggregation_Multiplier=" + w.aggregation_multiplier_field->text(),
        "multiplier=" + QString::number(w.get_aggregation_multiplier()),
    };
}

// The entries of after that differ from before, as "name=value".
QStringList changes(const QStringList& before, const QStringList& after)
{
    // Entries are compared by position. before.value(i) gives an empty string past its end, so any
    // extra entry in after counts as a change, and entries only in before are ignored.
    QStringList out;
    for (int i = 0; i < after.size(); ++i)
        if (before.value(i) != after[i]) out << after[i];
    return out;
}

// Every line, the last included, is followed by end. QVERIFY in a void helper returns only from
// this helper, and the failure is still recorded for the test.
void write_lines(const QString& path, const QStringList& lines, const char* end = "\n")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& line : lines) file.write(line.toUtf8() + end);
}

QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    // An unreadable file gives a fixed marker instead of empty bytes, so it can never compare
    // equal to an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Empty lines are dropped, so the pane's trailing newline adds no line.
QStringList pane_lines(MainWindow& w) { return w.log_pane->toPlainText().split('\n', Qt::SkipEmptyParts); }

}  // namespace

// Each test function gets a new window and dialogs from init. The sample project and its 18 lines
// are made once in initTestCase and shared.
class WindowFilesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveThenOpenGivesBackWhatAProjectHolds();
    void saveWritesNothingWhileAValueIsUnset_data();
    void saveWritesNothingWhileAValueIsUnset();
    void saveThatCannotWriteSaysWhy();
    void unsavedChangesAreOfferedBeforeTheyAreLost();
    void cancelledOpenChangesNothing();
    void openRestoresEveryLine_data();
    void openRestoresEveryLine();
    void failedOpenKeepsTheEarlierProject_data();
    void failedOpenKeepsTheEarlierProject();
    void openSetsWhatTheCommandLineSets();
    void savedPathsBelowTheProjectAreRelative();
    void saveLogWritesWhatThePaneShows();
    void compareRunsShowsTheirDifference();
    void missingInputsAreLocatedInTheFolderChosen();

    void csvColumns_data();
    void csvColumns();
    void csvAlreadyInTheFolderIsKept();
    void csvStagedBeforeAFolderIsCopiedIntoEveryLaterFolder();
    void csvThatCannotBeCopiedStaysStaged();
    void runAppliesTheLoadedFileName();
    void runTakesTheWindowOfItsFields();

    void outputFolderButton();
    void userGuideOpensTheManual();

private:
    // The window's busy() covers file reads on the worker, so every action that reads files must
    // be followed by this wait.
    void wait_idle() { QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), kWaitMs); }
    // Opens the sample's project file as File > Open does.
    void open(const QString& path)
    {
        // The single answer is the path returned by the Open dialog.
        dialogs->answers = {path};
        window->open_action->trigger();
        wait_idle();
    }
    QString sample_file(const char* name) const { return QDir(sample_dir).filePath(name); }
    // The sample's project file with line n (1-based) set to text, cut to count lines.
    QString project_with(const QString& name, int line, const QString& text, int count = 18)
    {
        QStringList lines = sample_lines;
        if (line >= 1) lines[line - 1] = text;
        while (lines.size() > count) lines.removeLast();
        const QString path = QDir(sample_dir).filePath(name);
        write_lines(path, lines);
        return path;
    }

    // The temporary folder is shared by every test function, so files written by one test may
    // still be there in a later one.
    QTemporaryDir folder;
    QString sample_dir;
    QStringList sample_lines;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
};

// The sample is made once and its project read into sample_lines, split on any line ending.
// Exactly 18 lines are required, since tests index lines up to 17.
void WindowFilesTest::initTestCase()
{
    QVERIFY(folder.isValid());
    sample_dir = folder.filePath("sample");
    vantrel::make_sample_project(sample_dir.toStdString());
    sample_lines = QString::fromUtf8(bytes_of(sample_file(vantrel::kSampleProjectFile)))
                       .split(QRegularExpression("\r\n|\n|\r"), Qt::SkipEmptyParts);
    QCOMPARE(sample_lines.size(), 18);
}

// Inputs and output folder in the project's folder are written relative to
// it, and the project opens from any working folder; elsewhere they stay whole.
void WindowFilesTest::savedPathsBelowTheProjectAreRelative()
{
    // again.txt is saved beside the inputs, so its first four lines are bare names; away.txt, one
    // folder away, gets a cleaned absolute path.
    open(sample_file(vantrel::kSampleProjectFile));
    const QString again = sample_file("again.txt");
    QVERIFY(window->save_project(again));
    QStringList lines = QString::fromUtf8(bytes_of(again)).split('\n');
    QCOMPARE(lines.mid(0, 4), (QStringList{vantrel::kSampleCellsFile, vantrel::kSampleWaspFile,
                                           vantrel::kSamplePlanFile, vantrel::kSampleOutputFolder}));
    QVERIFY(QDir(folder.path()).mkpath("other"));
    const QString away = folder.filePath("other/away.txt");
    QVERIFY(window->save_project(away));
    lines = QString::fromUtf8(bytes_of(away)).split('\n');
    QCOMPARE(lines[0], QDir::cleanPath(sample_file(vantrel::kSampleCellsFile)));

    const QString working = QDir::currentPath();
    // The working folder is switched to the folder above the sample for the open, so the relative
    // names must resolve against the project's own folder. It is restored just after.
    QVERIFY(QDir::setCurrent(folder.path()));
    window = std::make_unique<MainWindow>(dialogs);
    open(again);
    QDir::setCurrent(working);
    QVERIFY(dialogs->messages.empty());
    // The plan's path comes back absolute and cleaned, built from the project's folder.
    QCOMPARE(window->inputs.plan->path, QDir::cleanPath(sample_file(vantrel::kSamplePlanFile)).toStdString());
}

void WindowFilesTest::saveLogWritesWhatThePaneShows()
{
    // The pane text is set directly, with no run.
    window->log_pane->setPlainText(QStringLiteral("Reading HEC-RAS 2D Ouput\nRun cancelled"));
    const QString path = folder.filePath("log.txt");
    dialogs->answers = {path};
    window->findChild<QAction*>("actionSaveLog")->trigger();
    // The saved file holds the pane's text followed by one newline.
    QCOMPARE(bytes_of(path), QByteArray("Reading HEC-RAS 2D Ouput\nRun cancelled\n"));
    // A cancelled dialog writes nothing.
    dialogs->answers = {QString()};
    window->findChild<QAction*>("actionSaveLog")->trigger();
    QVERIFY(!QFileInfo::exists(folder.filePath("log (2).txt")));
}

// Two runs of the sample apart in their minimum depth: the log pane names the
// largest difference, the Results tab shows the first minus the second.
void WindowFilesTest::compareRunsShowsTheirDifference()
{
    MainWindow& w = *window;
    open(sample_file(vantrel::kSampleProjectFile));
    // The sample's outlet line is marked before either run starts.
    for (QListWidgetItem* item : w.boundary_list->findItems(vantrel::kSampleOutletLine, Qt::MatchExactly))
        item->setSelected(true);
    const QString out_a = folder.filePath("run a"), out_b = folder.filePath("run b");
    // Both runs go to separate folders, each chosen with the output-folder button, and only run b
    // has a minimum depth of 3.0.
    for (const QString& out : {out_a, out_b}) {
        QVERIFY(QDir().mkpath(out));
        dialogs->answers = {out};
        w.output_folder_button->click();
        if (out == out_b) w.minimum_depth_field->setText("3.0");
        w.start_run();
        wait_idle();
        // After the window is idle, the tab still reads the finished run's folder on its own
        // worker, so it is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(!w.results_tab()->busy(), kWaitMs);
        QVERIFY2(w.results_tab()->results(), qPrintable(w.log_pane->toPlainText()));
    }
    // The comparison takes two folder answers, the first and then the second; the depth shown is
    // first minus second.
    dialogs->answers = {out_a, out_b};
    w.findChild<QAction*>("actionCompareRuns")->trigger();
    wait_idle();
    QVERIFY2(w.log_pane->toPlainText().contains("The runs differ: the largest relative difference"),
             qPrintable(w.log_pane->toPlainText()));
    const vantrel::RunResults a = vantrel::read_run_results(out_a.toStdString());
    const vantrel::RunResults b = vantrel::read_run_results(out_b.toStdString());
    const vantrel::RunResults* shown = w.results_tab()->results();
    QVERIFY(shown);
    QCOMPARE(shown->depth.size(), a.depth.size());
    bool apart = false;
    for (std::size_t i = 0; i < a.depth.size(); ++i) {
        QCOMPARE(shown->depth[i], a.depth[i] - b.depth[i]);
        // At least one non-zero difference proves the two runs really differ.
        apart = apart || shown->depth[i] != 0;
    }
    QVERIFY(apart);

    // A folder that holds no run is named, and the difference stays shown.
    w.log_pane->clear();
    // The first answer is the temporary root, which holds no run.
    dialogs->answers = {folder.path(), out_b};
    w.findChild<QAction*>("actionCompareRuns")->trigger();
    wait_idle();
    QVERIFY2(w.log_pane->toPlainText().contains("Error: the runs were not compared: " + folder.path()),
             qPrintable(w.log_pane->toPlainText()));
    // The same results object is still shown, compared by pointer.
    QCOMPARE(w.results_tab()->results(), shown);
}

// A project whose inputs moved: the first missing one is named and located,
// the others are found beside it; declined, the open is refused as before.
void WindowFilesTest::missingInputsAreLocatedInTheFolderChosen()
{
    const QString gone = folder.filePath("gone");
    QStringList lines = sample_lines;
    lines[0] = gone + "/" + vantrel::kSampleCellsFile;
    lines[1] = gone + "/" + vantrel::kSampleWaspFile;
    lines[2] = gone + "/" + vantrel::kSamplePlanFile;
    const QString moved = folder.filePath("moved.txt");
    write_lines(moved, lines);

    // No reply is queued, so the question gets "no" and the open is refused with one message.
    open(moved);  // declined
    QCOMPARE(dialogs->questions.size(), 1);
    QVERIFY2(dialogs->questions[0].contains("line 1, the HEC-RAS cell shapefile, names a file that does not exist:\n" +
                                            lines[0]),
             qPrintable(dialogs->questions[0]));
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    QVERIFY(!window->inputs.plan);

    dialogs->replies = {true};
    // The answers are the project for the Open dialog, then the cells file for the Locate dialog.
    dialogs->answers = {moved, sample_file(vantrel::kSampleCellsFile)};
    window->open_action->trigger();
    wait_idle();
    QCOMPARE(dialogs->questions.size(), 2);
    QCOMPARE(dialogs->asked.last(), "Locate " + QString(vantrel::kSampleCellsFile) + "|" + folder.path() +
                                        "|Shapefile (*.shp)");
    // The message count is still 1, left from the refused open, so the open that found its inputs
    // showed no new message.
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    QVERIFY(window->inputs.plan);
    // The plan and WASP grid were never chosen by hand; they are found beside the located cells
    // file in sample_dir.
    QCOMPARE(window->inputs.plan->path, sample_file(vantrel::kSamplePlanFile).toStdString());
    QCOMPARE(*window->inputs.wasp_grid_path, sample_file(vantrel::kSampleWaspFile).toStdString());
    QVERIFY2(window->log_pane->toPlainText().contains("line 3, the plan results file: located at " +
                                                      sample_file(vantrel::kSamplePlanFile)),
             qPrintable(window->log_pane->toPlainText()));
}

void WindowFilesTest::init()
{
    // The dialogs are made before the window that takes them; their constructor also clears the
    // settings stored in this process.
    dialogs = std::make_shared<ScriptedDialogs>();
    window = std::make_unique<MainWindow>(dialogs);
}

void WindowFilesTest::cleanup()
{
    // The window is destroyed before the dialogs it was given.
    window.reset();
    dialogs.reset();
}

void WindowFilesTest::saveThenOpenGivesBackWhatAProjectHolds()
{
    MainWindow& w = *window;
    open(sample_file(vantrel::kSampleProjectFile));
    QVERIFY(w.inputs.plan);
    // Every saved setting away from the sample's value.
    w.unit_combo->setCurrentIndex(1);
    w.minimum_depth_field->clear();  // the whole zero, written "0"
    w.minimum_volume_field->setText("12.5");
    w.layer_count_combo->setCurrentIndex(1);
    w.sediment_depth_field->setText("0.25");
    w.hydrodynamic_name_field->setText("Bay");
    w.filter_checkbox->setChecked(true);
    w.sampling_rate_field->setText("20");
    w.cutoff_field->setText("1.5");
    w.adjust_flows_checkbox->setChecked(false);
    w.aggregation_multiplier_field->setText("3");
    const QString out = folder.filePath("elsewhere");
    dialogs->answers = {out};
    // "elsewhere" is never created; choosing it only sets the output folder.
    w.output_folder_button->click();
    // Stored after the 18 lines: the outlet selection and the area; not
    // stored: a start changed by hand.
    w.boundary_list->item(0)->setSelected(true);
    const QString outlet = w.boundary_list->item(0)->text();
    const QString area = QString::fromStdString(w.inputs.plan->area);
    w.start_date_field->setDateTime(QDateTime(QDate(2030, 5, 6), QTime(7, 8, 9)));
    // A bound of the conversion window written without seconds comes back with them.
    w.window_from_field->setText("2021-01-01 01:00");
    w.window_to_field->setText(" 2021-01-01 03:30:00 ");
    // The snapshot taken before saving, with both bounds written with seconds, is what the
    // reopened window must show.
    QStringList saved = describe(w);
    saved.replaceInStrings(QRegularExpression("^CONVERTFROM=.*$"), "CONVERTFROM=2021-01-01 01:00:00");
    saved.replaceInStrings(QRegularExpression("^CONVERTTO=.*$"), "CONVERTTO=2021-01-01 03:30:00");

    const QString project = folder.filePath("round trip.txt");
    dialogs->answers = {project};
    w.findChild<QAction*>("actionSaveAs")->trigger();
    // Save As starts where the project opened before lies.
    QCOMPARE(dialogs->asked.last(), "Save file|" + QFileInfo(sample_file(vantrel::kSampleProjectFile)).absolutePath() +
                                        "|Configuration files (*.txt)");
    QCOMPARE(w.windowTitle(), project);
    const QStringList lines = QString::fromUtf8(bytes_of(project)).split('\n');
    // The text ends with a newline, so split gives 22 lines plus one empty string.
    QCOMPARE(lines.size(), 23);  // 18 lines and four named ones, each ended
    QCOMPARE(lines.mid(18, 4), (QStringList{"Outlet=" + outlet, "Area=" + area, "From=2021-01-01 01:00:00",
                                            "To=2021-01-01 03:30:00"}));
    QCOMPARE(lines.mid(4, 14), (QStringList{"English", "0", "12.5", "2", "0", "2", "Bay", "600.0",
                                            "2030,5,6,7,8,9", "0.25", "20", "1.5", "0", "3"}));
    // The inputs lie below the project's folder: written relative to it.
    QCOMPARE(lines[0], QString("sample/") + vantrel::kSampleCellsFile);
    // Written beside and renamed over: nothing else is left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QStringList{"round trip*"}, QDir::Files), QStringList{"round trip.txt"});

    // The earlier window goes first: its end gives the console back.
    window.reset();
    window = std::make_unique<MainWindow>(dialogs);
    open(project);
    QCOMPARE(window->windowTitle(), project);
    // The Open dialog now starts where the project was last saved.
    QCOMPARE(dialogs->asked.last(), "Open file|" + folder.path() + "|Configuration files (*.txt)");
    QStringList expected = saved;
    // The emptied minimum depth comes back as the real zero its line holds.
    expected.replaceInStrings(QRegularExpression("^MINVL=$"), "MINVL=0.0");
    expected.replaceInStrings(QRegularExpression("^MinVolume=0$"), "MinVolume=0.0");
    QCOMPARE(describe(*window), expected);
    // The project's own outlets: nothing else is marked, nothing said.
    QCOMPARE(window->settings.outlet, std::vector<std::string>{outlet.toStdString()});
    QCOMPARE(window->boundary_list->selectedItems().size(), 1);
    QCOMPARE(window->boundary_list->selectedItems()[0]->text(), outlet);
    QCOMPARE(window->start_date_field->dateTime(), QDateTime(QDate(2021, 1, 1), QTime(0, 0, 0)));
    QVERIFY(dialogs->messages.empty());
    QVERIFY(window->log_pane->toPlainText().isEmpty());
    QVERIFY(!window->modified());
}

void WindowFilesTest::saveWritesNothingWhileAValueIsUnset_data()
{
    // The count is never 4, so every row leaves at least one input unchosen.
    QTest::addColumn<int>("chosen");  // how many of cells, grid, plan, folder are chosen
    QTest::newRow("nothing chosen") << 0;
    QTest::newRow("cells only") << 1;
    QTest::newRow("no plan") << 2;
    QTest::newRow("no output folder") << 3;
}

void WindowFilesTest::saveWritesNothingWhileAValueIsUnset()
{
    QFETCH(int, chosen);
    MainWindow& w = *window;
    const QStringList answers = {sample_file(vantrel::kSampleCellsFile), sample_file(vantrel::kSampleWaspFile),
                                 sample_file(vantrel::kSamplePlanFile), folder.filePath("out")};
    QPushButton* choosers[] = {w.cell_shapefile_button, w.wasp_grid_button, w.plan_button, w.output_folder_button};
    for (int i = 0; i < chosen; ++i) {
        dialogs->answers = {answers[i]};
        choosers[i]->click();
        // Choosing an input reads it on the worker, so each choice is waited for before the next
        // one.
        wait_idle();
    }
    const QString project = folder.filePath("kept.txt");
    // The file already exists with other text, to show a refused save leaves it untouched.
    write_lines(project, {"earlier"});
    const QString title = w.windowTitle();
    dialogs->answers = {project};
    // The count of file dialogs asked is kept, to prove no Save dialog opened.
    const int asked = dialogs->asked.size();
    w.save_action->trigger();
    QCOMPARE(bytes_of(project), QByteArray("earlier\n"));
    QCOMPARE(w.windowTitle(), title);
    // Said at once, naming what is missing, before a name is asked for.
    QCOMPARE(dialogs->asked.size(), asked);
    QCOMPARE(int(dialogs->messages.size()), 1);
    QCOMPARE(dialogs->messages[0].title, QStringLiteral("Project Not Saved"));
    const QString text = dialogs->messages[0].text;
    const QStringList names = {"HEC-RAS 2D Grid (.shp)", "WASP Grid (.shp)", "HEC-RAS 2D Plan Output (.hdf)",
                               "Output Folder"};
    // A name appears in the message exactly when its input was not chosen; with chosen = 2, the
    // plan and the output folder are named, the cells and the WASP grid are not.
    for (int i = 0; i < names.size(); ++i) QCOMPARE(text.contains(names[i]), i >= chosen);
}

void WindowFilesTest::saveThatCannotWriteSaysWhy()
{
    MainWindow& w = *window;
    open(sample_file(vantrel::kSampleProjectFile));
    // A folder stands where the project's file would be renamed to.
    const QString blocked = folder.filePath("blocked.txt");
    QVERIFY(QDir().mkpath(blocked + "/inside"));
    dialogs->answers = {blocked};
    // The failed save returns false and shows one critical message naming the path.
    QVERIFY(!w.save_project_file_as());
    QCOMPARE(int(dialogs->messages.size()), 1);
    QCOMPARE(dialogs->messages[0].kind, vantrel::MessageKind::Critical);
    QVERIFY2(dialogs->messages[0].text.contains(blocked), qPrintable(dialogs->messages[0].text));

    // A name without an extension gets ".txt".
    dialogs->answers = {folder.filePath("bare")};
    // The bare name is saved as "bare.txt", and that path becomes the project's.
    QVERIFY(w.save_project_file_as());
    QVERIFY(QFileInfo(folder.filePath("bare.txt")).isFile());
    QCOMPARE(w.project_path(), folder.filePath("bare.txt"));
}

void WindowFilesTest::unsavedChangesAreOfferedBeforeTheyAreLost()
{
    MainWindow& w = *window;
    open(project_with("unsaved.txt", 0, QString()));
    const QString project = w.project_path();
    QVERIFY(!w.modified());
    QCOMPARE(w.windowTitle(), project);
    w.hydrodynamic_name_field->setText("Changed");
    QVERIFY(w.modified());
    QCOMPARE(w.windowTitle(), project + "*");

    // Cancel keeps everything: no open dialog, the window stays.
    dialogs->save_choices = {vantrel::SaveChoice::Cancel};
    const int asked = dialogs->asked.size();
    w.open_action->trigger();
    QCOMPARE(dialogs->save_asked, QStringList{"Unsaved Changes|Save changes?"});
    QCOMPARE(dialogs->asked.size(), asked);
    // The window is shown before close so that isVisible() can show the close was refused.
    w.show();
    dialogs->save_choices = {vantrel::SaveChoice::Cancel};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(w.hydrodynamic_name_field->text(), QStringLiteral("Changed"));

    // Save writes the project, then Exit goes on.
    const QByteArray before = bytes_of(project);
    // Save writes the project, after which close goes ahead and the window is no longer marked
    // modified.
    dialogs->save_choices = {vantrel::SaveChoice::Save};
    QVERIFY(w.close());
    QVERIFY(bytes_of(project) != before);
    QVERIFY(bytes_of(project).contains("Changed"));
    QVERIFY(!w.modified());
    QCOMPARE(w.windowTitle(), project);

    // Nothing changed: nothing asked.
    dialogs->save_asked.clear();
    w.show();
    QVERIFY(w.close());
    QVERIFY(dialogs->save_asked.isEmpty());
}

void WindowFilesTest::cancelledOpenChangesNothing()
{
    MainWindow& w = *window;
    const QStringList before = describe(w);
    const QString title = w.windowTitle();
    // No answer is queued, so the Open dialog is cancelled.
    w.open_action->trigger();
    QCOMPARE(w.windowTitle(), title);
    QVERIFY(!w.busy());
    QCOMPARE(describe(w), before);
    QVERIFY(dialogs->messages.empty());
}

void WindowFilesTest::openRestoresEveryLine_data()
{
    QTest::addColumn<int>("line");      // the line changed (0: none)
    QTest::addColumn<QString>("text");  // its text
    QTest::addColumn<int>("count");     // lines kept
    QTest::addColumn<bool>("adjust");   // adjust_flows_checkbox before the open
    QTest::addColumn<QStringList>("changed");  // what the open changes on a fresh window

    const QString cells = sample_file(vantrel::kSampleCellsFile);
    const QString grid = sample_file(vantrel::kSampleWaspFile);
    const QString plan = sample_file(vantrel::kSamplePlanFile);
    const QString out = sample_file(vantrel::kSampleOutputFolder);
    // Entries every successful open changes on a new window, whatever line is varied; BOUNDARIES=2
    // is the count of the sample's boundary lines.
    const QStringList inputs = {"HECGRIDTEXT=" + cells, "hecras=" + cells, "HECRAS_CELL=read", "WASPGRIDTEXT=" + grid,
                                "wasp=" + grid, "WASP=read", "HECRAS2DPLAN=" + plan, "plan=" + plan,
                                "BOUNDARIES=2", "VANTRELOUTPUTTEXT=" + out, "PATH=" + out};
    // The plan sets the time step; the window starts with the filter
    // setting 1 and its box unchecked.
    const QStringList plan_values = {"HECRASTIMESTEP=600.0", "HECTime=600.0", "HDT=600.0"};

    QTest::newRow("line 10 ' 2' is off") << 10 << " 2" << 18 << true
                                        << (inputs + plan_values + QStringList{"flowcheck=0"});
    QTest::newRow("line 10 '2' is on") << 10 << "2" << 18 << true
                                      << (inputs + plan_values +
                                          QStringList{"FLOWCHECKBOX=on", "filter fields=on", "flowcheck=2"});
    QTest::newRow("line 17 ' true ' is on") << 17 << " true " << 18 << false
                                           << (inputs + plan_values + QStringList{"flowcheck=0", "AdjustFlows=on"});
    QTest::newRow("line 17 '0' is off") << 17 << "0" << 18 << true
                                       << (inputs + plan_values + QStringList{"flowcheck=0", "AdjustFlows=off"});
    // With 16 lines the checkbox keeps its state from before the open, whichever it was, so
    // AdjustFlows is not in the changes.
    QTest::newRow("16 lines leave AdjustFlows on") << 0 << "" << 16 << true
                                                  << (inputs + plan_values + QStringList{"flowcheck=0"});
    QTest::newRow("16 lines leave AdjustFlows off") << 0 << "" << 16 << false
                                                   << (inputs + plan_values + QStringList{"flowcheck=0"});
    // 2.9 becomes a multiplier of 2. "-3" is shown in the field but leaves the multiplier as it
    // was, and "many" changes neither.
    QTest::newRow("line 18 2.9 gives 2") << 18 << "2.9" << 18 << true
                                        << (inputs + plan_values +
                                            QStringList{"flowcheck=0", "Aggregation_Multiplier=2", "multiplier=2"});
    QTest::newRow("line 18 -3 gives the text -3") << 18 << "-3" << 18 << true
                                                 << (inputs + plan_values +
                                                     QStringList{"flowcheck=0", "Aggregation_Multiplier=-3"});
    QTest::newRow("line 18 not a number is skipped") << 18 << "many" << 18 << true
                                                    << (inputs + plan_values + QStringList{"flowcheck=0"});
    QTest::newRow("line 12 time step from the file, HDT from the plan")
        << 12 << "1200" << 18 << true
        << (inputs + QStringList{"HECRASTIMESTEP=1200.0", "HECTime=1200.0", "HDT=600.0", "flowcheck=0"});
}

void WindowFilesTest::openRestoresEveryLine()
{
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(bool, adjust);
    QFETCH(QStringList, changed);
    MainWindow& w = *window;
    // The checkbox is set before the snapshot, so only what the open itself changes appears in the
    // changes.
    w.adjust_flows_checkbox->setChecked(adjust);
    const QStringList before = describe(w);
    const QString project = project_with(QStringLiteral("variant.txt"), line, text, count);
    open(project);
    QCOMPARE(w.windowTitle(), project);
    QCOMPARE(changes(before, describe(w)), changed);
    QVERIFY(dialogs->messages.empty());
    // The only pane line is the note about the outlet the plan suggests.
    QCOMPARE(pane_lines(w), QStringList{"Marked the outlets the plan suggests: \"Downstream Outlet\". Check them before the run."});
}

void WindowFilesTest::failedOpenKeepsTheEarlierProject_data()
{
    QTest::addColumn<int>("line");      // the line changed (0: none)
    QTest::addColumn<QString>("text");  // its text
    QTest::addColumn<int>("count");     // lines kept
    QTest::addColumn<QStringList>("says");  // what the box names besides the project file

    // Names in the project resolve against the project's folder, so "nowhere.shp" is reported
    // under sample_dir.
    const QString nowhere = QDir(sample_dir).filePath("nowhere");
    QTest::newRow("line 1 names no shapefile")
        << 1 << "nowhere.shp" << 18 << QStringList{"line 1, the HEC-RAS cell shapefile", nowhere + ".shp"};
    QTest::newRow("line 2 names no shapefile")
        << 2 << "nowhere.shp" << 18 << QStringList{"line 2, the WASP grid shapefile", nowhere + ".shp"};
    QTest::newRow("line 3 names no plan")
        << 3 << "nowhere.p01.hdf" << 18 << QStringList{"line 3, the plan results file", nowhere + ".p01.hdf"};
    QTest::newRow("line 3 names a shapefile")
        << 3 << QString(vantrel::kSampleWaspFile) << 18
        << QStringList{"line 3, the plan results file", sample_file(vantrel::kSampleWaspFile)};
    QTest::newRow("line 6 holds no number") << 6 << "abc" << 18 << QStringList{"line 6, the minimum depth", "'abc'"};
    QTest::newRow("line 8 '3' is no layer count") << 8 << "3" << 18 << QStringList{"line 8, the number of layers", "'3'"};
    // With 12 or 13 lines the first missing line reported is 14; with 3 lines the message gives
    // the line count.
    QTest::newRow("12 lines") << 0 << "" << 12 << QStringList{"line 14, the sediment layer depth, is missing"};
    QTest::newRow("13 lines") << 0 << "" << 13 << QStringList{"line 14"};
    QTest::newRow("3 lines") << 0 << "" << 3 << QStringList{"the file has 3 lines"};
    // -1 opens absent.txt, which is never written.
    QTest::newRow("no project file") << -1 << "" << 18 << QStringList{"cannot read the project file"};
}

// An open that cannot use every line leaves the earlier project in place,
// title, fields, tables and plan alike, and says why.
void WindowFilesTest::failedOpenKeepsTheEarlierProject()
{
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QStringList, says);
    MainWindow& w = *window;
    // The earlier project differs from the sample in every field the open sets.
    QStringList earlier_lines = sample_lines;
    earlier_lines[4] = "English";
    earlier_lines[5] = "0.5";
    earlier_lines[9] = "2";
    earlier_lines[10] = "Earlier";
    earlier_lines[14] = "20";
    earlier_lines[15] = "1.5";
    earlier_lines[16] = "0";
    earlier_lines[17] = "4";
    const QString earlier = sample_file("earlier.txt");
    write_lines(earlier, earlier_lines);
    open(earlier);
    QCOMPARE(w.windowTitle(), earlier);
    // A hand-marked outlet makes the kept state differ from what any open would mark, so a reset
    // would show.
    w.boundary_list->item(0)->setSelected(true);
    const QStringList before = describe(w);
    // The shared table pointers are kept and compared by identity after the failed open, to show
    // the tables were not replaced.
    const auto cells = w.inputs.cell_layer, grid = w.inputs.wasp_grid;
    const vantrel::PlanFileOpening plan = vantrel::file_of(*w.inputs.plan).opening();
    const std::vector<std::string> outlet = w.settings.outlet;

    const QString project = line < 0 ? sample_file("absent.txt") : project_with("variant.txt", line, text, count);
    open(project);
    QCOMPARE(w.windowTitle(), earlier);
    QCOMPARE(describe(w), before);
    QVERIFY(w.inputs.cell_layer == cells && w.inputs.wasp_grid == grid);
    QVERIFY(vantrel::file_of(*w.inputs.plan).is_opening(plan));
    QCOMPARE(w.settings.outlet, outlet);
    // The open action is enabled again after the failure.
    QVERIFY(w.open_action->isEnabled());
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    const ShownMessage& box = dialogs->messages[0];
    QCOMPARE(box.kind, vantrel::MessageKind::Critical);
    QCOMPARE(box.title, QStringLiteral("Error"));
    QVERIFY2(box.text.startsWith("The project " + project + " was not opened: "), qPrintable(box.text));
    for (const QString& part : says) QVERIFY2(box.text.contains(part), qPrintable(box.text + "\nlacks " + part));
}

// File > Open and `vantrel-cli run` read one file the same way.
void WindowFilesTest::openSetsWhatTheCommandLineSets()
{
    MainWindow& w = *window;
    const QString project = project_with(QStringLiteral("all set.txt"), 10, "2");
    open(project);
    const vantrel::ProjectFile read = vantrel::read_project_file(project.toStdString());
    vantrel::RunSettings expected;
    vantrel::apply_project_settings(read, expected);
    const vantrel::RunSettings& got = w.settings;
    QCOMPARE(got.output_folder, expected.output_folder);
    QCOMPARE(got.unit, expected.unit);
    QVERIFY(got.minimum_depth == expected.minimum_depth && got.minimum_volume == expected.minimum_volume);
    QCOMPARE(got.wasp_layers, expected.wasp_layers);
    QVERIFY(got.sediment_initial_depth == expected.sediment_initial_depth);
    QCOMPARE(got.hydrodynamic_name, expected.hydrodynamic_name);
    QCOMPARE(got.time_step_text, expected.time_step_text);
    QVERIFY(got.filter_option == expected.filter_option);
    QCOMPARE(got.sampling_rate, expected.sampling_rate);
    QVERIFY(got.cutoff == expected.cutoff);
    QCOMPARE(w.get_aggregation_multiplier(), expected.aggregation_multiplier);
    QCOMPARE(w.adjust_flows_checkbox->isChecked(), read.adjust_flows.value_or(true));
    QCOMPARE(w.inputs.cell_layer_path, read.cells_shapefile);
}

// ---- Minimum depth/volume CSV ----

void WindowFilesTest::csvColumns_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("title");  // "" for no box
    QTest::addColumn<bool>("staged");
    QTest::newRow("exact names") << QByteArray("Segment,Minimum Volume,Minimum Depth\n3,100,0.5\n") << "CSV Staged"
                                 << true;
    // Names are trimmed, extra columns are allowed and order is free, but the match is
    // case-sensitive, as the lower-case row shows.
    QTest::newRow("padded names, other columns, any order")
        << QByteArray(" Minimum Depth ,Note, Segment ,Minimum Volume \n3,x,100,0.5\n") << "CSV Staged" << true;
    QTest::newRow("header only") << QByteArray("Segment,Minimum Volume,Minimum Depth\n") << "CSV Staged" << true;
    QTest::newRow("lower-case segment") << QByteArray("segment,Minimum Volume,Minimum Depth\n3,100,0.5\n")
                                        << "Invalid CSV" << false;
    QTest::newRow("no depth") << QByteArray("Segment,Minimum Volume\n3,100\n") << "Invalid CSV" << false;
    // An empty file or ragged rows give a critical "Error", not the column warning.
    QTest::newRow("empty file") << QByteArray("") << "Error" << false;
    QTest::newRow("not a table") << QByteArray("a,b\n1,2,3,4\n") << "Error" << false;
}

void WindowFilesTest::csvColumns()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, title);
    QFETCH(bool, staged);
    MainWindow& w = *window;
    const QString path = folder.filePath("limits.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(csv);
    file.close();
    dialogs->answers = {path};
    w.minimum_csv_button->click();
    // The empty field between the bars is the dialog's folder, because no output folder was chosen
    // yet.
    QCOMPARE(dialogs->asked, QStringList{"Load Minimum Depth/Volume CSV||CSV Files (*.csv);;All Files (*)"});
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    const ShownMessage& box = dialogs->messages[0];
    QCOMPARE(box.title, title);
    // Unless a file is staged, the name stays "specific_volume_depth.csv".
    QCOMPARE(w.settings.minimum_csv_file_name, std::string(staged ? "limits.csv" : "specific_volume_depth.csv"));
    if (title == "Invalid CSV") {
        QCOMPARE(box.kind, vantrel::MessageKind::Warning);
        QCOMPARE(box.text, QStringLiteral("Missing required columns. CSV must include: ['Minimum Depth', "
                                          "'Minimum Volume', 'Segment']"));
        QVERIFY(w.log_pane->toPlainText().isEmpty());
    } else if (title == "Error") {
        QCOMPARE(box.kind, vantrel::MessageKind::Critical);
        QVERIFY2(box.text.startsWith("An error occurred while loading the CSV: "), qPrintable(box.text));
        // The prefix is 41 characters long, so more than 45 means at least five characters of
        // detail follow it.
        QVERIFY(box.text.size() > 45);
        QVERIFY2(pane_lines(w).value(0).startsWith("Error loading specific_volume_depth CSV: "),
                 qPrintable(w.log_pane->toPlainText()));
    } else {
        QCOMPARE(box.kind, vantrel::MessageKind::Information);
        QCOMPARE(box.text, QStringLiteral("CSV validated. Please select an Output Folder; the file will be copied "
                                          "and applied during Run Vantrel."));
        QCOMPARE(pane_lines(w), QStringList{"limits.csv selected; awaiting output folder selection to copy."});
    }
    // A rejected file leaves an earlier staging as it was.
    if (!staged) {
        const QString good = folder.filePath("good.csv");
        write_lines(good, {"Segment,Minimum Volume,Minimum Depth"});
        // The good file is staged first, then the rejected file is chosen again, and the staging
        // must stay on good.csv.
        dialogs->answers = {good, path};
        w.minimum_csv_button->click();
        w.minimum_csv_button->click();
        QCOMPARE(w.settings.minimum_csv_file_name, std::string("good.csv"));
    }
}

void WindowFilesTest::csvAlreadyInTheFolderIsKept()
{
    MainWindow& w = *window;
    QTemporaryDir out;
    const QString kept = QDir(out.path()).filePath("limits.csv");
    write_lines(kept, {"Segment,Minimum Volume,Minimum Depth", "1,5,0.1"});
    const QString chosen = folder.filePath("limits.csv");
    write_lines(chosen, {"Segment,Minimum Volume,Minimum Depth", "2,9,0.9"});
    // The output folder is chosen before the CSV, so the CSV finds a same-named file already in
    // that folder.
    dialogs->answers = {out.path(), chosen};
    w.output_folder_button->click();
    w.minimum_csv_button->click();
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    QCOMPARE(dialogs->messages[0].title, QStringLiteral("CSV Detected"));
    QCOMPARE(dialogs->messages[0].text,
             "limits.csv already exists in the output folder:\n" + kept + "\nThe existing file will be used.");
    QCOMPARE(pane_lines(w).last(), "limits.csv already exists; using existing file: " + kept);
    // The file already in the folder keeps its own contents and is not overwritten by the chosen
    // one.
    QCOMPARE(bytes_of(kept), QByteArray("Segment,Minimum Volume,Minimum Depth\n1,5,0.1\n"));

    // A file chosen from the output folder itself is detected, not copied.
    dialogs->messages.clear();
    dialogs->answers = {kept};
    w.minimum_csv_button->click();
    QCOMPARE(dialogs->messages.at(0).title, QStringLiteral("CSV Detected"));
}

void WindowFilesTest::csvStagedBeforeAFolderIsCopiedIntoEveryLaterFolder()
{
    MainWindow& w = *window;
    const QString chosen = folder.filePath("limits.csv");
    write_lines(chosen, {"Segment,Minimum Volume,Minimum Depth", "2,9,0.9"});
    const QString first = folder.filePath("first");
    const QString second = folder.filePath("second");
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
    write_lines(QDir(second).filePath("limits.csv"), {"kept"});
    // Four folder answers: the CSV, two folders, and an empty one for the third folder click.
    dialogs->answers = {chosen, first, second, QString()};
    w.minimum_csv_button->click();
    w.output_folder_button->click();
    w.output_folder_button->click();
    w.output_folder_button->click();  // cancelled: no folder to copy into
    QCOMPARE(bytes_of(QDir(first).filePath("limits.csv")), bytes_of(chosen));
    QCOMPARE(bytes_of(QDir(second).filePath("limits.csv")), QByteArray("kept\n"));
    // Each folder choice logs its copy note and then the folder path; the second folder keeps its
    // own limits.csv.
    QCOMPARE(pane_lines(w), (QStringList{"limits.csv selected; awaiting output folder selection to copy.",
                                         "limits.csv copied to: " + QDir(first).filePath("limits.csv"), first,
                                         "limits.csv already exists in output folder; keeping existing file: " +
                                             QDir(second).filePath("limits.csv"),
                                         second}));
    // A staged file that has gone is not copied any more, silently.
    QVERIFY(QFile::remove(QDir(first).filePath("limits.csv")));
    QVERIFY(QFile::remove(chosen));
    dialogs->answers = {first};
    w.output_folder_button->click();
    QVERIFY(!QFile::exists(QDir(first).filePath("limits.csv")));
    QCOMPARE(pane_lines(w).last(), first);
    // Only the "CSV Staged" box from the first choice was shown, so the lost staged file made no
    // message.
    QCOMPARE(dialogs->messages.size(), std::size_t(1));  // only "CSV Staged"
}

void WindowFilesTest::csvThatCannotBeCopiedStaysStaged()
{
    MainWindow& w = *window;
    const QString chosen = folder.filePath("limits.csv");
    write_lines(chosen, {"Segment,Minimum Volume,Minimum Depth"});
    // The output folder's path names a file: it cannot be made.
    const QString blocked = folder.filePath("a file");
    write_lines(blocked, {"x"});
    dialogs->answers = {blocked, chosen};
    w.output_folder_button->click();
    w.minimum_csv_button->click();
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    QCOMPARE(dialogs->messages[0].title, QStringLiteral("CSV Not Copied"));
    QCOMPARE(dialogs->messages[0].text, QStringLiteral("Could not copy CSV to the output folder. The run will "
                                                       "proceed using any existing CSV in the folder if present."));
    QCOMPARE(pane_lines(w).last(), QStringLiteral("Note: Could not copy limits.csv to output folder; proceeding."));
    // The staged name is kept, even though the copy failed.
    QCOMPARE(w.settings.minimum_csv_file_name, std::string("limits.csv"));
}

void WindowFilesTest::runAppliesTheLoadedFileName()
{
    MainWindow& w = *window;
    std::optional<vantrel::RunSnapshot> seen;
    // The run function is replaced, so start_run only captures the snapshot it would pass on and
    // converts nothing.
    w.set_run_function([&](const vantrel::RunSnapshot& snapshot) { seen = snapshot; });
    const QString chosen = folder.filePath("limits.csv");
    write_lines(chosen, {"Segment,Minimum Volume,Minimum Depth"});
    dialogs->answers = {chosen};
    w.minimum_csv_button->click();
    w.start_run();
    wait_idle();
    QVERIFY(seen);
    QCOMPARE(seen->settings.minimum_csv_file_name, std::string("limits.csv"));
}

// The run gets the fields' window; a bound that is no date-time keeps it from starting.
void WindowFilesTest::runTakesTheWindowOfItsFields()
{
    MainWindow& w = *window;
    int runs = 0;
    std::optional<vantrel::RunSnapshot> seen;
    w.set_run_function([&](const vantrel::RunSnapshot& snapshot) {
        ++runs;
        seen = snapshot;
    });
    // February 30 is no date, so no run starts and the log names the field and its text.
    w.window_to_field->setText("2021-02-30 00:00");
    w.start_run();
    wait_idle();
    QCOMPARE(runs, 0);
    QVERIFY2(w.log_pane->toPlainText().contains("\"To\" field holds '2021-02-30 00:00', which is not a date-time"),
             qPrintable(w.log_pane->toPlainText()));
    // With "From" set and "To" empty, the window is open at its end, and the start comes back with
    // seconds.
    w.window_from_field->setText("2021-01-01 06:00");
    w.window_to_field->clear();
    w.start_run();
    wait_idle();
    QCOMPARE(runs, 1);
    QVERIFY(seen->settings.from && !seen->settings.to);
    QCOMPARE(vantrel::start_time_text(*seen->settings.from), std::string("2021-01-01 06:00:00"));
}

// ---- Desktop helpers ----

void WindowFilesTest::outputFolderButton()
{
    MainWindow& w = *window;
    // First click: no folder chosen, so an information box. Second: the folder choice was
    // cancelled, so the same box again. Third: the chosen folder was deleted, so a warning.
    w.open_output_folder_button->click();
    dialogs->answers = {QString()};
    w.output_folder_button->click();  // cancelled
    w.open_output_folder_button->click();
    QTemporaryDir out;
    const QString gone = QDir(out.path()).filePath("gone");
    QVERIFY(QDir().mkpath(gone));
    dialogs->answers = {gone};
    w.output_folder_button->click();
    QVERIFY(QDir(gone).removeRecursively());
    w.open_output_folder_button->click();
    dialogs->answers = {out.path()};
    w.output_folder_button->click();
    // Both clicks on an existing folder hand it to the desktop. The second one is reported as
    // failing, so it adds the critical box, but its URL is still recorded.
    w.open_output_folder_button->click();
    dialogs->desktop_opens = false;
    w.open_output_folder_button->click();

    const QString none = "No output folder selected yet. Please click 'Select Output Folder' first.";
    QCOMPARE(dialogs->messages.size(), std::size_t(4));
    QCOMPARE(dialogs->messages[0].title, QStringLiteral("Output Folder"));
    QCOMPARE(dialogs->messages[0].kind, vantrel::MessageKind::Information);
    QCOMPARE(dialogs->messages[0].text, none);
    QCOMPARE(dialogs->messages[1].text, none);
    QCOMPARE(dialogs->messages[2].kind, vantrel::MessageKind::Warning);
    QCOMPARE(dialogs->messages[2].text, "The path does not exist or is not a folder:\n" + gone);
    QCOMPARE(dialogs->messages[3].kind, vantrel::MessageKind::Critical);
    QCOMPARE(dialogs->messages[3].title, QStringLiteral("Error"));
    QVERIFY2(dialogs->messages[3].text.startsWith("Failed to open output folder:\n"),
             qPrintable(dialogs->messages[3].text));
    QCOMPARE(dialogs->opened, (QList<QUrl>{QUrl::fromLocalFile(out.path()), QUrl::fromLocalFile(out.path())}));
}

void WindowFilesTest::userGuideOpensTheManual()
{
    MainWindow& w = *window;
    QAction* guide = nullptr;
    // The guide is the first action of the menu titled "Help".
    for (QAction* action : w.menuBar()->actions())
        if (action->text() == "Help") guide = action->menu()->actions().value(0);
    QVERIFY(guide);
    // The test has no data folder beside it: the working folder is looked in.
    QTemporaryDir working;
    const QString saved = QDir::currentPath();
    // The working folder is switched to an empty folder, so the manual is not found there until it
    // is written.
    QVERIFY(QDir::setCurrent(working.path()));
    guide->trigger();
    QVERIFY(dialogs->opened.isEmpty());
    // Not found: an "Error" box says where it was looked for.
    QCOMPARE(int(dialogs->messages.size()), 1);
    QVERIFY(dialogs->messages[0].text.contains("Vantrel Users' Manual.pdf"));
    dialogs->messages.clear();
    // Any file of that name is enough for it to be handed to the desktop.
    write_lines(QDir(working.path()).filePath("Vantrel Users' Manual.pdf"), {"%PDF"});
    guide->trigger();
    QVERIFY(QDir::setCurrent(saved));
    QCOMPARE(dialogs->opened,
             QList<QUrl>{QUrl::fromLocalFile(QDir(working.path()).filePath("Vantrel Users' Manual.pdf"))});
    QVERIFY(dialogs->messages.empty());
}

// QTEST_MAIN creates the application and runs every private slot, data functions first; the moc
// include is needed for the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(WindowFilesTest)
#include "window_files_test.moc"
