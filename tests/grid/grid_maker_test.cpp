// The grid maker on meshes of square cells laid out by hand, where the
// groups a partition must find can be worked out: channels of cells, a ring
// round a hole in the mesh, cells beside boundary lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "grid/grid_maker.h"
#include "grid/partition.h"
#include "support/error.h"
#include "tests/captured_console.h"

namespace vantrel {
namespace {

using Cells = std::vector<std::uint32_t>;

// Cells of `height` x 1 at the given columns and rows of a unit lattice
// (cell i at places[i]); faces between cells side by side. Each line lists
// the cells beside its external faces.
struct Lattice {
    std::vector<std::pair<int, int>> places;
    double height = 1.0;
    std::vector<std::pair<std::string, Cells>> lines;

    GridMesh mesh() const
    {
        GridMesh m;
        m.area = "hand";
        std::vector<Geometry> shapes;
        std::vector<std::int64_t> index;
        std::map<std::pair<int, int>, std::uint32_t> at;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const double x = places[i].first, y = places[i].second * height;
            shapes.push_back(make_polygon({{{x, y}, {x, y + height}, {x + 1, y + height}, {x + 1, y}, {x, y}}}));
            index.push_back(static_cast<std::int64_t>(i));
            m.cell_area.push_back(height);
            at[places[i]] = static_cast<std::uint32_t>(i);
        }
        m.cells = GeometryTable(places.size());
        m.cells.add_column(Column::integers("CellIndex", std::move(index)));
        m.cells.add_column(Column::geometries(std::move(shapes)));
        for (std::size_t i = 0; i < places.size(); ++i) {
            const auto [x, y] = places[i];
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
                const auto other = at.find({x + dx, y + dy});
                if (other == at.end()) continue;
                m.faces.emplace_back(static_cast<std::uint32_t>(i), other->second);
                m.face_length.push_back(dx == 1 ? height : 1.0);
            }
        }
        // Boundary faces numbered after the inner ones, each with its cell first.
        for (std::size_t f = 0; f < m.faces.size(); ++f) {
            m.boundary.faces_cells.face.push_back(static_cast<long long>(f));
            m.boundary.faces_cells.first_cell.push_back(m.faces[f].first);
            m.boundary.faces_cells.second_cell.push_back(m.faces[f].second);
        }
        for (std::size_t l = 0; l < lines.size(); ++l) {
            m.lines.push_back({lines[l].first, lines[l].second});
            m.boundary.line_names.push_back(lines[l].first);
            for (std::uint32_t c : lines[l].second) {
                const auto face = static_cast<long long>(m.boundary.faces_cells.size());
                m.boundary.faces_cells.face.push_back(face);
                m.boundary.faces_cells.first_cell.push_back(c);
                m.boundary.faces_cells.second_cell.push_back(-1);
                m.boundary.faces.push_back({static_cast<std::int64_t>(l), face});
            }
        }
        return m;
    }
};

// Two channels of `length` cells, rows 0 and 3, not joined; "upstream" at
// their left ends, "downstream" at their right ends.
Lattice two_channels(int length)
{
    Lattice l;
    for (int row : {0, 3})
        for (int x = 0; x < length; ++x) l.places.emplace_back(x, row);
    const auto n = static_cast<std::uint32_t>(length);
    l.lines = {{"upstream", {0, n}}, {"downstream", {n - 1, 2 * n - 1}}};
    return l;
}

// Per polygon of the grid: its members, its kind.
std::vector<std::pair<std::string, Cells>> polygons_of(const MadeGrid& grid)
{
    std::vector<std::pair<std::string, Cells>> out;
    for (std::size_t r = 0; r < grid.layer.row_count(); ++r)
        out.emplace_back(grid.layer.column("Kind").text(r), grid.members[r]);
    return out;
}

Cells range(std::uint32_t from, std::uint32_t to)
{
    Cells out;
    for (std::uint32_t c = from; c <= to; ++c) out.push_back(c);
    return out;
}

const ProgressRange kNoProgress("test");

TEST(GridMaker, TwoChannelsSplitIntoHalvesWithAStripAtEachEnd)
{
    const GridMesh mesh = two_channels(10).mesh();
    GridOptions options;
    options.segments = 4;
    const MadeGrid grid = make_grid(mesh, options, kNoProgress);
    // Interior first, by lowest cell; then the strips in line order, each
    // line's cells apart where they do not touch.
    const std::vector<std::pair<std::string, Cells>> expected{
        {"segment", range(1, 4)},         {"segment", range(5, 8)},       {"segment", range(11, 14)},
        {"segment", range(15, 18)},       {"boundary: upstream", {0}},    {"boundary: upstream", {10}},
        {"boundary: downstream", {9}},    {"boundary: downstream", {19}},
    };
    EXPECT_EQ(polygons_of(grid), expected);
    EXPECT_EQ(grid.interior, 4u);
    for (std::size_t r = 0; r < grid.layer.row_count(); ++r) {
        EXPECT_EQ(grid.layer.column("GridID").integer(r), static_cast<std::int64_t>(r) + 1);
        EXPECT_EQ(grid.layer.column("Cells").integer(r), static_cast<std::int64_t>(grid.members[r].size()));
        EXPECT_DOUBLE_EQ(grid.layer.column("CellArea").real(r), static_cast<double>(grid.members[r].size()));
        const Geometry& shape = grid.layer.geometry()[r];
        EXPECT_EQ(shape.type(), GeometryType::Polygon);
        EXPECT_EQ(shape.ring_count(), 1u);
        EXPECT_DOUBLE_EQ(area(shape), static_cast<double>(grid.members[r].size()));
    }
    // The run finds each cell in the polygon made from it and every boundary
    // cell in a strip: usable, with the four segments.
    const GridCheck check = check_made_grid(mesh, grid);
    EXPECT_TRUE(check.run_can_go_ahead());
    EXPECT_EQ(check.cells_outside, 0u);
    EXPECT_EQ(check.segments, 8u);
}

TEST(GridMaker, SegmentsAreSharedBetweenUnjoinedPiecesByArea)
{
    // The second channel's cells are three times as tall: of 4 segments the
    // first channel (8 cells, area 8) gets 1, the second (6 cells, area 18) 3.
    Lattice lattice;
    for (int x = 0; x < 8; ++x) lattice.places.emplace_back(x, 0);
    const GridMesh first = lattice.mesh();
    lattice.places.clear();
    lattice.height = 3.0;
    for (int x = 0; x < 6; ++x) lattice.places.emplace_back(x, 2);
    GridMesh mesh = first;
    {
        // Both channels in one mesh: cells 8..13 are the tall ones.
        GridMesh tall = lattice.mesh();
        std::vector<Geometry> shapes = mesh.cells.geometry();
        std::vector<std::int64_t> index;
        for (const Geometry& g : tall.cells.geometry()) shapes.push_back(g);
        for (std::size_t i = 0; i < shapes.size(); ++i) index.push_back(static_cast<std::int64_t>(i));
        mesh.cells = GeometryTable(shapes.size());
        mesh.cells.add_column(Column::integers("CellIndex", std::move(index)));
        mesh.cells.add_column(Column::geometries(std::move(shapes)));
        for (double a : tall.cell_area) mesh.cell_area.push_back(a);
        for (auto [a, b] : tall.faces) mesh.faces.emplace_back(a + 8, b + 8);
        for (double len : tall.face_length) mesh.face_length.push_back(len);
    }
    GridOptions options;
    options.segments = 4;
    const MadeGrid grid = make_grid(mesh, options, kNoProgress);
    ASSERT_EQ(grid.interior, 4u);
    EXPECT_EQ(grid.members[0], range(0, 7));
    EXPECT_EQ(grid.members[1], range(8, 9));
    EXPECT_EQ(grid.members[2], range(10, 11));
    EXPECT_EQ(grid.members[3], range(12, 13));
}

TEST(GridMaker, PartitionerEdgesOnePartAsManyPartsAsCellsAndMore)
{
    const GridMesh mesh = two_channels(6).mesh();
    const CellGraph graph = graph_from_faces(mesh.cells.row_count(), mesh.faces, mesh.cell_area);
    const Cells piece = range(0, 5);
    // Never called for one part; asked for as many parts as cells or more,
    // METIS may leave parts empty, which are not made.
    for (const std::size_t asked : {1u, 2u, 5u, 6u, 40u}) {
        SCOPED_TRACE(asked);
        const auto groups = partition_piece(graph, piece, asked);
        ASSERT_GE(groups.size(), 1u);
        ASSERT_LE(groups.size(), std::min<std::size_t>(asked, 6));
        if (asked <= 2) { EXPECT_EQ(groups.size(), asked); }
        Cells all;
        for (const auto& g : groups) {
            ASSERT_FALSE(g.empty());
            // Contiguous: one face-connected piece.
            EXPECT_EQ(connected_pieces(graph, g).size(), 1u);
            all.insert(all.end(), g.begin(), g.end());
        }
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, piece);
    }
    // Fewer asked for than there are pieces: one group per piece.
    EXPECT_EQ(partition_cells(graph, range(0, 11), 1).size(), 2u);
    EXPECT_EQ(share_by_weight({1.0, 3.0}, {8, 2}, 8), (std::vector<std::size_t>{6, 2}));
    EXPECT_EQ(share_by_weight({1.0, 1.0, 1.0}, {5, 5, 5}, 2), (std::vector<std::size_t>{1, 1, 1}));
}

TEST(GridMaker, ARingRoundAHoleInTheMeshIsSplitSoThatNoPolygonHasAnInteriorRing)
{
    // A 5 x 5 block of cells without its middle 3 x 3: one segment asked for
    // would enclose the hole, which the run refuses.
    Lattice lattice;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (x == 0 || x == 4 || y == 0 || y == 4) lattice.places.emplace_back(x, y);
    const GridMesh mesh = lattice.mesh();
    GridOptions options;
    options.segments = 1;
    const MadeGrid grid = make_grid(mesh, options, kNoProgress);
    ASSERT_GE(grid.interior, 2u);
    std::size_t cells = 0;
    for (std::size_t r = 0; r < grid.layer.row_count(); ++r) {
        EXPECT_EQ(grid.layer.geometry()[r].type(), GeometryType::Polygon);
        EXPECT_EQ(grid.layer.geometry()[r].ring_count(), 1u);
        cells += grid.members[r].size();
    }
    EXPECT_EQ(cells, 16u);
    EXPECT_TRUE(check_made_grid(mesh, grid).run_can_go_ahead());
}

TEST(GridMaker, PocketsOfOneKindJoinTheKindAroundThem)
{
    // 5 x 5 cells, all channel but the middle one: that floodplain cell
    // alone would be a segment of a twenty-fifth of the area enclosed by the
    // channel's, which the run refuses; it joins the channel.
    Lattice lattice;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) lattice.places.emplace_back(x, y);
    GridMesh mesh = lattice.mesh();
    mesh.largest_depth.assign(25, 2.0);
    mesh.largest_depth[12] = 0.1;
    GridOptions options;
    options.segments = 2;
    options.channel_depth = 1.0;
    {
        fixtures::CapturedConsole console;
        const MadeGrid grid = make_grid(mesh, options, kNoProgress);
        EXPECT_NE(console.text().find("1 floodplain pocket (1 cell)"), std::string::npos) << console.text();
        ASSERT_EQ(grid.interior, 2u);
        std::set<std::uint32_t> cells;
        for (const auto& [kind, members] : polygons_of(grid)) {
            EXPECT_EQ(kind, "channel");
            cells.insert(members.begin(), members.end());
        }
        EXPECT_EQ(cells.size(), 25u);
        EXPECT_TRUE(check_made_grid(mesh, grid).run_can_go_ahead());
    }

    // 20 x 10 floodplain crossed by a channel two rows wide, with single
    // channel cells scattered over the floodplain: each would otherwise be
    // a segment of one cell. Every segment asked for is made, of one kind,
    // and none is a pocket.
    Lattice wide;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) wide.places.emplace_back(x, y);
    mesh = wide.mesh();
    mesh.largest_depth.assign(200, 0.2);
    for (std::size_t c = 0; c < 200; ++c) {
        const std::size_t x = c % 20, y = c / 20;
        if (y == 4 || y == 5 || (x % 4 == 1 && y % 3 == 1 && y != 4)) mesh.largest_depth[c] = 2.0;
    }
    options.segments = 8;
    fixtures::CapturedConsole console;
    const MadeGrid grid = make_grid(mesh, options, kNoProgress);
    EXPECT_NE(console.text().find("channel pockets"), std::string::npos) << console.text();
    EXPECT_EQ(grid.interior, 8u);
    for (const auto& [kind, members] : polygons_of(grid)) {
        EXPECT_GE(members.size(), 10u) << kind;
        for (std::uint32_t c : members) {
            const std::uint32_t y = c / 20;
            const bool channel_row = y == 4 || y == 5;
            EXPECT_EQ(kind == "channel", channel_row) << "cell " << c << " in a " << kind << " segment";
        }
    }
    EXPECT_TRUE(check_made_grid(mesh, grid).run_can_go_ahead());
}

TEST(GridMaker, ChannelCellsAreGroupedApartFromTheFloodplain)
{
    // Two rows of 12: the lower is the channel (depth 2), the upper the
    // floodplain (depth 0.2); lines at both ends of the channel.
    Lattice lattice;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 12; ++x) lattice.places.emplace_back(x, y);
    lattice.lines = {{"in", {0}}, {"out", {11}}};
    GridMesh mesh = lattice.mesh();
    mesh.largest_depth.assign(24, 0.2);
    for (std::size_t c = 0; c < 12; ++c) mesh.largest_depth[c] = 2.0;

    struct Case {
        std::optional<std::size_t> channel_segments;
        std::size_t channel, floodplain;
    };
    // By area: 10 channel cells and 12 floodplain cells of 4 segments share
    // them 2 and 2; asked for, 1 and 3.
    for (const Case& c : {Case{std::nullopt, 2, 2}, Case{1, 1, 3}}) {
        GridOptions options;
        options.segments = 4;
        options.channel_depth = 1.0;
        options.channel_segments = c.channel_segments;
        fixtures::CapturedConsole console;
        const MadeGrid grid = make_grid(mesh, options, kNoProgress);
        std::map<std::string, std::size_t> kinds;
        for (const auto& [kind, cells] : polygons_of(grid)) {
            ++kinds[kind];
            for (std::uint32_t cell : cells) {
                if (kind == "channel") { EXPECT_LT(cell, 12u) << cell; }
                if (kind == "floodplain") { EXPECT_GE(cell, 12u) << cell; }
            }
        }
        EXPECT_EQ(kinds["channel"], c.channel);
        EXPECT_EQ(kinds["floodplain"], c.floodplain);
        EXPECT_EQ(kinds["boundary: in"] + kinds["boundary: out"], 2u);
        EXPECT_TRUE(check_made_grid(mesh, grid).run_can_go_ahead());
    }
    GridOptions all_channel;
    all_channel.segments = 4;
    all_channel.channel_depth = 1.0;
    all_channel.channel_segments = 4;
    EXPECT_THROW(make_grid(mesh, all_channel, kNoProgress), Error);
}

TEST(GridMaker, RegularTilesKeepWholeCellsAndSmallTilesJoinANeighbour)
{
    // 10 x 4 cells in tiles of 4: two whole tiles of 16 cells, and a last
    // column of tiles holding half a tile, which stays.
    Lattice lattice;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) lattice.places.emplace_back(x, y);
    const GridMesh mesh = lattice.mesh();
    GridOptions options;
    options.tile_size = 4.0;
    MadeGrid grid = make_grid(mesh, options, kNoProgress);
    std::vector<std::size_t> sizes;
    for (const auto& m : grid.members) sizes.push_back(m.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{16, 16, 8}));

    // 20 x 10 cells and one more above the first, in tiles of 10: that cell
    // alone is a hundredth of a tile and joins the tile below it.
    Lattice wide;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) wide.places.emplace_back(x, y);
    wide.places.emplace_back(0, 10);
    options.tile_size = 10.0;
    grid = make_grid(wide.mesh(), options, kNoProgress);
    ASSERT_EQ(grid.members.size(), 2u);
    EXPECT_EQ(grid.members[0].size(), 101u);
    EXPECT_EQ(grid.members[0].back(), 200u);
    EXPECT_EQ(grid.members[1].size(), 100u);

    options.tile_size = 4.0;
    options.shape = TileShape::Hexagon;
    grid = make_grid(mesh, options, kNoProgress);
    std::size_t cells = 0;
    for (std::size_t r = 0; r < grid.layer.row_count(); ++r) {
        cells += grid.members[r].size();
        EXPECT_EQ(grid.layer.geometry()[r].ring_count(), 1u);
    }
    EXPECT_EQ(cells, 40u);
    EXPECT_TRUE(check_made_grid(mesh, grid).run_can_go_ahead());
}

TEST(GridMaker, RefusesWhatCannotMakeAGrid)
{
    Lattice lattice;
    lattice.places = {{0, 0}, {1, 0}};
    lattice.lines = {{"both", {0, 1}}};
    GridOptions options;
    options.segments = 1;
    // Every cell is beside a line: nothing is left inside.
    EXPECT_THROW(make_grid(lattice.mesh(), options, kNoProgress), Error);
    lattice.lines.clear();
    options.tile_size = 2.0;
    options.channel_depth = 1.0;
    EXPECT_THROW(make_grid(lattice.mesh(), options, kNoProgress), Error);
    options.channel_depth.reset();
    options.tile_size.reset();
    options.segments = 0;
    EXPECT_THROW(make_grid(lattice.mesh(), options, kNoProgress), Error);
    EXPECT_EQ(segments_for_cell_count(2400, 100), 24u);
    EXPECT_EQ(segments_for_cell_count(2401, 100), 25u);
}

}  // namespace
}  // namespace vantrel
