// The window's pieces that need no window: line ends of the log pane, the
// data folder with its icons and the user guide, the worker runner.
#include <QDir>
#include <cmath>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "app/background_task.h"
#include "app/data_folder.h"
#include "app/guidance.h"
#include "app/line_breaks.h"
#include "app/number_field.h"
#include "app/progress_panel.h"
#include <QLabel>
#include "support/error.h"

using vantrel::BackgroundTask;

// QtTest runs each private slot below as one test; a slot whose name ends in _data fills a table,
// and the slot of the same name without the suffix then runs once for each of its rows, reading
// the columns with QFETCH.
class AppSupportTest : public QObject {
    Q_OBJECT
private slots:
    void lineBreaks_data();
    void lineBreaks();
    void dataFolder_data();
    void dataFolder();
    void buildTreeHoldsUsableImages();
    void userGuideLookup_data();
    void userGuideLookup();
    void missingIconGivesNullIcon();
    void taskCompletesOnOwnerThread();
    void taskFailureReachesHandler();
    void taskRefusesSecondJob();
    void typedNumbers_data();
    void typedNumbers();
    void recentProjectsWithOneNameShowTheirFolders();
    void progressReadsAsTheRunGoes();
};

void AppSupportTest::progressReadsAsTheRunGoes()
{
    vantrel::ProgressPanel panel;
    // The panel is started with the whole run's stage plan, which gives each stage a share of the
    // run; the overall label is filled only when a plan was given.
    panel.start(vantrel::run_stage_plan());
    // The stage as the log names it, and the share of the whole run.
    panel.show_progress("Reading HEC-RAS 2D Ouput", 3, 12);
    QCOMPARE(panel.stage_label->text(), QStringLiteral("Reading HEC-RAS 2D Ouput"));
    QCOMPARE(panel.overall_label->text(), QStringLiteral("11 % of the run"));
    // The alignment is announced with 0 of 0 done, so a stage whose total is zero still has to
    // show its name.
    panel.show_progress("Aligning WASP Segments to HEC-RAS Cells", 0, 0);
    // The reading's last count, after the alignment began, does not take the label back.
    panel.show_progress("Reading HEC-RAS 2D Ouput", 12, 12);
    QCOMPARE(panel.stage_label->text(), QStringLiteral("Aligning WASP Segments to HEC-RAS Cells"));
    // The stage label stays on the later stage even though the count came in for the earlier one,
    // and the overall figure still moves to 45 %.
    QCOMPARE(panel.overall_label->text(), QStringLiteral("45 % of the run"));
    panel.show_progress("Adjusting Flow", 1, 2);
    QCOMPARE(panel.overall_label->text(), QStringLiteral("86 % of the run"));
    panel.finish();
    // finish clears the overall label, so a later job that has no plan does not show the last
    // run's share.
    QVERIFY(panel.overall_label->text().isEmpty());
    // A job without a plan (the filter) shows its stage alone.
    panel.start();
    panel.show_progress("Filtering", 1, 2);
    QCOMPARE(panel.stage_label->text(), QStringLiteral("Filtering"));
    QVERIFY(panel.overall_label->text().isEmpty());

    double total = 0;
    for (const vantrel::WeightedStage& stage : vantrel::run_stage_plan()) total += stage.share;
    // QCOMPARE on doubles uses a fuzzy comparison, so shares whose sum carries a little rounding
    // error still pass.
    QCOMPARE(total, 1.0);
    // The expected values follow remaining = elapsed × (1 − fraction) / fraction: 120 s at a
    // quarter gives 360 s, shown as 6 min, and 3600 s at a quarter gives 10800 s, shown as 3 h 0
    // min. For 10 s at 0.9 the ratio gives about 1.1 s, yet the text reads 5 s.
    QCOMPARE(vantrel::time_left_text(30, 0.5), QStringLiteral("about 30 s left"));
    QCOMPARE(vantrel::time_left_text(10, 0.9), QStringLiteral("about 5 s left"));
    QCOMPARE(vantrel::time_left_text(120, 0.25), QStringLiteral("about 6 min left"));
    QCOMPARE(vantrel::time_left_text(3600, 0.25), QStringLiteral("about 3 h 0 min left"));
    // With nothing done there is no ratio to take, and the text is empty rather than an estimate.
    QVERIFY(vantrel::time_left_text(10, 0.0).isEmpty());
}

void AppSupportTest::typedNumbers_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");  // NaN: refused
    QTest::addColumn<QString>("shown");
    // A refused entry is marked with NaN; since NaN never equals itself, the test checks it with
    // std::isnan and does not compare it.
    const double no = std::nan("");
    QTest::newRow("point") << "en_GB" << "0.1" << 0.1 << "0.1";
    // In English a comma is refused, neither read as a decimal sign nor dropped as a group
    // separator, so "0,1" can never silently become 1.
    QTest::newRow("comma in English") << "en_GB" << "0,1" << no << "";
    QTest::newRow("grouping in English") << "en_GB" << "1,000" << no << "";
    QTest::newRow("exponent") << "en_GB" << "1e3" << 1000.0 << "1000";
    QTest::newRow("negative exponent") << "en_GB" << "-2.5E-2" << -0.025 << "-0.025";
    QTest::newRow("blanks") << "en_GB" << " 7 " << 7.0 << "7";
    QTest::newRow("lone point") << "en_GB" << "." << no << "";
    QTest::newRow("lone sign") << "en_GB" << "-" << no << "";
    QTest::newRow("letters") << "en_GB" << "abc" << no << "";
    // Text that parses to infinity, whether written out or reached by overflow as in 1e999, is
    // refused like letters.
    QTest::newRow("infinity") << "en_GB" << "inf" << no << "";
    QTest::newRow("too large") << "en_GB" << "1e999" << no << "";
    QTest::newRow("German comma") << "de_DE" << "0,1" << 0.1 << "0,1";
    // A German field takes both the comma and the point as the decimal sign, but is always shown
    // back with the comma.
    QTest::newRow("German point") << "de_DE" << "0.1" << 0.1 << "0,1";
    // Group separators are refused in German as well, so "1.000,5" is rejected rather than read as
    // 1000.5.
    QTest::newRow("German grouping") << "de_DE" << "1.000,5" << no << "";
    QTest::newRow("German two commas") << "de_DE" << "1,0,5" << no << "";
    QTest::newRow("German large") << "de_DE" << "12345678,5" << 12345678.5 << "12345678,5";
}

void AppSupportTest::typedNumbers()
{
    QFETCH(QString, language);
    QFETCH(QString, typed);
    QFETCH(double, value);
    QFETCH(QString, shown);
    const QLocale locale(language);
    const std::optional<double> got = vantrel::typed_number(typed, locale);
    if (std::isnan(value)) {
        // When a refused entry is wrongly accepted, the failure message prints the value that came
        // back.
        QVERIFY2(!got, qPrintable(QString::number(got.value_or(0))));
        return;
    }
    QVERIFY(got);
    QCOMPARE(*got, value);
    // An accepted value is also shown back in the same locale, which checks the round trip from
    // typed text to number to text.
    QCOMPARE(vantrel::shown_number(*got, locale), shown);
}

void AppSupportTest::recentProjectsWithOneNameShowTheirFolders()
{
    // Two paths share the file name project.txt, so both get their folder added in parentheses;
    // bay.txt is unique and stays bare, as does a lone entry.
    const QStringList paths = {"/a/river/project.txt", "/b/bay.txt", "/c/lake/project.txt"};
    QCOMPARE(vantrel::recent_project_labels(paths),
             (QStringList{"project.txt (/a/river)", "bay.txt", "project.txt (/c/lake)"}));
    QCOMPARE(vantrel::recent_project_labels({"/b/bay.txt"}), QStringList{"bay.txt"});
}

void AppSupportTest::lineBreaks_data()
{
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("expected");
    // normalise turns CR, LF and CR LF into LF each. A CR gives its break at once and remembers
    // that it came last, so an LF that arrives next, even in the next write, is dropped; any other
    // character ends that memory.
    QTest::newRow("LF") << QStringList{"a\nb\n"} << "a\nb\n";
    QTest::newRow("CR") << QStringList{"a\rb\r"} << "a\nb\n";
    QTest::newRow("CR LF is one break") << QStringList{"a\r\nb\r\n"} << "a\nb\n";
    QTest::newRow("CR LF split over writes") << QStringList{"a\r", "\nb"} << "a\nb";
    QTest::newRow("LF CR is two breaks") << QStringList{"a\n\rb"} << "a\n\nb";
    // The first CR gives one break, the second CR gives another, and the LF right after it is
    // dropped: "a\n\nb".
    QTest::newRow("CR then CR LF") << QStringList{"a\r", "\r\nb"} << "a\n\nb";
    QTest::newRow("no break continues the line") << QStringList{"a", "b", "\n"} << "ab\n";
    // The "b" between the CR and the LF ends the remembered CR, so the LF counts as a break of its
    // own.
    QTest::newRow("LF after text after CR") << QStringList{"a\r", "b\n"} << "a\nb\n";
}

void AppSupportTest::lineBreaks()
{
    QFETCH(QStringList, writes);
    QFETCH(QString, expected);
    // A single LineBreaks is kept for all writes of a row, since the remembered CR has to carry
    // from one write into the next.
    vantrel::LineBreaks breaks;
    QString out;
    for (const QString& text : writes) out += breaks.normalise(text);
    QCOMPARE(out, expected);
}

void AppSupportTest::dataFolder_data()
{
    // data_folder_for is given the executable's folder; it prefers data beside it, as in a build
    // tree, then the installed relative path, and otherwise falls back to the working folder.
    QTest::addColumn<QStringList>("folders");  // made under the executable's folder
    QTest::addColumn<QString>("expected");     // relative to it; "" for the working folder
    // The installed relative path comes from a build definition; it is cleaned both when it is
    // made and when it is expected, so the two paths are spelled the same.
    const QString installed = QStringLiteral(VANTREL_INSTALLED_DATA_RELATIVE);
    QTest::newRow("build tree") << QStringList{"bin/data"} << "bin/data";
    QTest::newRow("install tree") << QStringList{"bin", QDir::cleanPath("bin/" + installed)}
                                  << QDir::cleanPath("bin/" + installed);
    QTest::newRow("build tree first") << QStringList{"bin/data", QDir::cleanPath("bin/" + installed)} << "bin/data";
    QTest::newRow("none") << QStringList{"bin"} << "";
}

void AppSupportTest::dataFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The root is canonicalised because the comparison below is on exact strings, and the result
    // for the build tree is a canonical path.
    const QDir base(QDir(root.path()).canonicalPath());
    for (const QString& folder : folders) QVERIFY(base.mkpath(folder));
    // The working folder is only handed back, never looked at, so it need not exist.
    const QString working = QStringLiteral("/working/folder");
    const QString got = vantrel::data_folder_for(base.filePath("bin"), working);
    QCOMPARE(got, expected.isEmpty() ? working : base.filePath(expected));
}

void AppSupportTest::buildTreeHoldsUsableImages()
{
    // This is the real build tree, where the build places the images and the manual in its data
    // folder; "/nowhere" is never used as the fallback here.
    const QString folder = vantrel::data_folder_for(QStringLiteral(VANTREL_APP_BINARY_DIR), "/nowhere");
    QCOMPARE(folder, QDir(QStringLiteral(VANTREL_APP_BINARY_DIR "/data")).canonicalPath());
    for (const char* name : {"vantrel.ico", "Vantrellogo.jpg"}) {
        // Loading each image proves the file can be decoded, not merely that it exists.
        QImage image(QDir(folder).filePath(name));
        QVERIFY2(!image.isNull(), name);
    }
    const QIcon icon = vantrel::window_icon(folder);
    QVERIFY(!icon.isNull());
    // A non-empty list of sizes shows that the icon holds at least one loaded image.
    QVERIFY(!icon.availableSizes().isEmpty());
    // The manual is built into the same folder, where Help > User Guide finds it.
    QCOMPARE(vantrel::user_guide_path(folder, "/nowhere"),
             QDir(folder).filePath(QString::fromUtf8(vantrel::kUserGuideFileName)));
}

void AppSupportTest::userGuideLookup_data()
{
    QTest::addColumn<QStringList>("holding");  // of "data" and "working", the folders that hold the manual
    QTest::addColumn<QString>("expected");     // the folder it is opened from; "" for none
    QTest::newRow("data folder") << QStringList{"data"} << "data";
    QTest::newRow("working folder") << QStringList{"working"} << "working";
    QTest::newRow("both: data folder first") << QStringList{"data", "working"} << "data";
    QTest::newRow("neither") << QStringList{} << "";
}

void AppSupportTest::userGuideLookup()
{
    QFETCH(QStringList, holding);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir base(root.path());
    for (const QString& folder : {QStringLiteral("data"), QStringLiteral("working")}) {
        QVERIFY(base.mkpath(folder));
        if (!holding.contains(folder)) continue;
        QFile manual(base.filePath(folder + "/" + QString::fromUtf8(vantrel::kUserGuideFileName)));
        QVERIFY(manual.open(QIODevice::WriteOnly));
    }
    // A folder of the manual's name is no manual.
    QVERIFY(base.mkpath("working/" + QString::fromUtf8(vantrel::kUserGuideFileName)) || holding.contains("working"));
    // The data folder is checked before the working folder; when neither holds the file, the
    // result is an empty string.
    const QString got = vantrel::user_guide_path(base.filePath("data"), base.filePath("working"));
    QCOMPARE(got, expected.isEmpty() ? QString()
                                     : base.filePath(expected + "/" + QString::fromUtf8(vantrel::kUserGuideFileName)));
}

void AppSupportTest::missingIconGivesNullIcon()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QVERIFY(vantrel::window_icon(empty.path()).isNull());
}

void AppSupportTest::taskCompletesOnOwnerThread()
{
    BackgroundTask task;
    QSignalSpy busy(&task, &BackgroundTask::busyChanged);
    QThread* worker_thread = nullptr;
    QThread* completion_thread = nullptr;
    // The job runs on a worker thread and returns a completion, which has to run on the thread
    // that owns the task; any failure message fails the test.
    QVERIFY(task.start(
        [&]() -> BackgroundTask::Completion {
            worker_thread = QThread::currentThread();
            return [&] { completion_thread = QThread::currentThread(); };
        },
        [](const QString& message) { QFAIL(qPrintable(message)); }));
    QVERIFY(task.busy());
    // QTRY_COMPARE keeps the event loop running while it waits, which is what lets the completion
    // reach this thread; busyChanged must fire exactly twice, first true and then false.
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 30000);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
    QVERIFY(!task.busy());
    QVERIFY(worker_thread != nullptr && worker_thread != QThread::currentThread());
    QCOMPARE(completion_thread, QThread::currentThread());
}

void AppSupportTest::taskFailureReachesHandler()
{
    BackgroundTask task;
    QSignalSpy busy(&task, &BackgroundTask::busyChanged);
    QString failure;
    bool completed = false;
    task.start(
        [&]() -> BackgroundTask::Completion {
            // The Error's message reaches the failure handler unchanged, the completion is never
            // built or run, and busy still drops back to false.
            throw vantrel::Error("The file x.hdf is not an HDF5 file");
            return [&] { completed = true; };
        },
        [&](const QString& message) { failure = message; });
    QTRY_VERIFY_WITH_TIMEOUT(!task.busy() && busy.count() == 2, 30000);
    QCOMPARE(failure, QStringLiteral("The file x.hdf is not an HDF5 file"));
    QVERIFY(!completed);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
}

void AppSupportTest::taskRefusesSecondJob()
{
    BackgroundTask task;
    QSemaphore gate;
    int runs = 0;
    auto job = [&]() -> BackgroundTask::Completion {
        // The semaphore holds the first job inside the worker, so the second start arrives while
        // the task is still busy.
        gate.acquire();
        ++runs;
        return nullptr;
    };
    // Both callbacks may be null; a null completion means there is nothing to run back on the
    // owner thread.
    QVERIFY(task.start(job, nullptr));
    // A start while busy returns false and does not queue the job, so the job runs only once.
    QVERIFY(!task.start(job, nullptr));
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(!task.busy(), 30000);
    QCOMPARE(runs, 1);
}

// QTEST_MAIN supplies main with an application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(AppSupportTest)
#include "app_support_test.moc"
