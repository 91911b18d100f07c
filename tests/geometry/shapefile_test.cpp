/*
 * Tests write_shapefile and read_shapefile. They cover round trips of column types, missing
 * values, geometry kinds and CRS, and the replacing of an earlier layer. They also cover error
 * messages that start with the file's path, a write cut short by a file-size limit in a forked
 * child, oversized .prj or .cpg files refused by size, and non-UTF-8 text mended with warnings.
 * ShapefileTest gives each test a fresh folder under gtest's temp dir, named after the test, and
 * removes it afterwards.
 */
#include "geometry/shapefile.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/geometry/geometry_fixtures.h"
#include "support/error.h"
#include "tests/captured_console.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using fixtures::box;
using fixtures::point;

class ShapefileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's own name keeps folders apart between tests, and remove_all first clears
        // anything left there before.
        folder_ = fs::path(::testing::TempDir()) / (std::string("vantrel_shp_") + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const char* name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

// Takes the column by value, sets one row to std::monostate (the missing value here) and returns
// the changed copy.
Column with_missing(Column column, std::size_t row)
{
    column.set(row, std::monostate{});
    return column;
}

// Labels 1..n, every column type, missing values, a hole and a multi-polygon.
GeometryTable segments()
{
    GeometryTable t(std::vector<RowLabel>{1, 2, 3});
    t.add_column(Column::integers("Segment", {1, 2, 3}));
    // 9000000000 does not fit in 32 bits, so Big checks that large integers survive the round
    // trip.
    t.add_column(with_missing(Column::integers("Big", {9000000000LL, -7, 0}), 2));
    t.add_column(with_missing(Column::reals("Area", {123456789.125, 0.1, -2.5e-3}), 1));
    // The row made missing is the one holding the empty string, and row 2 starts with a non-ASCII
    // letter.
    t.add_column(with_missing(Column::texts("Name", {"Lac Saint-Pierre", "", "Île"}), 1));
    const Geometry holed = make_polygon({{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}});
    // The holed square reads back with ring_count 2, and split with part_count 2.
    const Geometry split = make_multi_polygon({make_polygon({{{10, 0}, {10, 1}, {11, 1}, {11, 0}}}),
                                               make_polygon({{{12, 0}, {12, 1}, {13, 1}, {13, 0}}})});
    t.add_column(Column::geometries({holed, split, make_polygon({{{20, 0}, {20, 1}, {21, 1}, {21, 0}}})}));
    t.set_crs(fixtures::wkt_of("EPSG:32617"));
    return t;
}

TEST_F(ShapefileTest, RoundTripKeepsColumnsValuesMissingGeometryAndCrsButNoLabels)
{
    const GeometryTable written = segments();
    write_shapefile(written, path("segments.shp"));
    const GeometryTable read = read_shapefile(path("segments.shp"));

    EXPECT_EQ(read.column_names(), (std::vector<std::string>{"Segment", "Big", "Area", "Name", "geometry"}));
    // Labels 1..3 are not stored, so rows read back are labelled by position, 0..n-1.
    EXPECT_EQ(fixtures::label_keys(read), (std::vector<std::int64_t>{0, 1, 2}));
    for (const Column& expected : written.columns()) {
        const Column& actual = read.column(expected.name());
        ASSERT_EQ(actual.type(), expected.type()) << expected.name();
        for (std::size_t r = 0; r < written.row_count(); ++r) {
            if (expected.type() == ColumnType::Geometry) {
                // Area, part count and ring count together show that the hole and both parts
                // survived, without requiring whole-geometry equality.
                EXPECT_EQ(area(actual.geometry(r)), area(expected.geometry(r))) << r;
                EXPECT_EQ(actual.geometry(r).part_count(), expected.geometry(r).part_count()) << r;
                EXPECT_EQ(actual.geometry(r).ring_count(), expected.geometry(r).ring_count()) << r;
            } else {
                // value() includes missing entries, so the monostate rows must also read back as
                // missing.
                EXPECT_EQ(actual.value(r), expected.value(r)) << expected.name() << " row " << r;
            }
        }
    }
    ASSERT_TRUE(read.crs().has_value());
    // same_crs compares the two definitions, not the text of the .prj.
    EXPECT_TRUE(fixtures::same_crs(*read.crs(), *written.crs()));
}

TEST_F(ShapefileTest, PointsAndLinesWithoutCrsLeaveNoPrj)
{
    GeometryTable probes(2);
    probes.add_column(Column::integers("name", {4, 9}));
    probes.add_column(Column::geometries({point(1.5, -2.25), point(3, 4)}));
    write_shapefile(probes, path("probes.shp"));
    // With no CRS set, no .prj is written and reading yields no CRS.
    EXPECT_FALSE(fs::exists(path("probes.prj")));
    const GeometryTable read = read_shapefile(path("probes.shp"));
    EXPECT_FALSE(read.crs().has_value());
    // Points and lines compare exactly equal, so coordinates such as 1.5 and -2.25 pass through
    // unchanged.
    EXPECT_EQ(read.geometry(), probes.geometry());

    GeometryTable edges(1);
    edges.add_column(Column::geometries({make_line({{0, 0}, {2, 1}})}));
    write_shapefile(edges, path("edges.shp"));
    EXPECT_EQ(read_shapefile(path("edges.shp")).geometry(), edges.geometry());
}

TEST_F(ShapefileTest, WritingReplacesAnEarlierShapefileAndItsPrj)
{
    write_shapefile(segments(), path("out.shp"));
    ASSERT_TRUE(fs::exists(path("out.prj")));
    GeometryTable smaller(1);
    smaller.add_column(Column::texts("Other", {"x"}));
    smaller.add_column(Column::geometries({box(0, 0, 1, 1)}));
    // The second layer has one text column and no CRS, so nothing of the first layer's rows,
    // columns or .prj may show when read.
    write_shapefile(smaller, path("out.shp"));

    const GeometryTable read = read_shapefile(path("out.shp"));
    EXPECT_EQ(read.row_count(), 1u);
    EXPECT_EQ(read.column_names(), (std::vector<std::string>{"Other", "geometry"}));
    EXPECT_FALSE(read.crs().has_value());
}

TEST_F(ShapefileTest, FailuresNameTheFile)
{
    const struct {
        const char* name;
        std::function<void()> action;
        std::string prefix;
    } cases[] = {
        {"missing file", [&] { read_shapefile(path("absent.shp")); }, "Cannot read the shapefile " + path("absent.shp")},
        {"not a shapefile",
         [&] {
             // The temporary ofstream writes and closes the junk file before the read.
             std::ofstream(path("junk.shp")) << "not a shapefile";
             read_shapefile(path("junk.shp"));
         },
         "Cannot read the shapefile " + path("junk.shp")},
        {"missing folder", [&] { write_shapefile(segments(), path("no/such/folder/x.shp")); },
         "Cannot write the shapefile " + path("no/such/folder/x.shp")},
        {"mixed geometry types",
         [&] { write_shapefile(fixtures::table_of({point(0, 0), box(0, 0, 1, 1)}), path("mixed.shp")); },
         "Cannot write the shapefile " + path("mixed.shp")},
        {"no geometry column", [&] { write_shapefile(GeometryTable(1), path("plain.shp")); },
         "Cannot write the shapefile " + path("plain.shp")},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& e) {
            // rfind(prefix, 0) == 0 tests that the message starts with the prefix followed by ":
            // ".
            EXPECT_EQ(std::string(e.what()).rfind(c.prefix + ": ", 0), 0u) << c.name << ": " << e.what();
        }
    }
}

// Writes that fail partway (a file-size limit standing in for a full disk)
// end with an error naming the file and leave the earlier layer whole.
TEST_F(ShapefileTest, AWriteThatFailsPartwayLeavesTheEarlierLayer)
{
    const std::string target = path("cells.shp");
    // This one-square layer must still be whole after the failed write.
    write_shapefile(fixtures::table_of({box(0, 0, 1, 1)}), target);
    const auto earlier_size = fs::file_size(target);
    std::vector<Geometry> many;
    // The 20000 boxes make a layer far larger than the 32 KiB limit set in the child.
    for (int i = 0; i < 20000; ++i) many.push_back(box(i, 0, i + 1, 1));
    const GeometryTable big = fixtures::table_of(many);
    // The limit is set in a forked child, so the test process keeps writing normally and checks
    // the files after the child exits.
    const pid_t pid = fork();
    if (pid == 0) {
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{32 * 1024, 32 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            write_shapefile(big, target);
            // _exit in the child skips gtest's and static destructors. Exit code 1 means no error
            // was raised, and 2 means the error did not name the file.
            _exit(1);
        } catch (const Error& e) {
            _exit(std::string(e.what()).find(target) != std::string::npos ? 0 : 2);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // An unchanged size and row count, and no leftover .partial file, are what this test requires
    // after a failed write.
    EXPECT_EQ(fs::file_size(target), earlier_size);
    EXPECT_EQ(read_shapefile(target).row_count(), 1u);
    EXPECT_FALSE(fs::exists(target + ".partial"));
}

// A .prj or .cpg too large to be one is refused by its size, never read.
TEST_F(ShapefileTest, AnOversizedPrjOrCpgIsRefusedUnread)
{
    const struct {
        const char* sidecar;
        const char* kind;
    } cases[] = {{"grid.prj", "projection"}, {"grid.cpg", "code page"}, {"grid.PRJ", "projection"}, {"grid.CPG", "code page"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sidecar);
        write_shapefile(segments(), path("grid.shp"));
        ASSERT_TRUE(fs::exists(path("grid.prj")));
        // Sparse: takes no disk, and GDAL would hold it whole.
        std::ofstream(path(c.sidecar), std::ios::app).close();
        // 1 << 30 is 1073741824, the byte count the message must quote.
        fs::resize_file(path(c.sidecar), std::uintmax_t(1) << 30);
        try {
            read_shapefile(path("grid.shp"));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot read the shapefile " + path("grid.shp") + ": its " + c.kind +
                                                 " file " + path(c.sidecar) +
                                                 " holds 1073741824 bytes, more than the 1 MiB such a file may hold");
        }
        // Removing the sidecar readies the next case, and the next write recreates the .prj.
        fs::remove(path(c.sidecar));
    }
    // 1 MiB is still read.
    write_shapefile(segments(), path("grid.shp"));
    // "UTF-8" plus kMaxSidecarBytes - 5 spaces makes a .cpg of exactly kMaxSidecarBytes, which
    // must still be accepted.
    std::ofstream(path("grid.cpg"), std::ios::trunc) << "UTF-8" << std::string(kMaxSidecarBytes - 5, ' ');
    EXPECT_EQ(read_shapefile(path("grid.shp")).row_count(), 3u);
}

// Bytes that are not UTF-8 under a .cpg that says UTF-8 (Latin-1 written by
// another program): mended to U+FFFD, one warning for each field holding any.
TEST_F(ShapefileTest, TextThatIsNotUtf8IsMendedWithOneWarningPerField)
{
    GeometryTable t = fixtures::table_of({box(0, 0, 1, 1), box(1, 0, 2, 1), box(2, 0, 3, 1)});
    t.add_column(Column::texts("NAME", {"CafQ", "Ile", "BayQ"}));
    t.add_column(Column::texts("NOTE", {"fine", "MontrQal", "fine"}));
    // NAME gets two bad values, NOTE one and KIND none, so exactly two warnings are expected.
    t.add_column(Column::texts("KIND", {"a", "b", "c"}));
    write_shapefile(t, path("grid.shp"));
    std::string cpg;
    std::getline(std::ifstream(path("grid.cpg")), cpg);
    // The .cpg must name UTF-8 for the changed bytes to count as invalid UTF-8.
    ASSERT_EQ(cpg, "UTF-8");
    {
        // 'Q' stands for the Latin-1 e with acute, put in the .dbf's bytes directly.
        std::ifstream in(path("grid.dbf"), std::ios::binary);
        std::string dbf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string word : {"CafQ", "BayQ", "MontrQal"}) {
            const std::size_t at = dbf.find(word);
            ASSERT_NE(at, std::string::npos) << word;
            // Only the byte at the Q's offset is overwritten, so field widths and record lengths
            // in the .dbf stay unchanged.
            dbf[at + word.find('Q')] = '\xE9';
        }
        std::ofstream(path("grid.dbf"), std::ios::binary | std::ios::trunc) << dbf;
    }
    // CapturedConsole records the lines printed during the read, so they can be compared below.
    fixtures::CapturedConsole console;
    const GeometryTable read = read_shapefile(path("grid.shp"));
    // Each invalid byte reads back as the three UTF-8 bytes of U+FFFD.
    EXPECT_EQ(read.column("NAME").text_values(), (std::vector<std::string>{"Caf\xEF\xBF\xBD", "Ile", "Bay\xEF\xBF\xBD"}));
    EXPECT_EQ(read.column("NOTE").text(1), "Montr\xEF\xBF\xBD" "al");
    EXPECT_EQ(read.column("KIND").text_values(), (std::vector<std::string>{"a", "b", "c"}));
    const std::string tail = " of the shapefile " + path("grid.shp") +
                             " holds text that is not valid UTF-8 (its .cpg, or the .dbf, does not name the encoding "
                             "the text is in); each byte sequence that cannot be read became U+FFFD";
    // There is one line per field, in field order, and NAME warns once despite its two bad values.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Warning: field \"NAME\"" + tail, "Warning: field \"NOTE\"" + tail}));
}

}  // namespace
}  // namespace vantrel
