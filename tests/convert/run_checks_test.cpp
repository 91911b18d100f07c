// The checks printed before a run and the map of WASP features to segments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/geometry/geometry_fixtures.h"
#include "convert/run_checks.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Each case is a label, the boundary line names the plan offers, the names picked as outlets and
// the check lines expected; a pick that leaves at least one inflow and one outlet, or a plan with
// no lines, yields no line.
TEST(RunChecks, OutletSelection)
{
    using Lines = std::vector<std::string>;
    const Lines names = {"Upstream Inflow", "Side Inflow", "Downstream Outlet"};
    // In "one line, not selected" the picked name "Other" is not among the offered ones, so it
    // counts as no outlet, and the single line gets the singular wording "is taken as an inflow".
    const std::vector<std::tuple<const char*, Lines, Lines, Lines>> cases = {
        {"mixed", names, {"Downstream Outlet"}, {}},
        {"none selected",
         names,
         {},
         {"Check: no boundary line is selected as an outlet: \"Upstream Inflow\", \"Side Inflow\" and "
          "\"Downstream Outlet\" are all taken as inflows"}},
        {"one line, not selected",
         {"Only"},
         {"Other"},
         {"Check: no boundary line is selected as an outlet: \"Only\" is taken as an inflow"}},
        {"all selected",
         names,
         {"Downstream Outlet", "Upstream Inflow", "Side Inflow"},
         {"Check: every boundary line is selected as an outlet: the model has no inflow"}},
        {"no line at all", {}, {}, {}},
    };
    // The label is streamed into the failure message so a broken case can be told apart from the
    // others in the loop.
    for (const auto& [name, offered, outlet, expected] : cases)
        EXPECT_EQ(outlet_check_lines(offered, outlet), expected) << name;

    // A connection taken as a boundary is no line; unselected, its own flow gives its role.
    PlanResults plan;
    // Both names are boundaries of the plan, but "upper_lower" is also listed as a connection
    // boundary, so only "lower_outflow" counts as a line in the checks below.
    plan.boundary_names = {"lower_outflow", "upper_lower"};
    plan.connection_boundaries = {"upper_lower"};
    // With the one real line picked as outlet there is no check, even though the connection is not
    // picked.
    EXPECT_EQ(outlet_check_lines(plan, {"lower_outflow"}), Lines{});
    // The connection is not named among the inflows; only "lower_outflow" is, with the singular
    // wording.
    EXPECT_EQ(outlet_check_lines(plan, {}),
              Lines{"Check: no boundary line is selected as an outlet: \"lower_outflow\" is taken as an inflow"});
    // Picking the connection as well still reads as every line being an outlet.
    EXPECT_EQ(outlet_check_lines(plan, {"lower_outflow", "upper_lower"}),
              Lines{"Check: every boundary line is selected as an outlet: the model has no inflow"});
}

// The second argument lists, for each working segment in order, the 1-based polygon it came from;
// polygons 2 and 4 never appear and 5 appears for segments 3 and 4, while the messages give
// 0-based FIDs.
TEST(RunChecks, PolygonsWithoutCellsOrInPieces)
{
    // Five polygons: 2 and 4 (FID 1 and 3) got no cells, 5 fell apart into segments 3 and 4.
    EXPECT_EQ(polygon_check_lines(5, {1, 3, 5, 5}),
              (std::vector<std::string>{"Check: WASP polygons FID 1 and 3 hold no HEC-RAS cell centroid and became "
                                        "no segment",
                                        "Check: WASP polygon FID 4 fell apart into 2 segments: 3 and 4"}));
    // Three polygons, each giving exactly one segment, raise no check.
    EXPECT_TRUE(polygon_check_lines(3, {1, 2, 3}).empty());
}

TEST(RunChecks, UnitsSystemAgainstTheUnitsChosen)
{
    // Start of the line when a "US Customary" plan is run with units other than "English"; the
    // chosen unit text follows it.
    const std::string us = "Check: the plan's \"Units System\" is \"US Customary\" but the units chosen are ";
    const std::string si = "Check: the plan's \"Units System\" is \"SI Units\" but the units chosen are ";
    // Tail of that line: the values would be left unconverted.
    const std::string as_they_are =
        "; the volumes, flows, depths and velocities would be written as they are, as if they were SI";
    // A system of std::nullopt stands for a plan with no "Units System" at all, which raises no
    // check, unlike a system that is present but matches neither known name.
    const struct {
        std::optional<std::string> system;
        std::string unit;
        std::vector<std::string> expected;
    } cases[] = {
        {"SI Units", "Standard", {}},
        {"US Customary", "English", {}},
        {std::nullopt, "English", {}},
        {"US Customary", "Standard", {us + "Standard" + as_they_are}},
        // Only "English" converts: any other text runs as Standard.
        {"US Customary", "english", {us + "english" + as_they_are}},
        {"SI Units", "English",
         {si + "English; the volumes, flows, depths and velocities would be converted from feet to metres as if "
               "they were US Customary"}},
        {"Imperial", "English",
         {"Check: the plan's \"Units System\" is \"Imperial\", neither \"SI Units\" nor \"US Customary\"; the "
          "units chosen are English, so the values are converted from feet to metres"}},
        {"", "Standard",
         {"Check: the plan's \"Units System\" is \"\", neither \"SI Units\" nor \"US Customary\"; the units "
          "chosen are Standard, so the values are written as they are"}},
    };
    // Each case builds a fresh plan and settings, so only the units system and the chosen unit
    // differ between them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system.value_or("<none>") + " / " + c.unit);
        PlanResults plan;
        plan.units = c.system;
        RunSettings settings;
        settings.unit = c.unit;
        EXPECT_EQ(units_check_lines(plan, settings), c.expected);
    }
}

// Polygons met by the same centroids: each pair said once with its count,
// and a polygon left without cells told where its centroids went.
TEST(RunChecks, OverlappingPolygons)
{
    // Shared tail of every pair line: it says which polygon keeps a cell whose centroid lies in
    // both.
    const std::string both = " (or on an edge they share); a cell goes to the first polygon in the file that holds "
                             "its centroid";
    // centroids holds the count of cell centroids per polygon, in polygon order; pairs holds
    // (first polygon, second polygon, shared centroids), 1-based.
    PolygonOverlaps overlaps;
    // Five polygons: 4 duplicates 2 (FID 1 and 3, 56 centroids), 5 overlaps 1 by one centroid and
    // 2 by three, and keeps its other two.
    overlaps.centroids = {10, 56, 0, 56, 6};
    // With segments from polygons 1, 2 and 5, polygons 3 and 4 have no segment: 3 holds no
    // centroid, while 4's 56 centroids are all shared with polygon 2, so its line points at FID 1.
    overlaps.pairs = {{1, 5, 1}, {2, 4, 56}, {2, 5, 3}};
    // The lines about polygons without segments come first, then one line per pair in the order of
    // pairs, with 1-based numbers turned into 0-based FIDs.
    EXPECT_EQ(polygon_check_lines(5, {1, 2, 5}, overlaps),
              (std::vector<std::string>{
                  "Check: WASP polygon FID 2 holds no HEC-RAS cell centroid and became no segment",
                  "Check: WASP polygon FID 3 holds 56 HEC-RAS cell centroids but became no segment: their cells went "
                  "to the earlier polygon FID 1, which holds them too",
                  "Check: WASP polygons FID 0 and 4 overlap: 1 HEC-RAS cell centroid lies in both" + both,
                  "Check: WASP polygons FID 1 and 3 overlap: 56 HEC-RAS cell centroids lie in both" + both,
                  "Check: WASP polygons FID 1 and 4 overlap: 3 HEC-RAS cell centroids lie in both" + both,
              }));

    // A polygon within two earlier ones; one holding a single centroid; one
    // whose centroid no overlap explains.
    PolygonOverlaps nested;
    // Polygons 3, 4 and 5 get no segment: 3 shares its 2 centroids with both 1 and 2, 4 shares its
    // one centroid with 1, and 5 holds one centroid that appears in no pair.
    nested.centroids = {4, 4, 2, 1, 1};
    nested.pairs = {{1, 2, 2}, {1, 3, 2}, {2, 3, 2}, {1, 4, 1}};
    const auto lines = polygon_check_lines(5, {1, 2}, nested);
    // Seven lines: three about the polygons without segments and four about the pairs.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Check: WASP polygon FID 2 holds 2 HEC-RAS cell centroids but became no segment: their cells "
                        "went to the earlier polygons FID 0 and 1, which hold them too");
    EXPECT_EQ(lines[1], "Check: WASP polygon FID 3 holds 1 HEC-RAS cell centroid but became no segment: its cell went "
                        "to the earlier polygon FID 0, which holds it too");
    // A polygon whose centroids no pair accounts for gets the fallback wording.
    EXPECT_EQ(lines[2], "Check: WASP polygon FID 4 holds 1 HEC-RAS cell centroid but became no segment: its cell has "
                        "no CellIndex or went to another polygon");

    // Past twenty pairs the rest are summed in one line.
    PolygonOverlaps many;
    // Thirty polygons holding two centroids each.
    many.centroids.assign(30, 2);
    std::vector<std::int64_t> numbers;
    for (std::int64_t p = 1; p <= 30; ++p) numbers.push_back(p);
    // Twenty-nine pairs, pair p joining polygons p and p + 1 and sharing p centroids.
    for (std::int64_t p = 1; p < 30; ++p) many.pairs.push_back({p, p + 1, static_cast<std::size_t>(p)});
    // Every polygon is its own segment, so no polygon line appears and all 21 lines are about
    // pairs: twenty listed one by one, then one summary.
    const auto capped = polygon_check_lines(30, numbers, many);
    ASSERT_EQ(capped.size(), 21u);
    // The twentieth pair is (20, 21, 20), shown as FIDs 19 and 20.
    EXPECT_EQ(capped[19], "Check: WASP polygons FID 19 and 20 overlap: 20 HEC-RAS cell centroids lie in both" + both);
    // Pairs 21..29 share 21 + ... + 29 centroids.
    EXPECT_EQ(capped[20], "Check: 9 more pairs of WASP polygons overlap, sharing 225 HEC-RAS cell centroids");
}

// The third argument gives each working segment's 1-based polygon, the fourth the inflow boundary
// segments and the fifth the outlet boundary segments.
TEST(RunChecks, SegmentMapFollowsEveryFeature)
{
    // Six polygons: FID 1 without cells, FID 3 in two pieces (segments 3, 4);
    // segment 1 is an inflow boundary segment, 5 an outlet and 4 both.
    const auto rows = segment_map(6, {"a", "b", "c", "d", "e", "f"}, {1, 3, 4, 4, 5, 6}, {1, 4}, {5, 4});
    // Missing names and segment numbers are flattened to "?" and -1 so whole rows compare at once.
    std::vector<std::tuple<long long, std::string, long long, long long, std::string>> seen;
    for (const auto& r : rows)
        seen.emplace_back(r.fid, r.name.value_or("?"), r.working_segment.value_or(-1), r.final_segment.value_or(-1),
                          r.note);
    using Row = std::tuple<long long, std::string, long long, long long, std::string>;
    // Boundary segments get no final number and the others are renumbered in order (working 2, 3
    // and 6 become 1, 2 and 3); a split polygon gets one row per part, and segment 4, listed as
    // both inflow and outlet, is noted only as an inflow boundary segment.
    EXPECT_EQ(seen, (std::vector<Row>{
                        Row{0, "a", 1, -1, "inflow boundary segment"},
                        Row{1, "b", -1, -1, "no cells"},
                        Row{2, "c", 2, 1, ""},
                        Row{3, "d", 3, 2, "split into parts: part 1 of 2"},
                        Row{3, "d", 4, -1, "split into parts: part 2 of 2; inflow boundary segment"},
                        Row{4, "e", 5, -1, "outlet boundary segment"},
                        Row{5, "f", 6, 3, ""},
                    }));

    // Features without cells whose centroids went to earlier ones say where.
    PolygonOverlaps overlaps;
    // Four polygons and segments only from polygon 1: polygon 2 shares all 3 centroids with 1,
    // polygon 3 its single one, and polygon 4 holds none.
    overlaps.centroids = {3, 3, 1, 0};
    overlaps.pairs = {{1, 2, 3}, {1, 3, 1}};
    std::vector<std::string> notes;
    // No names are passed, so the rows are compared by their notes alone.
    for (const auto& r : segment_map(4, {}, {1}, {}, {}, overlaps)) notes.push_back(r.note);
    // The wording follows the count, plural for 3 and singular for 1, and a polygon with no
    // centroids gets the bare "no cells".
    EXPECT_EQ(notes, (std::vector<std::string>{"", "no cells: its cell centroids lie in FID 0 too, which took them",
                                               "no cells: its cell centroid lies in FID 0 too, which took it",
                                               "no cells"}));
}

TEST(RunChecks, SegmentMapFile)
{
    // Two unit squares side by side, with no text column yet.
    GeometryTable wasp = fixtures::table_of({fixtures::box(0, 0, 1, 1), fixtures::box(1, 0, 2, 1)});
    // Without a NAME column there is no name field, so the map would be written without names.
    EXPECT_FALSE(wasp_name_field(wasp));
    // The first name holds a comma, so the CSV has to quote it.
    wasp.add_column(Column::texts("NAME", {"Upper, west", "Lower"}));
    const auto names = wasp_name_field(wasp);
    ASSERT_TRUE(names);

    const fs::path path = fs::path(::testing::TempDir()) / "segment_map.csv";
    // Only polygon 2 gives a segment, so polygon 1's row has both segment fields empty.
    write_segment_map(segment_map(2, *names, {2}, {}, {}), true, path.string());
    // Read in binary, so the expected lines show the file ends its lines with a bare newline.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"FID,Name,Working Segment,Final Segment,Note",
                                               "0,\"Upper, west\",,,no cells", "1,Lower,1,1,"}));

    // Written without names, so the Name column disappears; polygon 2's segment is the outlet, so
    // it keeps working number 2 and gets no final number.
    write_segment_map(segment_map(2, {}, {1, 2}, {}, {2}), false, path.string());
    std::ifstream again(path, std::ios::binary);
    lines.clear();
    for (std::string line; std::getline(again, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"FID,Working Segment,Final Segment,Note", "0,1,1,",
                                               "1,2,,outlet boundary segment"}));
}

}  // namespace
}  // namespace vantrel
