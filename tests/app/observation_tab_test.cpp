// The "WASP Boundaries" tab under the offscreen platform: the observation
// CSV chosen through the dialog, read on the worker and shown in the table;
// the database written beside it, with the Success and Error boxes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <fstream>
#include <memory>

#include "app/main_window.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/observations/sqlite_readback.h"

using vantrel::MainWindow;
using vantrel::MessageKind;
using vantrel::fixtures::SqlRows;
using vantrel::fixtures::sql_rows;

namespace {

// Upper bound for every QTRY wait, because reading the CSV and writing the database both run off
// the GUI thread and the buttons only come back on when that work ends.
const int kWaitMs = 60000;
// The exact request text the scripted dialogs record for the CSV chooser; it is compared whole, so
// any change to the dialog's caption or filters must be made here too.
const QString kCsvDialog = QStringLiteral("Open CSV File||CSV Files (*.csv);;All Files (*)");
// Error boxes are matched on this prefix only, so the reason that follows it can vary between
// failures.
const QString kErrorPrefix = QStringLiteral("An error occurred while creating WASP_Boundaries.sdb: ");

void write_file(const QString& path, const std::string& text)
{
    // Binary mode writes the bytes unchanged, so "\r\n" and non-UTF-8 bytes reach the file as
    // given; the temporary stream closes at the end of the statement, before the file is read.
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    // A missing or unopenable file gives the "<absent>" marker rather than an empty array, so an
    // emptied file and a deleted one compare differently.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

QStringList headers(const QTableWidget* table)
{
    QStringList names;
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem* item = table->horizontalHeaderItem(c);
        names << (item ? item->text() : QStringLiteral("<none>"));
    }
    return names;
}

QStringList row_texts(const QTableWidget* table, int row)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c) {
        const QTableWidgetItem* item = table->item(row, c);
        // Cells without an item read as "<empty>"; the first test relies on this to tell rows that
        // exist but were never filled.
        texts << (item ? item->text() : QStringLiteral("<empty>"));
    }
    return texts;
}

// What the tab shows and holds, as lines QCOMPARE prints on a mismatch.
QStringList describe(const MainWindow& w)
{
    QStringList lines;
    // observations_path holds the CSV's folder, not the file, as the first test checks.
    lines << QStringLiteral("path %1").arg(w.observations_path ? QString::fromStdString(*w.observations_path)
                                                                : QStringLiteral("<unset>"));
    lines << QStringLiteral("table %1 rows").arg(w.observations ? QString::number(w.observations->rows)
                                                                : QStringLiteral("<unset>"));
    lines << QStringLiteral("shown %1 x %2")
                 .arg(w.observation_table_view->rowCount())
                 .arg(w.observation_table_view->columnCount());
    lines << headers(w.observation_table_view).join('|');
    // Only the first three rows are listed, which keeps a mismatch readable for large tables.
    for (int row = 0; row < std::min(w.observation_table_view->rowCount(), 3); ++row)
        lines << row_texts(w.observation_table_view, row).join('|');
    return lines;
}

}  // namespace

// QtTest runs each private slot as a test, calling init before and cleanup after each one, so
// every test gets a new window, dialog script and temporary folder; a slot ending in _data
// supplies the rows its namesake runs once per row.
class ObservationTabTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsEveryRowWithContentInTheFirstHundred();
    void showsValuesByTheirKind_data();
    void showsValuesByTheirKind();
    void cancelledCsvChangesNothing();
    void unreadableCsvClearsTheTableAndTurnsGenerateOff_data();
    void unreadableCsvClearsTheTableAndTurnsGenerateOff();
    void generateIsOffUntilATableIsLoaded();
    void generatesBesideTheCsvAndAgain();
    void headerOnlyCsvGivesAnEmptyTable();
    void failedGenerationShowsTheErrorAndKeepsTheFile();

private:
    // Chooses path in the dialog and waits until the read has ended.
    void load(const QString& path)
    {
        // The next file dialog returns this path; an empty QString is the answer the cancel test
        // uses.
        dialogs->answers = {path};
        window->load_observations_button->click();
        // The load button is off while a read runs and comes back on when it ends, whether the
        // read succeeded or failed, so this wait covers both outcomes.
        QTRY_VERIFY_WITH_TIMEOUT(window->load_observations_button->isEnabled(), kWaitMs);
    }
    void generate()
    {
        window->generate_database_button->click();
        // Generate is likewise off while the database is written, so its return means the write
        // has ended.
        QTRY_VERIFY_WITH_TIMEOUT(window->generate_database_button->isEnabled(), kWaitMs);
    }
    // The one box shown since the last call, as "kind|title|text".
    QString take_message()
    {
        // Any count but one yields "N boxes", which then fails the caller's comparison and shows
        // how many boxes there were.
        if (dialogs->messages.size() != 1) return QStringLiteral("%1 boxes").arg(dialogs->messages.size());
        const ShownMessage m = dialogs->messages.front();
        // Clearing means the next call sees only boxes shown after this one.
        dialogs->messages.clear();
        // Indexed by MessageKind's integer value, so this order must match the enum's order.
        const char* kinds[] = {"Information", "Warning", "Critical"};
        return QStringLiteral("%1|%2|%3").arg(kinds[static_cast<int>(m.kind)], m.title, m.text);
    }

    // Shared because the window is given the same object; the test keeps its own handle to script
    // answers and read back what was asked and shown.
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QTemporaryDir> folder;
};

void ObservationTabTest::init()
{
    dialogs = std::make_shared<ScriptedDialogs>();
    window = std::make_unique<MainWindow>(dialogs);
    folder = std::make_unique<QTemporaryDir>();
    // A folder that could not be created fails the test in init, before any test body runs.
    QVERIFY(folder->isValid());
}

void ObservationTabTest::cleanup()
{
    // The window goes first and the temporary folder last, so the folder is removed only after the
    // window that refers to files in it is gone.
    window.reset();
    dialogs.reset();
    folder.reset();
}

void ObservationTabTest::showsEveryRowWithContentInTheFirstHundred()
{
    // 250 data rows, of which only the first hundred are expected to show content.
    std::string csv = "Station_ID,Date_Time,PCode,Result\n";
    for (int row = 1; row <= 250; ++row)
        csv += "S" + std::to_string(row) + ",2024-01-01 00:00:00,Tracer," + std::to_string(row) + ".5\n";
    const QString path = folder->filePath("obs.csv");
    write_file(path, csv);
    load(path);

    MainWindow& w = *window;
    QCOMPARE(dialogs->asked, QStringList{kCsvDialog});
    QCOMPARE(w.observations_path, std::optional<std::string>(folder->path().toStdString()));
    // All 250 rows exist in the view, but rows 100 and beyond have no items, so they read
    // "<empty>".
    QCOMPARE(w.observation_table_view->rowCount(), 250);
    QCOMPARE(headers(w.observation_table_view), (QStringList{"Station_ID", "Date_Time", "PCode", "Result"}));
    QCOMPARE(row_texts(w.observation_table_view, 0), (QStringList{"S1", "2024-01-01 00:00:00", "Tracer", "1.5"}));
    QCOMPARE(row_texts(w.observation_table_view, 99), (QStringList{"S100", "2024-01-01 00:00:00", "Tracer", "100.5"}));
    for (const int row : {100, 249})
        QCOMPARE(row_texts(w.observation_table_view, row), (QStringList{"<empty>", "<empty>", "<empty>", "<empty>"}));
    QVERIFY(dialogs->messages.empty());
}

void ObservationTabTest::showsValuesByTheirKind_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QStringList>("first_row");
    QTest::addColumn<QStringList>("second_row");
    // TRUE and false show as True and False, an empty cell and NA both show as nan, and an
    // unquoted field keeps its leading space and inner quotes.
    QTest::newRow("mixed kinds") << "id,x,flag,name\n1,2.5,TRUE, a \"b\"\n2,,false,NA\n"
                                 << QStringList{"1", "2.5", "True", " a \"b\""}
                                 << QStringList{"2", "nan", "False", "nan"};
    // With a real in the table, the whole numbers 5 and -7 are expected as "5.0" and "-7.0" and
    // 1e20 as "1e+20", while the all-integer case below keeps "5".
    QTest::newRow("all numeric, one real") << "n,x\n5,0.0001\n-7,1e20\n" << QStringList{"5.0", "0.0001"}
                                           << QStringList{"-7.0", "1e+20"};
    QTest::newRow("whole numbers only") << "n,m\n5,6\n7,8\n" << QStringList{"5", "6"} << QStringList{"7", "8"};
    // A blank header name and a repeated one are accepted; quoted fields keep their comma and line
    // break, the column holding 3 and a blank shows "3.0", and the all-blank row is nan
    // throughout.
    QTest::newRow("unnamed and repeated") << ",a,a\n\"x, y\",\"line\nbreak\",3\n,,\n"
                                          << QStringList{"x, y", "line\nbreak", "3.0"}
                                          << QStringList{"nan", "nan", "nan"};
}

void ObservationTabTest::showsValuesByTheirKind()
{
    QFETCH(QString, csv);
    QFETCH(QStringList, first_row);
    QFETCH(QStringList, second_row);
    const QString path = folder->filePath("obs.csv");
    write_file(path, csv.toStdString());
    load(path);
    // Two rows in every case: the quoted line break does not start a third.
    QCOMPARE(window->observation_table_view->rowCount(), 2);
    QCOMPARE(row_texts(window->observation_table_view, 0), first_row);
    QCOMPARE(row_texts(window->observation_table_view, 1), second_row);
    // What shows is a view: the cells take no edits that would never reach the database.
    QVERIFY(!(window->observation_table_view->item(0, 0)->flags() & Qt::ItemIsEditable));
}

void ObservationTabTest::cancelledCsvChangesNothing()
{
    const QString good = folder->filePath("good.csv");
    write_file(good, "Station_ID,Result\nS1,1.5\n");
    load(good);
    // Snapshot after a good load; cancelling must leave path, table, Generate and the log exactly
    // as they were.
    const QStringList before = describe(*window);
    load(QString());
    QCOMPARE(describe(*window), before);
    QVERIFY(window->generate_database_button->isEnabled());
    QVERIFY(dialogs->messages.empty());
    QVERIFY(window->log_pane->toPlainText().isEmpty());
}

void ObservationTabTest::unreadableCsvClearsTheTableAndTurnsGenerateOff_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // "<absent>": no such file
    // A lone 0xE9 byte followed by ASCII is not valid UTF-8; the literal is split so the hex
    // escape ends after E9.
    QTest::newRow("not UTF-8") << "latin1.csv" << QByteArray("Station_ID\nD\xE9" "bit\n");
    QTest::newRow("a row longer than the header") << "long.csv" << QByteArray("a,b\n1,2,3\n");
    QTest::newRow("empty") << "empty.csv" << QByteArray();
    // The "<absent>" marker means no file is written for this row.
    QTest::newRow("absent") << "absent.csv" << QByteArray("<absent>");
}

// What an earlier CSV left is not written in place of a file that could not be read.
void ObservationTabTest::unreadableCsvClearsTheTableAndTurnsGenerateOff()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    MainWindow& w = *window;
    const QString good = folder->filePath("good.csv");
    write_file(good, "Station_ID,Result\nS1,1.5\n");
    // The bad file sits in its own subfolder so a database wrongly written beside it is found
    // separately from one beside the good CSV.
    QVERIFY(QDir(folder->path()).mkpath("other"));
    const QString path = folder->filePath("other/" + name);
    if (bytes != "<absent>") write_file(path, bytes.toStdString());
    // Taken before any load: a failed read must return the tab to this empty state, not to the
    // good CSV's.
    const QStringList at_start = describe(w);
    load(good);
    QVERIFY(w.generate_database_button->isEnabled());

    load(path);
    QCOMPARE(describe(w), at_start);
    QVERIFY(!w.generate_database_button->isEnabled());
    QVERIFY(w.load_observations_button->isEnabled());
    QVERIFY(dialogs->messages.empty());
    const QString pane = w.log_pane->toPlainText();
    QVERIFY2(pane.startsWith("Observation CSV not loaded: ") && pane.contains(path) && pane.contains("cleared"),
             qPrintable(pane));
    // One newline means exactly one line was logged for the failure.
    QCOMPARE(pane.count('\n'), 1);
    // A click on the disabled button must start nothing, leaving no work running and no database
    // in either folder.
    w.generate_database_button->click();
    QVERIFY(!w.observations_busy());
    QVERIFY(!QFile::exists(folder->filePath("WASP_Boundaries.sdb")));
    QVERIFY(!QFile::exists(folder->filePath("other/WASP_Boundaries.sdb")));
    QVERIFY(dialogs->messages.empty());

    // A readable file brings Generate back.
    load(good);
    QVERIFY(w.generate_database_button->isEnabled());
    QCOMPARE(w.observation_table_view->rowCount(), 1);
}

void ObservationTabTest::generateIsOffUntilATableIsLoaded()
{
    MainWindow& w = *window;
    // A new window has nothing loaded, so only Load is on.
    QVERIFY(!w.generate_database_button->isEnabled());
    QVERIFY(w.load_observations_button->isEnabled());
    w.generate_database_button->click();
    QVERIFY(!w.observations_busy());
    QVERIFY(dialogs->messages.empty());
    // Called without the button, it still refuses with a reason.
    w.generate_observation_database();
    const QString message = take_message();
    QVERIFY2(message.startsWith("Critical|Error|" + kErrorPrefix), qPrintable(message));
    QVERIFY2(message.contains("no observation"), qPrintable(message));

    const QString path = folder->filePath("obs.csv");
    // One column and one row is enough for a successful read and generation.
    write_file(path, "v\n1\n");
    dialogs->answers = {path};
    w.load_observations_button->click();
    // Off while the file is read, on once its table is shown.
    QVERIFY(!w.generate_database_button->isEnabled() && !w.load_observations_button->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w.generate_database_button->isEnabled(), kWaitMs);
    generate();
    QCOMPARE(take_message(), QStringLiteral("Information|Success|WASP_Boundaries.sdb created successfully."));
}

void ObservationTabTest::generatesBesideTheCsvAndAgain()
{
    QVERIFY(QDir(folder->path()).mkpath("a") && QDir(folder->path()).mkpath("b"));
    const QString first = folder->filePath("a/obs.csv"), second = folder->filePath("b/other.csv");
    // The second row's empty Result is expected to be stored as NULL, while PCode 60 is stored as
    // an integer and Result 1 as a real.
    write_file(first, "Station_ID,Date_Time,PCode,Result\nS1,2024-01-01,60,1\nS1,2024-01-02,60,\n");
    write_file(second, "v\n1\n2\n3\n");
    const std::string first_db = folder->filePath("a/WASP_Boundaries.sdb").toStdString();
    const std::string second_db = folder->filePath("b/WASP_Boundaries.sdb").toStdString();
    const SqlRows first_rows = {{"text:S1", "text:2024-01-01", "int:60", "real:1"},
                                {"text:S1", "text:2024-01-02", "int:60", "NULL"}};
    const QString success = QStringLiteral("Information|Success|WASP_Boundaries.sdb created successfully.");

    load(first);
    generate();
    QCOMPARE(take_message(), success);
    QCOMPARE(sql_rows(first_db, "SELECT * FROM WASP_Boundaries"), first_rows);
    // Schema snapshot so the second generation can be checked to replace the rows without
    // duplicating them or changing the tables.
    const SqlRows schema = vantrel::fixtures::sql_schema(first_db);
    generate();
    QCOMPARE(take_message(), success);
    QCOMPARE(sql_rows(first_db, "SELECT * FROM WASP_Boundaries"), first_rows);
    QCOMPARE(vantrel::fixtures::sql_schema(first_db), schema);
    // A Header table is created and left empty.
    QCOMPARE(sql_rows(first_db, "SELECT count(*) FROM Header"), SqlRows{{"int:0"}});

    load(second);
    generate();
    QCOMPARE(take_message(), success);
    QCOMPARE(sql_rows(second_db, "SELECT * FROM WASP_Boundaries"), (SqlRows{{"int:1"}, {"int:2"}, {"int:3"}}));
    // Generating for the second CSV writes only in its folder and leaves the first database
    // untouched.
    QCOMPARE(sql_rows(first_db, "SELECT * FROM WASP_Boundaries"), first_rows);
}

void ObservationTabTest::headerOnlyCsvGivesAnEmptyTable()
{
    const QString path = folder->filePath("header.csv");
    // CRLF line end: the last header must read "Extra" without a trailing carriage return.
    write_file(path, "Station_ID,Date_Time,PCode,Result,Extra\r\n");
    load(path);
    QCOMPARE(window->observation_table_view->rowCount(), 0);
    QCOMPARE(headers(window->observation_table_view),
             (QStringList{"Station_ID", "Date_Time", "PCode", "Result", "Extra"}));
    generate();
    QCOMPARE(take_message(), QStringLiteral("Information|Success|WASP_Boundaries.sdb created successfully."));
    const std::string db = folder->filePath("WASP_Boundaries.sdb").toStdString();
    // With no data rows to go by, every column is expected to be typed TEXT.
    QCOMPARE(vantrel::fixtures::sql_columns(db, "WASP_Boundaries"),
             (std::vector<std::string>{"Station_ID TEXT", "Date_Time TEXT", "PCode TEXT", "Result TEXT", "Extra TEXT"}));
    QCOMPARE(sql_rows(db, "SELECT count(*) FROM WASP_Boundaries"), SqlRows{{"int:0"}});
}

void ObservationTabTest::failedGenerationShowsTheErrorAndKeepsTheFile()
{
    const QString path = folder->filePath("obs.csv"), db = folder->filePath("WASP_Boundaries.sdb");
    write_file(path, "a\n1\n");
    // A non-database file already at the target path must make generation fail and keep its bytes
    // unchanged.
    write_file(db, "written by another program\n");
    load(path);
    generate();
    const QString message = take_message();
    QVERIFY2(message.startsWith("Critical|Error|" + kErrorPrefix), qPrintable(message));
    QVERIFY2(message.contains(db), qPrintable(message));
    QCOMPARE(file_bytes(db), QByteArray("written by another program\n"));
    // The folder gone since the CSV was read.
    QVERIFY(QFile::remove(db) && QFile::remove(path) && QDir(folder->path()).removeRecursively());
    // Generate reuses the remembered folder even though it no longer exists, and the error must
    // name the database path.
    generate();
    const QString gone = take_message();
    QVERIFY2(gone.startsWith("Critical|Error|" + kErrorPrefix) && gone.contains(db), qPrintable(gone));
}

// Supplies main, creating the application object and running every slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ObservationTabTest)
#include "observation_tab_test.moc"
