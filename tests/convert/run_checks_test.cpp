// The checks printed before a run and the map of WASP features to segments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/geometry/geometry_fixtures.h"
#include "convert/run_checks.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(RunChecks, OutletSelection)
{
    using Lines = std::vector<std::string>;
    const Lines names = {"Upstream Inflow", "Side Inflow", "Downstream Outlet"};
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
    for (const auto& [name, offered, outlet, expected] : cases)
        EXPECT_EQ(outlet_check_lines(offered, outlet), expected) << name;
}

TEST(RunChecks, PolygonsWithoutCellsOrInPieces)
{
    // Five polygons: 2 and 4 (FID 1 and 3) got no cells, 5 fell apart into segments 3 and 4.
    EXPECT_EQ(polygon_check_lines(5, {1, 3, 5, 5}),
              (std::vector<std::string>{"Check: WASP polygons FID 1 and 3 hold no HEC-RAS cell centroid and became "
                                        "no segment",
                                        "Check: WASP polygon FID 4 fell apart into 2 segments: 3 and 4"}));
    EXPECT_TRUE(polygon_check_lines(3, {1, 2, 3}).empty());
}

TEST(RunChecks, SegmentMapFollowsEveryFeature)
{
    // Six polygons: FID 1 without cells, FID 3 in two pieces (segments 3, 4);
    // segment 1 is an inflow boundary segment, 5 an outlet and 4 both.
    const auto rows = segment_map(6, {"a", "b", "c", "d", "e", "f"}, {1, 3, 4, 4, 5, 6}, {1, 4}, {5, 4});
    std::vector<std::tuple<long long, std::string, long long, long long, std::string>> seen;
    for (const auto& r : rows)
        seen.emplace_back(r.fid, r.name.value_or("?"), r.working_segment.value_or(-1), r.final_segment.value_or(-1),
                          r.note);
    using Row = std::tuple<long long, std::string, long long, long long, std::string>;
    EXPECT_EQ(seen, (std::vector<Row>{
                        Row{0, "a", 1, -1, "inflow boundary segment"},
                        Row{1, "b", -1, -1, "no cells"},
                        Row{2, "c", 2, 1, ""},
                        Row{3, "d", 3, 2, "split into parts: part 1 of 2"},
                        Row{3, "d", 4, -1, "split into parts: part 2 of 2; inflow boundary segment"},
                        Row{4, "e", 5, -1, "outlet boundary segment"},
                        Row{5, "f", 6, 3, ""},
                    }));
}

TEST(RunChecks, SegmentMapFile)
{
    GeometryTable wasp = fixtures::table_of({fixtures::box(0, 0, 1, 1), fixtures::box(1, 0, 2, 1)});
    EXPECT_FALSE(wasp_name_field(wasp));
    wasp.add_column(Column::texts("NAME", {"Upper, west", "Lower"}));
    const auto names = wasp_name_field(wasp);
    ASSERT_TRUE(names);

    const fs::path path = fs::path(::testing::TempDir()) / "segment_map.csv";
    write_segment_map(segment_map(2, *names, {2}, {}, {}), true, path.string());
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"FID,Name,Working Segment,Final Segment,Note",
                                               "0,\"Upper, west\",,,no cells", "1,Lower,1,1,"}));

    write_segment_map(segment_map(2, {}, {1, 2}, {}, {2}), false, path.string());
    std::ifstream again(path, std::ios::binary);
    lines.clear();
    for (std::string line; std::getline(again, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"FID,Working Segment,Final Segment,Note", "0,1,1,",
                                               "1,2,,outlet boundary segment"}));
}

}  // namespace
}  // namespace vantrel
