// The whole sample project on disk: the files it writes, the project file,
// the two shapefiles and how the WASP grid covers the cells, and the
// make-sample command.
#include <gtest/gtest.h>

#include <ogr_spatialref.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/commands.h"
#include "tests/sample/raw_hdf5.h"
#include "geometry/reproject.h"
#include "geometry/shapefile.h"
#include "tests/temp_folder.h"
#include "sample/sample_project.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares spatial references with IsSame rather than by WKT text, so equivalent spellings match.
// A missing CRS or WKT that does not parse gives false.
bool is_epsg(const std::optional<std::string>& wkt, int code)
{
    if (!wkt) return false;
    OGRSpatialReference stored;
    OGRSpatialReference expected;
    if (stored.importFromWkt(wkt->c_str()) != OGRERR_NONE || expected.importFromEPSG(code) != OGRERR_NONE)
        return false;
    return stored.IsSame(&expected) != 0;
}

// The sample is written once per suite into a temporary folder and shared by every test below.
// TearDownTestSuite deletes the project before the folder that holds its files.
class SampleOnDisk : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new fixtures::TempFolder();
        project = new SampleProject(make_sample_project((folder->path() / "sample").string()));
    }
    static void TearDownTestSuite()
    {
        delete project;
        delete folder;
    }
    static std::string in_sample(const std::string& name) { return (folder->path() / "sample" / name).string(); }

    static fixtures::TempFolder* folder;
    static SampleProject* project;
};

// Null until SetUpTestSuite runs.
fixtures::TempFolder* SampleOnDisk::folder = nullptr;
SampleProject* SampleOnDisk::project = nullptr;

TEST_F(SampleOnDisk, WritesThePlanTheShapefilesAndTheProjectFileIntoTheFolder)
{
    EXPECT_EQ(project->plan, in_sample("plan.p01.hdf"));
    EXPECT_EQ(project->cells_shapefile, in_sample("HECRAS_Cells.shp"));
    EXPECT_EQ(project->wasp_shapefile, in_sample("WASP_Grid.shp"));
    EXPECT_EQ(project->project_file, in_sample("sample_project.txt"));
    for (const std::string& p : {project->plan, project->cells_shapefile, project->wasp_shapefile, project->project_file})
        EXPECT_NE(std::find(project->written.begin(), project->written.end(), p), project->written.end()) << p;
    for (const std::string& p : project->written) EXPECT_TRUE(fs::is_regular_file(p)) << p;
    // Sidecar files are checked by name, since only the main files are compared against written.
    for (const char* sidecar : {"HECRAS_Cells.dbf", "HECRAS_Cells.shx", "HECRAS_Cells.prj", "WASP_Grid.prj"})
        EXPECT_TRUE(fs::is_regular_file(in_sample(sidecar))) << sidecar;
    EXPECT_TRUE(fs::is_directory(in_sample("output")));

    // These match the default 24×10 mesh: 2 · (24 + 10) = 68 ghosts and 514 faces.
    EXPECT_EQ(project->real_cells, 240);
    EXPECT_EQ(project->ghost_cells, 68);
    EXPECT_EQ(project->faces, 514);
    EXPECT_EQ(project->steps, 25);
    EXPECT_EQ(project->interval_seconds, 600);
    EXPECT_EQ(project->wasp_polygons, 12);
}

TEST_F(SampleOnDisk, ProjectFileHasEighteenLinesWithPathsRelativeToItsFolder)
{
    const std::string text = bytes_of(project->project_file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each '\n' ends a line, and start moves past it. Any text after the last '\n' is left out of
    // lines.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line has no line end";
    const std::vector<std::string> expected = {
        "HECRAS_Cells.shp", "WASP_Grid.shp", "plan.p01.hdf", "output", "Standard", "0.05",
        "0.0", "1", "0", "1", "Hydrodynamic", "600.0", "2021,1,1,0,0,0", "0.1", "10", "0.8", "2", "1"};
    EXPECT_EQ(lines, expected);
    // Each relative path names what was written beside the project file.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::is_regular_file(in_sample(lines[i]))) << lines[i];
    EXPECT_TRUE(fs::is_directory(in_sample(lines[3])));
}

TEST_F(SampleOnDisk, CellShapefileNumbersTheRealCellsInPlanOrderInUtm)
{
    const GeometryTable cells = read_shapefile(project->cells_shapefile);
    ASSERT_EQ(cells.row_count(), 240u);
    EXPECT_TRUE(is_epsg(cells.crs(), kSampleCellsEpsg));
    const Column& index = cells.column("CellIndex");
    ASSERT_EQ(index.type(), ColumnType::Integer);

    const fixtures::RawFile plan(project->plan);
    const std::vector<double> centres =
        plan.doubles("/Geometry/2D Flow Areas/Sample Area/Cells Center Coordinate");
    const std::vector<float> area = plan.floats("/Geometry/2D Flow Areas/Sample Area/Cells Surface Area");
    for (std::size_t r = 0; r < cells.row_count(); ++r) {
        // Row r must carry CellIndex r, and its centroid and area must match cell r's centre and
        // surface area in the plan.
        EXPECT_EQ(index.integer(r), static_cast<std::int64_t>(r));
        const Geometry c = centroid(cells.geometry()[r]);
        EXPECT_NEAR(c.coords()[0].x, centres[2 * r], 1e-6) << r;
        EXPECT_NEAR(c.coords()[0].y, centres[2 * r + 1], 1e-6) << r;
        EXPECT_NEAR(vantrel::area(cells.geometry()[r]), area[r], 1e-6) << r;
    }
}

TEST_F(SampleOnDisk, WaspGridIsInLonLatAndTakesEveryCellOnceWellInsideOneRectangle)
{
    const GeometryTable wasp_stored = read_shapefile(project->wasp_shapefile);
    ASSERT_EQ(wasp_stored.row_count(), 12u);
    EXPECT_TRUE(is_epsg(wasp_stored.crs(), kSampleWaspEpsg));
    EXPECT_TRUE(wasp_stored.has_column("Name"));
    const Bounds lonlat = bounds(wasp_stored.geometry()[0]);
    EXPECT_GT(lonlat.minx, -84.0);  // inside UTM zone 17
    EXPECT_LT(lonlat.maxx, -78.0);

    const GeometryTable cells = read_shapefile(project->cells_shapefile);
    // The WASP rectangles are reprojected into the cells' UTM reference so both can be measured in
    // the same units.
    const GeometryTable wasp = reproject(wasp_stored, *cells.crs());
    const double half = 10.0;
    std::vector<int> taken(wasp.row_count(), 0);
    std::vector<int> polygon_of(cells.row_count(), -1);
    for (std::size_t c = 0; c < cells.row_count(); ++c) {
        const Coord p = centroid(cells.geometry()[c]).coords()[0];
        for (std::size_t w = 0; w < wasp.row_count(); ++w) {
            const Bounds b = bounds(wasp.geometry()[w]);
            // The smallest distance from the centre to any rectangle edge. A positive value means
            // strictly inside.
            const double margin = std::min({p.x - b.minx, b.maxx - p.x, p.y - b.miny, b.maxy - p.y});
            if (margin > 0) {
                // Every centre must sit at least 10 units (less 1e-3) inside its rectangle, so no
                // cell centre lies on or near a rectangle edge.
                EXPECT_GT(margin, half - 1e-3) << "cell " << c;
                EXPECT_EQ(polygon_of[c], -1) << "cell " << c << " in two rectangles";
                polygon_of[c] = static_cast<int>(w);
                ++taken[w];
            }
        }
        EXPECT_NE(polygon_of[c], -1) << "cell " << c << " in no rectangle";
    }
    // 240 cells over 12 rectangles gives 20 cells each.
    for (std::size_t w = 0; w < taken.size(); ++w) EXPECT_EQ(taken[w], 20) << w;

    // The first column of rectangles holds the inflow line's cells, the last
    // the outlet's.
    const fixtures::RawFile plan(project->plan);
    const std::vector<int> line = plan.int_field("/Geometry/Boundary Condition Lines/External Faces", "BC Line ID");
    const std::vector<int> face = plan.int_field("/Geometry/Boundary Condition Lines/External Faces", "Face Index");
    const std::vector<int> face_cells = plan.ints("/Geometry/2D Flow Areas/Sample Area/Faces Cell Indexes");
    for (std::size_t r = 0; r < line.size(); ++r) {
        // A face's first cell is always real, so its cell has a rectangle. These checks expect two
        // rectangles per column: 0–1 first, 10–11 last.
        const int w = polygon_of[face_cells[2 * face[r]]];
        if (line[r] == 0) {
            EXPECT_LT(w, 2) << r;
        } else {
            EXPECT_GE(w, 10) << r;
        }
    }
}

TEST_F(SampleOnDisk, MakesTheSamePlanAndProjectFileAgain)
{
    // Writes into a sibling folder. Identical bytes show the output does not vary between runs.
    const SampleProject again = make_sample_project((folder->path() / "again").string());
    // Comparing with EXPECT_TRUE keeps a failure from printing whole binary files.
    EXPECT_TRUE(bytes_of(project->plan) == bytes_of(again.plan));
    EXPECT_EQ(bytes_of(project->project_file), bytes_of(again.project_file));
    EXPECT_TRUE(bytes_of(project->cells_shapefile) == bytes_of(again.cells_shapefile));
    EXPECT_TRUE(bytes_of(project->wasp_shapefile) == bytes_of(again.wasp_shapefile));
}

TEST(MakeSampleCommand, WritesIntoANewFolderAndPrintsEachPath)
{
    const fixtures::TempFolder folder;
    // Two levels that do not exist yet, so the command must create the parent folders.
    const std::string dir = folder / "new/nested";
    testing::internal::CaptureStdout();
    const int status = cli::make_sample_command({dir});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    // Each written file, then after an empty line the command that converts the sample.
    std::istringstream lines(printed);
    int count = 0;
    // Lines up to the first empty one are written file paths, and each must exist.
    for (std::string line; std::getline(lines, line) && !line.empty(); ++count)
        EXPECT_TRUE(fs::is_regular_file(line)) << line;
    EXPECT_GE(count, 4);
    EXPECT_NE(printed.find("plan.p01.hdf"), std::string::npos);
    std::string last;
    // After the empty line, the last non-empty line must be the run command, with the project file
    // and outlet quoted.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) last = line;
    EXPECT_NE(last.find("vantrel-cli run \"" + (fs::path(dir) / "sample_project.txt").string() +
                        "\" --outlet \"Downstream Outlet\""),
              std::string::npos)
        << last;
}

TEST(MakeSampleCommand, AnswersUsageErrorsWithTwoAndFailuresWithOne)
{
    const fixtures::TempFolder folder;
    const std::string blocker = folder / "a_file";
    // The temporary stream writes and closes at the end of this statement, so the file exists
    // before the cases run.
    std::ofstream(blocker) << "not a folder";
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Missing, extra, empty or unknown arguments are usage errors with status 2. A path that is a
    // file, or lies below one, fails with 1. Every case must write to standard error.
    const Case cases[] = {
        {{}, 2},
        {{"one", "two"}, 2},
        {{""}, 2},
        {{"--big", "dir"}, 2},
        {{blocker}, 1},
        {{blocker + "/below"}, 1},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(cli::make_sample_command(c.args), c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    }
    // Help is no error: it goes to standard output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(cli::make_sample_command({"--help"}), 0);
    // rfind with position 0 only matches at the very start, so the usage text must open the
    // output.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("usage: vantrel-cli make-sample DIR", 0), 0u);
}

}  // namespace
}  // namespace vantrel
