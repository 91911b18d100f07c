// The main window on real screens and as a first-time user meets it: the
// form at laptop sizes, tooltips, when Run can be pressed, the marks a run
// leaves in the log pane, remembered folders and projects, and Help.
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <memory>

#include "app/guidance.h"
#include "app/main_window.h"
#include "app/place_memory.h"
#include "convert/run_driver.h"
#include "geometry/geometry.h"
#include "geometry/geometry_table.h"
#include "geometry/shapefile.h"
#include "sample/sample_project.h"
#include "support/console.h"
#include "support/error.h"
#include "tests/app/scripted_dialogs.h"

using vantrel::MainWindow;
using vantrel::PlaceKind;
using vantrel::PlaceMemory;

namespace {

// Upper bound for every wait on the window, in milliseconds; choosing an input or running can keep
// the window busy for a while, and QTRY polls while processing events until the condition holds or
// this much time has passed.
const int kWaitMs = 60000;

// Builds the text a failing size check prints: the object name, or the class name when it has
// none, then the actual size, the minimum size hint and the two size-policy enum values as
// integers.
QString describe_size(const QWidget* w)
{
    return QStringLiteral("%1 %2x%3 (at least %4x%5, policy %6/%7)")
        .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
        .arg(w->width())
        .arg(w->height())
        .arg(w->minimumSizeHint().width())
        .arg(w->minimumSizeHint().height())
        .arg(w->sizePolicy().horizontalPolicy())
        .arg(w->sizePolicy().verticalPolicy());
}

// The smallest size a layout may give w: its minimum size where set, its
// minimum size hint otherwise, nothing in a direction whose policy ignores it.
QSize least_size(const QWidget* w)
{
    // Starts from the hint and overrides each direction separately, so a widget with only a
    // minimum width set still keeps the hint's height: a hint of 80x24 with minimumWidth 200 gives
    // 200x24.
    QSize least = w->minimumSizeHint();
    if (w->minimumWidth() > 0) least.setWidth(w->minimumWidth());
    if (w->minimumHeight() > 0) least.setHeight(w->minimumHeight());
    // An Ignored policy means the layout may shrink that direction to anything, so a zero there
    // keeps such widgets from ever counting as squeezed.
    if (w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) least.setWidth(0);
    if (w->sizePolicy().verticalPolicy() == QSizePolicy::Ignored) least.setHeight(0);
    return least;
}

// Splits the log pane's plain text into lines with empty lines dropped, so blank separator lines
// do not affect the line counts and indices the run-mark checks rely on.
QStringList pane_lines(MainWindow& w) { return w.log_pane->toPlainText().split('\n', Qt::SkipEmptyParts); }

}  // namespace

// Each test slot gets a brand-new window and scripted dialogs from init, and both are dropped in
// cleanup, so no widget state carries from one slot to the next.
class WindowGuidanceTest : public QObject {
    Q_OBJECT
private slots:
    // The window receives the same dialogs object the test keeps, so answers set here are what the
    // window's file and folder choosers return, and what it asks or shows is recorded here.
    void init()
    {
        dialogs = std::make_shared<ScriptedDialogs>();
        window = std::make_unique<MainWindow>(dialogs);
    }
    // The window goes first because it holds a share of the dialogs; releasing the dialogs first
    // would leave the window the last owner during its own destruction.
    void cleanup()
    {
        window.reset();
        dialogs.reset();
    }

    void openingSizeFitsTheScreen_data();
    void openingSizeFitsTheScreen();
    void formKeepsItsSizesOnSmallScreens_data();
    void formKeepsItsSizesOnSmallScreens();
    void logPaneSplitterIsRemembered();
    void everyFieldAndButtonSaysWhatItIsFor();
    void tooltipUnitsFollowTheUnitBox_data();
    void tooltipUnitsFollowTheUnitBox();
    void filterTooltipInHours_data();
    void filterTooltipInHours();
    void runWaitsForTheFourInputs();
    void runIsMarkedInTheLogPane();
    void suggestedOutletsAreMarkedAndARunWithoutOneIsAsked();
    void unusableInputsAreRefusedWhenChosen();
    void choosersStartWhereTheLastOfTheirKindWas_data();
    void choosersStartWhereTheLastOfTheirKindWas();
    void recentProjectsSaveAndSaveAs();
    void recentListKeepsTheLatestEight();
    void unusableSettingsStoreChangesNothingElse();
    void droppedProjectFileIsOpened();
    void userGuideThatCannotBeOpenedIsNamed();
    void aboutNamesVersionAndLibraries();
    void shortcuts();

private:
    // Polls until the window reports it is not busy, processing events meanwhile, and fails the
    // test if that takes longer than kWaitMs.
    void wait_idle() { QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), kWaitMs); }
    // Chooses the sample project's inputs and output folder as a user would.
    void choose_sample(const vantrel::SampleProject& sample, const QString& out)
    {
        // The four answers are meant for the four clicks below, in the same order: cells
        // shapefile, WASP shapefile, plan, then output folder.
        dialogs->answers = {QString::fromStdString(sample.cells_shapefile), QString::fromStdString(sample.wasp_shapefile),
                            QString::fromStdString(sample.plan), out};
        // Each input is waited on before the next click, so the next chooser is not opened while
        // the window is still busy with the previous one.
        window->cell_shapefile_button->click();
        wait_idle();
        window->wasp_grid_button->click();
        wait_idle();
        window->plan_button->click();
        wait_idle();
        // No wait follows the folder click; callers read the Run button's state right after it.
        window->output_folder_button->click();
    }

    // Shared with the window so the test can script replies and inspect the questions, messages
    // and dialogs the window produced.
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
};

void WindowGuidanceTest::openingSizeFitsTheScreen_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("opening");
    // The available size already holds the designed 1404x928, so the designed size is used
    // unchanged.
    QTest::newRow("large screen: the designed size") << QSize(1920, 1050) << QSize(1404, 928);
    // The rows expect the available size less 16 wide and 40 tall wherever the designed size does
    // not fit: 1366-16=1350 and 738-40=698; the width still ends below 1404, so it is cut too.
    QTest::newRow("laptop: height cut") << QSize(1366, 738) << QSize(1350, 698);
    QTest::newRow("small: both cut") << QSize(1280, 690) << QSize(1264, 650);
    // An invalid QSize stands for no known screen, and the designed size is expected as it is.
    QTest::newRow("no screen known") << QSize() << QSize(1404, 928);
}

void WindowGuidanceTest::openingSizeFitsTheScreen()
{
    QFETCH(QSize, available);
    QFETCH(QSize, opening);
    // The designed size passed here matches the one the layout tests bound each screen size to.
    QCOMPARE(vantrel::fitted_window_size(QSize(1404, 928), available), opening);
}

void WindowGuidanceTest::formKeepsItsSizesOnSmallScreens_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1280 x 720") << QSize(1280, 720);
    QTest::newRow("1366 x 768") << QSize(1366, 768);
    QTest::newRow("1920 x 1080") << QSize(1920, 1080);
}

void WindowGuidanceTest::formKeepsItsSizesOnSmallScreens()
{
    QFETCH(QSize, screen);
    MainWindow& w = *window;
    // The offscreen screen is a fixed 800x600: the window is given the size
    // it would have on the screen named, the designed size where that is larger.
    const QSize size = screen.boundedTo(QSize(1404, 928));
    // At 1366x768 the window gets that size; at 1920x1080 it is capped to 1404x928.
    w.resize(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.size(), size);
    // Lets pending layout and resize events run, so the sizes read below are the ones the layouts
    // have settled on.
    QCoreApplication::processEvents();

    QStringList squeezed;
    for (QWidget* parent : {w.conversion_tab, w.action_pane}) {
        // Only the direct children of the form and of the button pane are checked, the widgets
        // those two layouts place themselves.
        for (QWidget* widget : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Widgets the window keeps hidden are skipped; their sizes say nothing about what the
            // user sees.
            if (!widget->isVisibleTo(parent)) continue;
            const QSize least = least_size(widget);
            // A widget given less than least_size in either direction has been squeezed by the
            // layout; all offenders are collected so one failure lists them all.
            if (widget->width() < least.width() || widget->height() < least.height())
                squeezed << describe_size(widget);
            // Fields, buttons and labels keep their preferred height.
            const bool row_widget = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                                    qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget) ||
                                    qobject_cast<QDateTimeEdit*>(widget);
            // A row widget narrower than the rest is allowed, but one shorter than its size hint
            // shows cut-off text, so that is reported as squeezed too.
            if (row_widget && widget->height() < widget->sizeHint().height()) squeezed << describe_size(widget);
        }
    }
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join("\n")));
    // Never a sideways scroll bar.
    QVERIFY(!w.conversion_tab_scroll->horizontalScrollBar()->isVisible());
    // The buttons lie inside the window, whatever the form's scroll.
    w.conversion_tab_scroll->verticalScrollBar()->setValue(0);
    // The three buttons are checked with the form scrolled to the top; being outside the form,
    // their place must not depend on the scroll.
    for (QWidget* button : {static_cast<QWidget*>(w.run_button), static_cast<QWidget*>(w.open_output_folder_button),
                            static_cast<QWidget*>(w.exit_button)}) {
        const QRect in_window(button->mapTo(&w, QPoint(0, 0)), button->size());
        QVERIFY2(w.rect().contains(in_window) && button->isVisible(), qPrintable(describe_size(button)));
        // A button outside the form's widget cannot be scrolled out of view with the form.
        QVERIFY(!w.conversion_tab->isAncestorOf(button));
    }
    QVERIFY(!w.conversion_tab->isAncestorOf(w.log_pane));
    // The log pane takes a third of the window's height on a laptop; where
    // the screen has room, the form does not scroll and the log pane takes the rest.
    if (screen.height() <= 768) {
        // At 1366x768 the window is 768 tall, so the log pane must be at least 256 pixels.
        QVERIFY2(w.log_pane->height() >= w.height() / 3, qPrintable(describe_size(w.log_pane)));
    } else {
        QVERIFY(!w.conversion_tab_scroll->verticalScrollBar()->isVisible());
        // On the larger screen the window is 1404x928; the pane must show at least six lines of
        // its own font.
        QVERIFY(w.log_pane->height() >= 6 * w.log_pane->fontMetrics().lineSpacing());
    }
}

void WindowGuidanceTest::logPaneSplitterIsRemembered()
{
    MainWindow& w = *window;
    w.resize(1366, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.size(), QSize(1366, 768));
    // Dragged a hundred pixels up, as the modeller would.
    QSplitterHandle* handle = w.conversion_splitter->handle(1);
    const QPoint grip = handle->rect().center();
    const int before = w.log_pane->height();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // Built by hand so the move carries the held left button; a splitter handle drags only while
    // that button is reported as down.
    QMouseEvent move(QEvent::MouseMove, grip - QPoint(0, 100), handle->mapToGlobal(grip - QPoint(0, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 100));
    // Exact equality: the whole drag must reach the log pane, with nothing taken up by minimum
    // sizes.
    QCOMPARE(w.log_pane->height(), before + 100);

    // A window opened later gives the log pane the same share, and keeps it on a resize.
    window.reset();
    window = std::make_unique<MainWindow>(dialogs);
    MainWindow& again = *window;
    again.resize(1366, 768);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QTRY_COMPARE(again.size(), QSize(1366, 768));
    // Two pixels of slack for rounding when the stored share is turned back into pixel heights.
    QVERIFY2(std::abs(again.log_pane->height() - (before + 100)) <= 2, qPrintable(describe_size(again.log_pane)));
    again.resize(1366, 668);
    QTRY_COMPARE(again.size(), QSize(1366, 668));
    // Taking 100 pixels off the window must take more than 30 from the log pane, so the kept share
    // scales with the window rather than fixing the pane at its old pixel height.
    QVERIFY(again.log_pane->height() < before + 100 - 30);
}

void WindowGuidanceTest::everyFieldAndButtonSaysWhatItIsFor()
{
    QStringList silent;
    // Recursive search: every widget the window owns, however deeply nested.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                             qobject_cast<QComboBox*>(widget) || qobject_cast<QTextEdit*>(widget) ||
                             qobject_cast<QListWidget*>(widget) || qobject_cast<QDateTimeEdit*>(widget) ||
                             qobject_cast<QTableWidget*>(widget);
        // Parts of other widgets (a date editor's own line edit) speak through them.
        const bool part = widget->parentWidget() && (qobject_cast<QDateTimeEdit*>(widget->parentWidget()) ||
                                                     qobject_cast<QComboBox*>(widget->parentWidget()) ||
                                                     !widget->parentWidget()->isAncestorOf(widget));
        // Widgets in another top-level window, such as a popup, are left out, as are inner parts
        // of composite editors.
        if (!control || part || widget->window() != window.get()) continue;
        // Only controls placed directly on the form, the button pane or the observations tab are
        // held to having a tooltip.
        if (widget->parentWidget() != window->conversion_tab && widget->parentWidget() != window->action_pane &&
            widget->parentWidget() != window->observations_tab)
            continue;
        // A tooltip of only whitespace counts as missing.
        if (widget->toolTip().trimmed().isEmpty()) silent << describe_size(widget);
    }
    QVERIFY2(silent.isEmpty(), qPrintable(silent.join("\n")));
}

void WindowGuidanceTest::tooltipUnitsFollowTheUnitBox_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("depth");
    QTest::addColumn<QString>("volume");
    QTest::newRow("Standard") << 0 << "in metres." << "in cubic metres";
    QTest::newRow("English") << 1 << "in metres (the depths are converted from feet" << "in cubic feet";
}

void WindowGuidanceTest::tooltipUnitsFollowTheUnitBox()
{
    QFETCH(int, unit);
    QFETCH(QString, depth);
    QFETCH(QString, volume);
    MainWindow& w = *window;
    // Switching to the other unit first makes the change to the wanted one a real change, so the
    // handler that rewrites the tooltips runs even when that unit was already current.
    w.unit_combo->setCurrentIndex(1 - unit);
    w.unit_combo->setCurrentIndex(unit);
    QVERIFY2(w.minimum_depth_field->toolTip().contains(depth), qPrintable(w.minimum_depth_field->toolTip()));
    QVERIFY2(w.minimum_volume_field->toolTip().contains(volume), qPrintable(w.minimum_volume_field->toolTip()));
    QCOMPARE(w.minimum_volume_label->toolTip(), w.minimum_volume_field->toolTip());
    // The labels name the units their tooltips do.
    QVERIFY(w.minimum_depth_label->text().endsWith("(metres)"));
    // Drops the three characters of "in ", leaving "cubic metres" or "cubic feet" for the label's
    // parenthesis.
    const QString volume_unit = volume.mid(3);  // after "in "
    QVERIFY2(w.minimum_volume_label->text().endsWith("(" + volume_unit + ")"), qPrintable(w.minimum_volume_label->text()));
    QVERIFY(w.sediment_depth_label->text().endsWith("(map units)"));
    QVERIFY(w.sediment_depth_field->toolTip().contains("in map units"));
}

void WindowGuidanceTest::filterTooltipInHours_data()
{
    QTest::addColumn<double>("cutoff");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("interval");  // 0: no plan
    QTest::addColumn<QString>("says");
    // The expected hours fit twice the plan interval over the cutoff's ratio to half the rate:
    // 0.8/(10/2)=0.16, and 2×600/0.16=7500 s, about 2.08 hours.
    QTest::newRow("defaults, 10-minute plan") << 0.8 << 10 << 600.0 << "faster than about 2.08 hours";
    // 8.0/(100/2) is the same 0.16, so the same 2.08 hours is expected.
    QTest::newRow("same ratio, same hours") << 8.0 << 100 << 600.0 << "faster than about 2.08 hours";
    // 0.5/(10/2)=0.1, and 2×3600/0.1=72000 s, exactly 20 hours.
    QTest::newRow("hourly plan") << 0.5 << 10 << 3600.0 << "faster than about 20 hours";
    // Without a plan interval the tooltip can give no hours and asks for the plan instead.
    QTest::newRow("no plan yet") << 0.8 << 10 << 0.0 << "Choose the plan";
    // A ratio of 5.0/(10/2)=1 and a rate of 0 both lead to the text that says the filter now does
    // nothing.
    QTest::newRow("cutoff at half the rate") << 5.0 << 10 << 600.0 << "Now it does not";
    QTest::newRow("rate 0") << 0.8 << 0 << 600.0 << "Now it does not";
}

void WindowGuidanceTest::filterTooltipInHours()
{
    QFETCH(double, cutoff);
    QFETCH(int, rate);
    QFETCH(double, interval);
    QFETCH(QString, says);
    // A zero interval in the data rows stands for no plan and is passed as nullopt.
    const QString tip = vantrel::filter_tooltip(cutoff, rate, interval > 0 ? std::optional<double>(interval) : std::nullopt);
    QVERIFY2(tip.contains(says), qPrintable(tip));
    QVERIFY(tip.contains("ratio of the cutoff to half the sampling rate"));
}

void WindowGuidanceTest::runWaitsForTheFourInputs()
{
    MainWindow& w = *window;
    // In a fresh window nothing is chosen, so the tooltip lists all four inputs in the form's
    // order.
    QVERIFY(!w.run_button->isEnabled());
    QCOMPARE(w.run_button->toolTip(), QStringLiteral("Still to choose: HEC-RAS 2D Grid (.shp), WASP Grid (.shp), "
                                              "HEC-RAS 2D Plan Output (.hdf), Output Folder"));
    QTemporaryDir folder;
    const vantrel::SampleProject sample = vantrel::make_sample_project(folder.path().toStdString());
    // Two answers for the two clicks below: the plan file, then the output folder.
    dialogs->answers = {QString::fromStdString(sample.plan), folder.path()};
    w.plan_button->click();
    wait_idle();
    w.output_folder_button->click();
    // With two of four chosen, Run stays disabled and the tooltip lists only the two still
    // missing.
    QVERIFY(!w.run_button->isEnabled());
    QCOMPARE(w.run_button->toolTip(), QStringLiteral("Still to choose: HEC-RAS 2D Grid (.shp), WASP Grid (.shp)"));
    // Its interval now gives the filter's cutoff a meaning in hours.
    QVERIFY2(w.cutoff_field->toolTip().contains("hours are removed"), qPrintable(w.cutoff_field->toolTip()));

    // All four are chosen again, including the plan and a different output folder, after which
    // nothing is left to list.
    choose_sample(sample, folder.filePath("out"));
    QVERIFY(w.run_button->isEnabled());
    QVERIFY(!w.run_button->toolTip().startsWith("Still"));
    // A cancelled output folder dialog empties the folder: Run waits again.
    w.output_folder_button->click();
    QVERIFY(!w.run_button->isEnabled());
    QCOMPARE(w.run_button->toolTip(), QStringLiteral("Still to choose: Output Folder"));
}

void WindowGuidanceTest::runIsMarkedInTheLogPane()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    const vantrel::SampleProject sample = vantrel::make_sample_project(folder.path().toStdString());
    choose_sample(sample, folder.filePath("out"));
    QVERIFY(w.save_project(folder.filePath("bay.txt")));
    // Cleared after choosing and saving, so the line indices below count only what the two runs
    // write.
    w.log_pane->clear();

    // Text without its line break yet: the end mark still takes its own line.
    w.set_run_function([](const vantrel::RunSnapshot&) { vantrel::console_write("half a line"); });
    // First run: writes text without a line break and then returns normally.
    w.run_button->click();
    wait_idle();
    // Second run: throws, so its end mark must report a failure.
    w.set_run_function([](const vantrel::RunSnapshot&) { throw vantrel::Error("no cells"); });
    w.run_button->click();
    wait_idle();
    const QStringList lines = pane_lines(w);
    // Three lines per run: the start mark, the run's own line, and the end mark.
    QCOMPARE(lines.size(), 6);
    // Matches a yyyy-MM-dd HH:mm:ss timestamp.
    const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    QVERIFY2(QRegularExpression("^━━ Run started " + stamp + " · project bay.txt$").match(lines[0]).hasMatch(),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("half a line"));
    QVERIFY2(QRegularExpression("^━━ Run ended " + stamp + ": finished · project bay.txt$").match(lines[2]).hasMatch(),
             qPrintable(lines[2]));
    QVERIFY(lines[3].startsWith("━━ Run started "));
    QCOMPARE(lines[4], QStringLiteral("Error occurred: no cells"));
    QVERIFY2(lines[5].contains(": failed · project bay.txt"), qPrintable(lines.join("\n")));

    // Without a project file the marks carry no project.
    QCOMPARE(vantrel::run_start_marker(QDateTime(QDate(2024, 5, 1), QTime(9, 3, 7)), QString()),
             QStringLiteral("━━ Run started 2024-05-01 09:03:07"));
    // The outcome words are reached through the enum's integer values.
    QCOMPARE(vantrel::run_outcome_text(int(vantrel::RunOutcome::Cancelled)), QStringLiteral("cancelled"));
    QCOMPARE(vantrel::run_outcome_text(int(vantrel::RunOutcome::Complete)), QStringLiteral("completed"));
}

void WindowGuidanceTest::suggestedOutletsAreMarkedAndARunWithoutOneIsAsked()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    const vantrel::SampleProject sample = vantrel::make_sample_project(folder.path().toStdString());
    choose_sample(sample, folder.filePath("out"));
    // The plan's net flows tell its outlet; the log pane says it was marked.
    QCOMPARE(w.settings.outlet, std::vector<std::string>{"Downstream Outlet"});
    // One selected boundary line matches the single outlet the plan suggests.
    QCOMPARE(w.boundary_list->selectedItems().size(), 1);
    QVERIFY2(w.log_pane->toPlainText().contains(
                 "Marked the outlets the plan suggests: \"Downstream Outlet\". Check them before the run."),
             qPrintable(w.log_pane->toPlainText()));
    QVERIFY(w.log_pane->toPlainText().contains("  Upstream Inflow: no condition type, inflow (net flow out"));

    // Counts the runs the window actually starts, so a declined question shows up as an unchanged
    // count.
    int runs = 0;
    w.set_run_function([&runs](const vantrel::RunSnapshot& s) {
        ++runs;
        // The run's check can name what the plan suggests.
        QCOMPARE(s.inputs.suggested_outlets, std::optional<std::vector<std::string>>({"Downstream Outlet"}));
    });
    // With an outlet marked Run asks nothing.
    w.run_button->click();
    wait_idle();
    QCOMPARE(runs, 1);
    // No question was recorded while an outlet was selected.
    QVERIFY(dialogs->questions.isEmpty());

    // With none it asks; no leaves the run unstarted, yes runs.
    w.boundary_list->clearSelection();
    // Questions are recorded as title and text joined by a bar.
    const QString asked = "Run|Every boundary line will be an inflow. Run anyway?";
    w.log_pane->clear();
    w.run_button->click();
    wait_idle();
    // With no scripted reply the question gets no as its answer, so the run stays unstarted.
    QCOMPARE(dialogs->questions, QStringList{asked});
    QCOMPARE(runs, 1);
    // A declined run leaves not even a start mark in the pane.
    QVERIFY(w.log_pane->toPlainText().isEmpty());
    // Scripted yes for the next question.
    dialogs->replies = {true};
    w.run_button->click();
    wait_idle();
    QCOMPARE(runs, 2);
    // Questions accumulate: the declined one and the accepted one.
    QCOMPARE(dialogs->questions.size(), 2);
}

void WindowGuidanceTest::unusableInputsAreRefusedWhenChosen()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    const vantrel::SampleProject sample = vantrel::make_sample_project(folder.path().toStdString());
    choose_sample(sample, folder.filePath("out"));
    QVERIFY(w.run_button->isEnabled());
    // The style an accepted path box carries; each refused box must look different from it.
    const QString grey = QStringLiteral("background-color: rgb(222, 222, 222);");

    // A WASP grid of points.
    vantrel::GeometryTable points(2);
    // Two point features, so the table's geometry is not polygons as a grid needs.
    points.set_geometry({vantrel::make_point({0, 0}), vantrel::make_point({1, 1})});
    const QString points_file = folder.filePath("points.shp");
    vantrel::write_shapefile(points, points_file.toStdString());
    // A layer without CellIndex (the WASP grid) as the cells; a geometry file as
    // the plan; a folder below a regular file, which nobody can write into.
    QFile file(folder.filePath("file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The test data folder comes from the build as a macro holding a path.
    const QString geometry = QStringLiteral(VANTREL_TEST_DATA "/hecras/Muncie.g05.hdf");
    const QString below_file = folder.filePath("file.txt/out");
    struct Case {
        QPushButton* button;
        QTextEdit* box;
        QString chosen;
        QString says;
    };
    // Each case feeds its button a wrong input and names the reason expected in both the path box
    // and the Run tooltip; the cells case uses the WASP grid, which lacks CellIndex.
    const Case cases[] = {
        {w.cell_shapefile_button, w.cell_shapefile_path_box, QString::fromStdString(sample.wasp_shapefile),
         "has no field \"CellIndex\""},
        {w.wasp_grid_button, w.wasp_grid_path_box, points_file, "holds points, not polygons (feature 0)"},
        {w.plan_button, w.plan_path_box, geometry, "This is a HEC-RAS geometry file: it holds the mesh but no results."},
        {w.output_folder_button, w.output_folder_path_box, below_file, "cannot write into " + below_file},
    };
    const QStringList inputs = {"HEC-RAS 2D Grid (.shp)", "WASP Grid (.shp)", "HEC-RAS 2D Plan Output (.hdf)",
                                "Output Folder"};
    // The cases run one after another in the same window; each refusal leaves its input unset, so
    // Run stays disabled throughout.
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        dialogs->answers = {c.chosen};
        c.button->click();
        wait_idle();
        QVERIFY2(c.box->toPlainText().contains(c.says), qPrintable(c.box->toPlainText()));
        QVERIFY(c.box->styleSheet() != grey);
        QVERIFY(!w.run_button->isEnabled());
        // The tooltip names both the refused input and why it was refused.
        QVERIFY2(w.run_button->toolTip().contains(inputs[i]), qPrintable(w.run_button->toolTip()));
        QVERIFY2(w.run_button->toolTip().contains(c.says), qPrintable(w.run_button->toolTip()));
        // Refusals are shown in the box and tooltip only, never as a message box.
        QVERIFY(dialogs->messages.empty());
    }
    // None of the four refused inputs was kept.
    QVERIFY(!w.inputs.cell_layer && !w.inputs.wasp_grid && !w.inputs.plan && !w.settings.output_folder);

    // Chosen again as they should be, each is taken and the box is grey again.
    choose_sample(sample, folder.filePath("out"));
    // Each box is back to the accepted grey once its right input is taken.
    for (const Case& c : cases) QCOMPARE(c.box->styleSheet(), grey);
    QVERIFY(w.run_button->isEnabled());
    QVERIFY(!w.run_button->toolTip().contains("cannot write into"));

    // A folder the run could not lock is told by the folder, not by the lock file.
    QCOMPARE(vantrel::output_folder_problem(below_file.toStdString()),
             "cannot write into " + below_file.toStdString() + ": " + folder.filePath("file.txt").toStdString() +
                 " is a file, not a folder");
    // An empty string means the folder has no problem.
    QCOMPARE(vantrel::output_folder_problem(folder.path().toStdString()), std::string());
}

void WindowGuidanceTest::choosersStartWhereTheLastOfTheirKindWas_data()
{
    QTest::addColumn<QString>("chooser");
    QTest::addColumn<QString>("title");
    QTest::newRow("cell shapefile") << "HECRASGRID" << "Open File";
    QTest::newRow("WASP grid") << "WASPGRID" << "Open File";
    QTest::newRow("plan") << "HECRASPLAN" << "Open File";
    QTest::newRow("minimum CSV") << "Specific_Volume_Depth" << "Load Minimum Depth/Volume CSV";
    QTest::newRow("observation CSV") << "Timeseries" << "Open CSV File";
    QTest::newRow("output folder") << "VANTRELOUTPUT" << "Select Folder";
}

void WindowGuidanceTest::choosersStartWhereTheLastOfTheirKindWas()
{
    QFETCH(QString, chooser);
    QFETCH(QString, title);
    MainWindow& w = *window;
    QPushButton* button =
        chooser == "Specific_Volume_Depth" ? w.minimum_csv_button : w.findChild<QPushButton*>(chooser);
    // The choosers are found by object name; the minimum CSV button is taken from its member
    // instead.
    QVERIFY(button);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("deep/er"));
    const QString deeper = folder.filePath("deep/er");
    // The output folder chooser is a folder dialog, so it is answered with the folder itself; the
    // others with a missing file inside it.
    const bool folder_dialog = chooser == "VANTRELOUTPUT";
    // A file that does not read: the dialog's folder is remembered all the same.
    dialogs->answers = {folder_dialog ? deeper : deeper + "/missing.file"};
    button->click();
    wait_idle();
    // The observation CSV is loaded by separate work with its own busy state, so it is waited on
    // as well.
    QTRY_VERIFY(!w.observations_busy());
    // Cleared so the next click's dialog is the only one recorded.
    dialogs->asked.clear();
    dialogs->answers.clear();
    button->click();  // cancelled
    // With no answers left the dialog is cancelled, but it was still asked once.
    QCOMPARE(dialogs->asked.size(), 1);
    // The recorded dialog begins with its title, then its start folder: the folder of the earlier
    // choice.
    QVERIFY2(dialogs->asked.front().startsWith(title + "|" + deeper), qPrintable(dialogs->asked.front()));
    // The other kinds do not share it.
    dialogs->asked.clear();
    (chooser == "HECRASPLAN" ? w.wasp_grid_button : w.plan_button)->click();
    // The other chooser, also titled Open File, starts with an empty folder; the plan is compared
    // with the WASP grid chooser and every other kind with the plan chooser.
    QVERIFY2(dialogs->asked.front().startsWith("Open File||"), qPrintable(dialogs->asked.front()));
    // A remembered folder removed since is not offered.
    QVERIFY(QDir(deeper).removeRecursively());
    dialogs->asked.clear();
    button->click();
    // The second bar-separated field is the start folder, empty once the remembered folder no
    // longer exists.
    QCOMPARE(dialogs->asked.front().section('|', 1, 1), QString());
}

void WindowGuidanceTest::recentProjectsSaveAndSaveAs()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    const vantrel::SampleProject sample = vantrel::make_sample_project(folder.path().toStdString());
    // A fresh window with no recent projects has the menu disabled.
    QVERIFY(!w.recent_menu()->isEnabled());
    choose_sample(sample, folder.filePath("out"));

    // Save without a project asks where, as Save As does.
    dialogs->answers = {folder.filePath("first.txt")};
    // The scripted answer is the path the save dialog returns.
    w.save_action->trigger();
    QVERIFY(QFile::exists(folder.filePath("first.txt")));
    QCOMPARE(w.windowTitle(), folder.filePath("first.txt"));
    // Then Save writes there without asking.
    dialogs->asked.clear();
    // Changed so the second save can be seen to have written the file anew.
    w.hydrodynamic_name_field->setText("Bay");
    w.save_action->trigger();
    // With a project path known, Save asks no dialog.
    QVERIFY(dialogs->asked.isEmpty());
    QFile first(folder.filePath("first.txt"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    // The name is stored on a line of its own.
    QVERIFY(first.readAll().contains("\nBay\n"));
    // Save As asks, starting in the last project's folder.
    auto* save_as = w.findChild<QAction*>("actionSaveAs");
    QVERIFY(save_as);
    dialogs->answers = {folder.filePath("second.txt")};
    save_as->trigger();
    // Save As starts in the folder of the current project and offers only text configuration
    // files.
    QCOMPARE(dialogs->asked.back(), "Save file|" + folder.path() + "|Configuration files (*.txt)");
    QCOMPARE(w.project_path(), folder.filePath("second.txt"));

    QStringList shown;
    for (QAction* entry : w.recent_menu()->actions()) shown << entry->text();
    // The menu shows file names only, most recent first.
    QCOMPARE(shown, (QStringList{"second.txt", "first.txt"}));
    QVERIFY(w.recent_menu()->isEnabled());

    // A new window lists them and opens one from the list.
    window = std::make_unique<MainWindow>(dialogs);
    MainWindow& again = *window;
    // The list comes back from what the first window stored, not from that window.
    QCOMPARE(again.recent_menu()->actions().size(), 2);
    // The last entry is the older project, first.txt.
    again.recent_menu()->actions().back()->trigger();
    wait_idle();
    QCOMPARE(again.windowTitle(), folder.filePath("first.txt"));
    QCOMPARE(again.hydrodynamic_name_field->text(), QStringLiteral("Bay"));
    QVERIFY(again.run_button->isEnabled());
    // Opened last, it leads the list now.
    QCOMPARE(again.recent_menu()->actions().front()->text(), QStringLiteral("first.txt"));

    // A project removed since is reported and leaves the list.
    QVERIFY(QFile::remove(folder.filePath("second.txt")));
    dialogs->messages.clear();
    // After first.txt moved to the front, the last entry is the deleted second.txt.
    again.recent_menu()->actions().back()->trigger();
    wait_idle();
    QCOMPARE(int(dialogs->messages.size()), 1);
    QVERIFY(dialogs->messages[0].text.contains("second.txt"));
    // The missing project is dropped from the list after being reported.
    QCOMPARE(again.recent_menu()->actions().size(), 1);
}

void WindowGuidanceTest::recentListKeepsTheLatestEight()
{
    QTemporaryDir folder;
    // Ten projects are added p0 to p9; only the latest eight are kept.
    for (int i = 0; i < 10; ++i) PlaceMemory::add_recent_project(folder.filePath(QStringLiteral("p%1.txt").arg(i)));
    PlaceMemory::add_recent_project(folder.filePath("p5.txt"));  // again: moves to the front
    QStringList expected;
    // p5 leads after being added again, then the rest newest first; p0 and p1 fell off the end.
    for (int i : {5, 9, 8, 7, 6, 4, 3, 2}) expected << folder.filePath(QStringLiteral("p%1.txt").arg(i));
    QCOMPARE(PlaceMemory::recent_projects(), expected);
    PlaceMemory::remove_recent_project(folder.filePath("p9.txt"));
    // Removing one of the eight leaves seven.
    QCOMPARE(PlaceMemory::recent_projects().size(), 7);
    QVERIFY(!PlaceMemory::recent_projects().contains(folder.filePath("p9.txt")));
}

void WindowGuidanceTest::unusableSettingsStoreChangesNothingElse()
{
    // A folder where the settings file belongs: it can be neither read nor written.
    const QString store =
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vantrel"), QStringLiteral("vantrel"))
            .fileName();
    // Any file already at the store's path is removed so a folder can be made there.
    QFile::remove(store);
    // With a folder in place of the file, the settings can be neither read nor written.
    QVERIFY(QDir().mkpath(store));
    window = std::make_unique<MainWindow>(dialogs);
    MainWindow& w = *window;
    QTemporaryDir folder;
    dialogs->answers = {folder.path()};
    w.output_folder_button->click();
    QCOMPARE(w.output_folder_path_box->toPlainText(), folder.path());
    dialogs->asked.clear();
    w.output_folder_button->click();
    // The second folder dialog is recorded with its title alone, since no folder could be
    // remembered.
    QCOMPARE(dialogs->asked, QStringList{"Select Folder"});
    // Nothing was stored, so the recent list reads back empty.
    QVERIFY(PlaceMemory::recent_projects().isEmpty());
    QVERIFY(!w.recent_menu()->isEnabled());
    // Removed so the store works again after this slot.
    QVERIFY(QDir(store).removeRecursively());
}

void WindowGuidanceTest::droppedProjectFileIsOpened()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    const vantrel::SampleProject sample = vantrel::make_sample_project(folder.path().toStdString());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(sample.project_file))});
    // The enter event must be accepted for a drop to follow; the drop here is sent directly
    // afterwards.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    // Dropping the sample's project file opens it as File Open would, which loads the plan.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    wait_idle();
    QCOMPARE(w.windowTitle(), QString::fromStdString(sample.project_file));
    QVERIFY(w.inputs.plan.has_value());

    // Two files, or a folder, are not taken.
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(QString::fromStdString(sample.project_file)), QUrl::fromLocalFile(folder.path())});
    QMimeData a_folder;
    a_folder.setUrls({QUrl::fromLocalFile(folder.path())});
    for (QMimeData* refused : {&two, &a_folder}) {
        QDragEnterEvent refused_enter(QPoint(10, 10), Qt::CopyAction, refused, Qt::LeftButton, Qt::NoModifier);
        // Events start out accepted, so it is ignored first; only the window's own accept can then
        // make the check fail.
        refused_enter.ignore();
        QApplication::sendEvent(&w, &refused_enter);
        QVERIFY(!refused_enter.isAccepted());
    }
}

void WindowGuidanceTest::userGuideThatCannotBeOpenedIsNamed()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    // The current folder changes to an empty one, so the guide is not found there; the earlier
    // folder is restored at the end.
    QVERIFY(QDir::setCurrent(folder.path()));
    // The last menu of the bar is taken to be Help, and its first action the guide.
    auto* guide = w.menuBar()->actions().back()->menu()->actions().front();
    QCOMPARE(guide->text(), QStringLiteral("User Guide"));

    // Nowhere to be found: the box names where it was looked for.
    guide->trigger();
    QCOMPARE(int(dialogs->messages.size()), 1);
    QCOMPARE(dialogs->messages[0].title, QStringLiteral("Error"));
    QVERIFY2(dialogs->messages[0].text.contains("Vantrel Users' Manual.pdf"), qPrintable(dialogs->messages[0].text));

    // Found, but the desktop has no viewer: the box names the file.
    QFile manual(folder.filePath("Vantrel Users' Manual.pdf"));
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.close();
    // Scripted: the desktop fails to open the file, as when no viewer is installed.
    dialogs->desktop_opens = false;
    guide->trigger();
    QCOMPARE(int(dialogs->messages.size()), 2);
    QVERIFY2(dialogs->messages[1].text.contains(QFileInfo(manual).absoluteFilePath()), qPrintable(dialogs->messages[1].text));
    // Opened: nothing to say.
    dialogs->desktop_opens = true;
    guide->trigger();
    QCOMPARE(int(dialogs->messages.size()), 2);
    // The file was opened by its absolute path, as a local file URL.
    QCOMPARE(dialogs->opened.back(), QUrl::fromLocalFile(QFileInfo(manual).absoluteFilePath()));
    QDir::setCurrent(before);
}

void WindowGuidanceTest::aboutNamesVersionAndLibraries()
{
    auto* about = window->findChild<QAction*>("actionAbout");
    QVERIFY(about);
    about->trigger();
    QCOMPARE(int(dialogs->messages.size()), 1);
    QCOMPARE(dialogs->messages[0].title, QStringLiteral("About Vantrel"));
    const QString text = dialogs->messages[0].text;
    // The text starts with the name and a major.minor version.
    QVERIFY(QRegularExpression("^Vantrel \\d+\\.\\d+").match(text).hasMatch());
    for (const char* library : {"Qt ", "HDF5", "GDAL", "GEOS", "PROJ", "SQLite", "SuperLU", "Eigen", "libdeflate"})
        QVERIFY2(text.contains(QLatin1String(library)), library);
}

void WindowGuidanceTest::shortcuts()
{
    MainWindow& w = *window;
    // Open and Save use the platform's standard keys.
    QCOMPARE(w.open_action->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(w.save_action->shortcut(), QKeySequence(QKeySequence::Save));
    // Named keys: the platform's standard ones are empty on plain X11 and offscreen.
    QCOMPARE(w.exit_action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(w.findChild<QAction*>("actionSaveAs")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    QCOMPARE(w.run_button->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
}

// Creates the application, runs every slot in order with init and cleanup around each, and returns
// the failure count.
QTEST_MAIN(WindowGuidanceTest)
#include "window_guidance_test.moc"
