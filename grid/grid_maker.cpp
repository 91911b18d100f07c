/*
 * Groups the real cells of a 2D flow area into polygons for a WASP grid layer. Cells beside each
 * boundary line become strips, and the first line listing a cell claims it; the remaining interior
 * cells are either partitioned into a requested count of segments (optionally channel apart from
 * floodplain by largest depth) or laid out as square or hexagonal tiles. make_whole then dissolves
 * every group and merges or splits groups until each union is one polygon without holes, keeping
 * groups and shapes aligned by index. make_grid orders the groups and builds the layer;
 * make_grid_file reads the plan, calls make_grid, checks the result, writes the shapefile and
 * prints the report.
 */
#include "grid/grid_maker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>

#include "geometry/shapefile.h"
#include "geometry/spatial_ops.h"
#include "grid/partition.h"
#include "hecras/plan_datasets.h"
#include "support/console.h"
#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

// One future polygon: positions of mesh cells plus its Kind text; in make_whole an emptied `cells`
// list marks a group taken in by another, and `order` decides where its row falls in make_grid's
// sort.
struct Group {
    std::string kind;
    std::size_t order = 0;  // 0 for interior polygons, 1 + the line's position for strips
    std::vector<std::uint32_t> cells;
};

// Count and the fitting word, e.g. plural(1, "cell", "cells") gives "1 cell" and plural(0, ...)
// gives "0 cells".
std::string plural(std::size_t n, const std::string& one, const std::string& many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The union of each group's cells, in group order.
std::vector<Geometry> dissolve_groups(const GeometryTable& cells, const std::vector<const Group*>& groups)
{
    // The total cell count over all groups sizes both column vectors up front.
    std::size_t total = 0;
    for (const Group* g : groups) total += g->cells.size();
    std::vector<Geometry> shapes;
    // Each cell row carries its group's position in `groups` as the dissolve key, so dissolve
    // unites exactly the cells of one group.
    std::vector<std::int64_t> key;
    shapes.reserve(total);
    key.reserve(total);
    for (std::size_t i = 0; i < groups.size(); ++i)
        for (std::uint32_t c : groups[i]->cells) {
            shapes.push_back(cells.geometry()[c]);
            key.push_back(static_cast<std::int64_t>(i));
        }
    GeometryTable table(total);
    table.add_column(Column::integers("group", std::move(key)));
    table.add_column(Column::geometries(std::move(shapes)));
    const GeometryTable merged = dissolve(table, "group");
    // Every group holds cells, so the dissolve gives one row per group in order.
    if (merged.row_count() != groups.size()) throw Error("A group of cells gave no polygon");
    return merged.geometry();
}

// One polygon without interior rings: what a run takes as a segment.
bool whole(const Geometry& g) { return g.type() == GeometryType::Polygon && g.ring_count() == 1; }

// Whether p lies inside the closed ring coords[begin, end) (crossing count).
bool inside_ring(const std::vector<Coord>& coords, std::size_t begin, std::size_t end, Coord p)
{
    // Even-odd rule: each edge (j, i) whose endpoints lie on opposite sides of the horizontal line
    // through p flips `in` when p lies left of the crossing. The straddle test guarantees b.y !=
    // a.y, so the division is defined. For the square (0,0),(2,0),(2,2),(0,2) and p = (1,1), only
    // the two vertical edges cross y = 1, at x = 2 and x = 0; 1 < 2 flips once, 1 < 0 does not, so
    // p is inside.
    bool in = false;
    // j starts at the last coordinate so the edge from the last point back to the first is tested
    // too.
    for (std::size_t i = begin, j = end - 1; i < end; j = i++) {
        const Coord& a = coords[i];
        const Coord& b = coords[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// A group's area is the sum of its cells' mesh areas, not the area of its dissolved polygon.
double cell_area_of(const GridMesh& mesh, const std::vector<std::uint32_t>& cells)
{
    double sum = 0.0;
    for (std::uint32_t c : cells) sum += mesh.cell_area[c];
    return sum;
}

// Makes every group's union one polygon without interior rings. A group
// that encloses others takes them in when together they are smaller than
// `small_area` (so none encloses another); taking in more could snowball into
// one group of half the mesh, so a group round larger ones, or round a hole
// in the mesh, is split in two contiguous halves instead, which cannot both
// wrap around it; one in several pieces gives each piece.
std::vector<Geometry> make_whole(const GridMesh& mesh, const CellGraph& graph, std::vector<Group>& groups,
                                 double small_area, const ProgressRange& progress)
{
    // Pointers to every group, so shapes[i] is the union of groups[i].
    std::vector<const Group*> all;
    for (const Group& g : groups) all.push_back(&g);
    std::vector<Geometry> shapes = dissolve_groups(mesh.cells, all);
    progress.report_fraction(0.8);
    std::vector<Coord> middle(mesh.cells.row_count());
    // Each cell's centroid stands for the cell when deciding which groups lie inside a hole.
    for (std::size_t c = 0; c < middle.size(); ++c) middle[c] = centroid(mesh.cells.geometry()[c]).coords().front();
    // At most 16 rounds; each round repairs only the groups whose union is not whole and dissolves
    // again only the groups it changed.
    for (int round = 0; round < 16; ++round) {
        throw_if_cancelled();
        std::vector<std::size_t> broken;
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (!groups[i].cells.empty() && !whole(shapes[i])) broken.push_back(i);
        if (broken.empty()) break;
        // Rebuilt each round because merges and splits in the previous round moved cells between
        // groups.
        std::vector<std::size_t> group_of(middle.size(), SIZE_MAX);
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::uint32_t c : groups[g].cells) group_of[c] = g;
        std::vector<Group> added;
        // The broken groups and, further down, the new pieces are dissolved again; groups emptied
        // by a merge are not, since they are skipped from then on.
        std::vector<std::size_t> changed = broken;
        for (std::size_t i : broken) {
            if (groups[i].cells.empty()) continue;  // taken in by another this round
            const Geometry& shape = shapes[i];
            std::set<std::size_t> enclosed;
            // Only a single polygon's holes can enclose other groups; a multipolygon goes straight
            // to being split into its pieces.
            if (shape.type() == GeometryType::Polygon) {
                // Ring 0 is the exterior; rings from 1 on are holes.
                for (std::size_t ring = 1; ring < shape.ring_count(); ++ring) {
                    const std::size_t begin = shape.ring_begin(ring), end = shape.ring_ends()[ring];
                    // The hole's bounding box lets most centroids be rejected before the costlier
                    // crossing test.
                    Bounds box{INFINITY, INFINITY, -INFINITY, -INFINITY};
                    for (std::size_t k = begin; k < end; ++k) {
                        const Coord& q = shape.coords()[k];
                        box = {std::min(box.minx, q.x), std::min(box.miny, q.y), std::max(box.maxx, q.x),
                               std::max(box.maxy, q.y)};
                    }
                    for (std::size_t c = 0; c < middle.size(); ++c) {
                        const Coord& p = middle[c];
                        if (p.x < box.minx || p.x > box.maxx || p.y < box.miny || p.y > box.maxy) continue;
                        const std::size_t g = group_of[c];
                        // Centroids of cells in no group, in this group, or in a group emptied
                        // earlier this round are ignored.
                        if (g == SIZE_MAX || g == i || groups[g].cells.empty()) continue;
                        // A group counts as enclosed once any one of its cell centroids lies in
                        // any hole of this group.
                        if (inside_ring(shape.coords(), begin, end, p)) enclosed.insert(g);
                    }
                }
            }
            // Strips stay strips: a group round one is split instead.
            bool strip_inside = false;
            double enclosed_area = 0.0;
            for (std::size_t g : enclosed) {
                strip_inside = strip_inside || groups[g].order != 0;
                enclosed_area += cell_area_of(mesh, groups[g].cells);
            }
            // For example, with small_area 500, enclosed groups of 120 and 200 (total 320) are
            // taken in, while a total of 600, or any enclosed strip, leads to a split instead.
            if (!enclosed.empty() && !strip_inside && enclosed_area < small_area) {
                for (std::size_t g : enclosed) {
                    // group_of is updated at once, so broken groups handled later in this round
                    // see the new owner.
                    for (std::uint32_t c : groups[g].cells) group_of[c] = i;
                    groups[i].cells.insert(groups[i].cells.end(), groups[g].cells.begin(), groups[g].cells.end());
                    groups[g].cells.clear();
                }
                // Keeps the merged cell list in ascending position order.
                std::sort(groups[i].cells.begin(), groups[i].cells.end());
                // The grown group is already in `changed`, so its union is redone and checked
                // again next round.
                continue;
            }
            // A group in several face-connected pieces gives each piece as a group of its own.
            auto pieces = connected_pieces(graph, groups[i].cells);
            // A single connected piece that is still not whole surrounds larger groups, a strip or
            // a hole in the mesh, so it is cut in two with the partitioner.
            if (pieces.size() < 2) {
                // A group of one cell cannot be cut any further.
                if (groups[i].cells.size() < 2)
                    throw Error("HEC-RAS cell " + std::to_string(groups[i].cells.front()) + " gives no whole polygon");
                pieces = partition_piece(graph, groups[i].cells, 2);
            }
            // The first piece keeps index i; the others become new groups with the same kind and
            // order, so a strip's pieces stay strips of the same line.
            groups[i].cells = std::move(pieces[0]);
            for (std::size_t k = 1; k < pieces.size(); ++k)
                added.push_back({groups[i].kind, groups[i].order, std::move(pieces[k])});
        }
        // New groups go at the end so the indices of existing groups, and of their shapes, do not
        // move.
        const std::size_t before = groups.size();
        for (Group& g : added) groups.push_back(std::move(g));
        for (std::size_t i = before; i < groups.size(); ++i) changed.push_back(i);
        std::vector<const Group*> redo;
        std::vector<std::size_t> at;
        for (std::size_t i : changed)
            if (!groups[i].cells.empty()) {
                redo.push_back(&groups[i]);
                at.push_back(i);
            }
        // `at` records which group each freshly dissolved shape belongs to.
        const std::vector<Geometry> fresh = dissolve_groups(mesh.cells, redo);
        // Makes room for the shapes of the groups added this round.
        shapes.resize(groups.size());
        for (std::size_t k = 0; k < at.size(); ++k) shapes[at[k]] = fresh[k];
    }
    // Groups taken in by others go.
    std::vector<Group> kept;
    std::vector<Geometry> kept_shapes;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].cells.empty()) continue;
        // Reached when 16 rounds did not settle every group.
        if (!whole(shapes[i])) throw Error("The groups of cells still enclose one another after 16 rounds");
        kept.push_back(std::move(groups[i]));
        kept_shapes.push_back(shapes[i]);
    }
    // The caller's groups are replaced so that groups[k] matches the returned shapes[k].
    groups = std::move(kept);
    return kept_shapes;
}

// Every wrapped list gets order 0, so only interior groups are made here.
std::vector<Group> as_groups(std::vector<std::vector<std::uint32_t>> lists, const char* kind)
{
    std::vector<Group> out;
    for (auto& cells : lists) out.push_back({kind, 0, std::move(cells)});
    return out;
}

// Half an average interior segment: a piece or an enclosed group smaller
// than this is a pocket, not a segment of its own.
double small_area(const GridMesh& mesh, const std::vector<std::uint32_t>& interior, std::size_t segments)
{
    // Half the mean interior area per segment; the max with 1 guards the division when `segments`
    // is 0. For example, 10,000 of interior cell area over 4 segments gives 1,250.
    return 0.5 * cell_area_of(mesh, interior) / static_cast<double>(std::max<std::size_t>(segments, 1));
}

// Where the depth threshold leaves scattered pockets (a cell or two of
// channel in the floodplain, a bank between two branches), each would get a
// segment of its own or sit as a hole in a segment of the other kind; so a
// face-connected piece of one kind smaller than `small` joins the kind
// around it. Channel pockets go first, so that a floodplain pocket is only
// what remains small after them; one pass of each leaves no piece small
// that has a neighbour of the other kind.
void absorb_pockets(const GridMesh& mesh, const CellGraph& graph, std::vector<std::uint32_t>& channel,
                    std::vector<std::uint32_t>& floodplain, double small)
{
    // Per-cell flags; strip cells have is_interior 0, so they never count as a neighbour of either
    // kind.
    std::vector<char> is_channel(mesh.cells.row_count(), 0), is_interior(mesh.cells.row_count(), 0);
    for (std::uint32_t c : channel) is_channel[c] = is_interior[c] = 1;
    for (std::uint32_t c : floodplain) is_interior[c] = 1;
    // Moves the small pieces of `from` into `to`; `becomes` is the is_channel flag a moved cell
    // takes on.
    const auto move = [&](std::vector<std::uint32_t>& from, std::vector<std::uint32_t>& to, char becomes,
                          const char* from_name, const char* to_name) {
        std::size_t pockets = 0, cells = 0;
        for (const auto& piece : connected_pieces(graph, from)) {
            // Pieces whose area reaches `small` keep their kind.
            if (cell_area_of(mesh, piece) >= small) continue;
            bool beside_other = false;
            for (std::uint32_t c : piece)
                for (std::size_t k = graph.offsets[c]; k < graph.offsets[c + 1] && !beside_other; ++k) {
                    const std::uint32_t n = graph.neighbours[k];
                    // A neighbour of the target kind is an interior cell already flagged like
                    // `becomes`, which includes pieces moved earlier in this same pass.
                    beside_other = is_interior[n] && is_channel[n] == becomes;
                }
            // A small piece with no interior neighbour of the other kind, for instance one
            // surrounded only by strips, stays where it is.
            if (!beside_other) continue;
            for (std::uint32_t c : piece) is_channel[c] = becomes;
            ++pockets;
            cells += piece.size();
        }
        // With nothing moved, both lists and their order are left untouched.
        if (pockets == 0) return;
        std::vector<std::uint32_t> kept;
        for (std::uint32_t c : from)
            (is_channel[c] == becomes ? to : kept).push_back(c);
        from = std::move(kept);
        std::sort(to.begin(), to.end());
        console_print(plural(pockets, std::string(from_name) + " pocket", std::string(from_name) + " pockets") + " (" +
                      plural(cells, "cell", "cells") + ") smaller than half an average segment join the " + to_name +
                      " around them");
    };
    // Channel pockets go first; the floodplain pass then sees the enlarged floodplain.
    move(channel, floodplain, 0, kKindChannel, kKindFloodplain);
    move(floodplain, channel, 1, kKindFloodplain, kKindChannel);
}

// The interior cells partitioned, the channel apart from the floodplain when asked.
std::vector<Group> partitioned(const GridMesh& mesh, const CellGraph& graph, const std::vector<std::uint32_t>& interior,
                               const GridOptions& options)
{
    // Without a channel depth, all interior cells are partitioned together into options.segments
    // groups of kind "segment".
    if (!options.channel_depth) return as_groups(partition_cells(graph, interior, options.segments), kKindSegment);
    // Every cell needs a largest depth, one entry per mesh cell.
    if (mesh.largest_depth.size() != mesh.cells.row_count())
        throw Error("The cells' largest depths have not been read from the plan's results");
    std::vector<std::uint32_t> channel, floodplain;
    // A depth equal to the threshold counts as channel.
    for (std::uint32_t c : interior) (mesh.largest_depth[c] >= *options.channel_depth ? channel : floodplain).push_back(c);
    // Pockets are absorbed before the sizes of the two kinds are known, so the segment split below
    // uses the absorbed lists.
    absorb_pockets(mesh, graph, channel, floodplain, small_area(mesh, interior, options.segments));
    const std::string depth = fixed_text(*options.channel_depth, 3);
    // When absorption or the threshold leaves only one kind, that kind takes every segment.
    if (channel.empty() || floodplain.empty()) {
        console_print(channel.empty() ? "No interior cell reaches the channel depth " + depth + ": every segment is floodplain"
                                      : "Every interior cell reaches the channel depth " + depth + ": every segment is channel");
        // channel_segments is used only when every cell is channel; a floodplain-only area uses
        // options.segments.
        if (options.channel_segments && !channel.empty())
            return as_groups(partition_cells(graph, channel, *options.channel_segments), kKindChannel);
        return as_groups(partition_cells(graph, channel.empty() ? floodplain : channel, options.segments),
                         channel.empty() ? kKindFloodplain : kKindChannel);
    }
    std::size_t to_channel = 0;
    if (options.channel_segments) {
        to_channel = *options.channel_segments;
        // Equal to or more than the total would leave the floodplain with no segment.
        if (to_channel >= options.segments)
            throw Error("The channel segments (" + std::to_string(to_channel) +
                        ") must be fewer than the interior segments (" + std::to_string(options.segments) +
                        "): the floodplain needs some");
    } else {
        // Without channel_segments, segments are shared in proportion to cell area. For example,
        // 10 segments with channel area 2,000 and floodplain 8,000 give exact 2.0, so 2 channel
        // and 8 floodplain; a channel of 30 against 9,970 gives 0.03, which rounds to 0 and is
        // raised to 1.
        const double a = cell_area_of(mesh, channel), b = cell_area_of(mesh, floodplain);
        const double exact = static_cast<double>(options.segments) * a / (a + b);
        to_channel = static_cast<std::size_t>(std::llround(exact));
        if (options.segments >= 2) to_channel = std::clamp<std::size_t>(to_channel, 1, options.segments - 1);
        else to_channel = 1;
    }
    const std::size_t to_floodplain = options.segments > to_channel ? options.segments - to_channel : 1;
    console_print(plural(channel.size(), "interior cell reaches", "interior cells reach") + " the channel depth " +
                  depth + ": " + std::to_string(to_channel) + " channel and " + std::to_string(to_floodplain) +
                  " floodplain segments asked for");
    std::vector<Group> out = as_groups(partition_cells(graph, channel, to_channel), kKindChannel);
    for (Group& g : as_groups(partition_cells(graph, floodplain, to_floodplain), kKindFloodplain)) out.push_back(std::move(g));
    return out;
}

// The tile of a point: a square of side `size`, or a hexagon `size` across
// its flat sides (pointed at top and bottom), counted from the origin.
std::pair<std::int64_t, std::int64_t> tile_of(double x, double y, double size, TileShape shape)
{
    // Square tiles are numbered by floor division of each coordinate.
    if (shape == TileShape::Square)
        return {static_cast<std::int64_t>(std::floor(x / size)), static_cast<std::int64_t>(std::floor(y / size))};
    // Axial coordinates of the hexagon, rounded through cube coordinates.
    const double radius = size / std::sqrt(3.0);
    // Pointed-top axial coordinates. For example, with size sqrt(3) the radius is 1, and the point
    // (sqrt(3), 0) gives q = 1, r = 0: the next hexagon to the right.
    const double q = (std::sqrt(3.0) / 3.0 * x - y / 3.0) / radius;
    const double r = (2.0 / 3.0 * y) / radius;
    const double s = -q - r;
    double rq = std::round(q), rr = std::round(r), rs = std::round(s);
    const double dq = std::abs(rq - q), dr = std::abs(rr - r), ds = std::abs(rs - s);
    // Rounding each cube coordinate alone can break q + r + s = 0, so the one with the largest
    // rounding error is recomputed from the other two.
    if (dq > dr && dq > ds)
        rq = -rr - rs;
    else if (dr > ds)
        rr = -rq - rs;
    return {static_cast<std::int64_t>(rq), static_cast<std::int64_t>(rr)};
}

// The interior cells in regular tiles by their centroids; a tile's
// face-connected pieces apart; a group of less than a tenth of a full tile's
// area joined to the neighbour it shares the longest edge with.
std::vector<Group> tiled(const GridMesh& mesh, const CellGraph& graph, const std::vector<std::uint32_t>& interior,
                         const GridOptions& options)
{
    // tiled is called only when tile_size is set.
    const double size = *options.tile_size;
    // The lower-left corner of all interior cells becomes the tile origin.
    Bounds box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (std::uint32_t c : interior) {
        const Bounds b = bounds(mesh.cells.geometry()[c]);
        box = {std::min(box.minx, b.minx), std::min(box.miny, b.miny), std::max(box.maxx, b.maxx),
               std::max(box.maxy, b.maxy)};
    }
    // An ordered map, so tiles and hence groups come out in a fixed key order.
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::uint32_t>> tiles;
    for (std::uint32_t c : interior) {
        const Geometry middle = centroid(mesh.cells.geometry()[c]);
        const Coord p = middle.coords().front();
        // Counted from a corner of the mesh, so that tiles do not depend on
        // how far the coordinates lie from their origin.
        tiles[tile_of(p.x - box.minx, p.y - box.miny, size, options.shape)].push_back(c);
    }
    std::vector<std::vector<std::uint32_t>> groups;
    // A tile that spans a gap in the mesh gives one group per face-connected piece.
    for (auto& [key, cells] : tiles)
        for (auto& piece : connected_pieces(graph, cells)) groups.push_back(std::move(piece));

    // A full tile's area: side squared, or (sqrt(3)/2) times the width squared for a hexagon. Size
    // 100 gives 10,000 or about 8,660, so groups below 1,000 or about 866 are merged.
    const double full = options.shape == TileShape::Square ? size * size : std::sqrt(3.0) / 2.0 * size * size;
    // Shared edge length per cell pair, keyed by the lower position in the high 32 bits and the
    // higher in the low 32.
    std::unordered_map<std::uint64_t, double> edge;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        auto [a, b] = mesh.faces[f];
        if (a > b) std::swap(a, b);
        // Duplicate faces between a pair add up; a face without a positive length still weighs 1.
        edge[(std::uint64_t(a) << 32) | b] += mesh.face_length[f] > 0.0 ? mesh.face_length[f] : 1.0;
    }
    std::vector<std::size_t> group_of(mesh.cells.row_count(), SIZE_MAX);
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::uint32_t c : groups[g]) group_of[c] = g;
    // The smallest first, until none is small or a small one has no neighbour.
    for (bool merged = true; merged;) {
        merged = false;
        std::vector<std::size_t> order(groups.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::vector<double> areas(groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) areas[g] = cell_area_of(mesh, groups[g]);
        // Smallest first by the areas at the start of the pass; the stable sort breaks ties by
        // index.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return areas[a] < areas[b]; });
        for (std::size_t g : order) {
            throw_if_cancelled();
            // areas[best] is raised by merges, but the visiting order is not re-sorted within the
            // pass.
            if (groups[g].empty() || areas[g] >= 0.1 * full) continue;
            std::map<std::size_t, double> shared;
            for (std::uint32_t c : groups[g])
                for (std::size_t k = graph.offsets[c]; k < graph.offsets[c + 1]; ++k) {
                    const std::uint32_t n = graph.neighbours[k];
                    const std::size_t other = group_of[n];
                    if (other == SIZE_MAX || other == g) continue;
                    // A neighbour pair with no face entry adds 0.
                    shared[other] += edge[(std::uint64_t(std::min(c, n)) << 32) | std::max(c, n)];
                }
            // A small group with no neighbouring group stays as it is.
            if (shared.empty()) continue;
            // The neighbour sharing the longest edge wins; because only a strictly longer length
            // replaces `best`, ties go to the lowest group index.
            std::size_t best = shared.begin()->first;
            for (const auto& [other, length] : shared)
                if (length > shared[best]) best = other;
            for (std::uint32_t c : groups[g]) group_of[c] = best;
            groups[best].insert(groups[best].end(), groups[g].begin(), groups[g].end());
            areas[best] += areas[g];
            groups[g].clear();
            merged = true;
        }
    }
    std::vector<std::vector<std::uint32_t>> kept;
    for (auto& g : groups)
        if (!g.empty()) {
            // Ascending cell positions in each kept group.
            std::sort(g.begin(), g.end());
            kept.push_back(std::move(g));
        }
    return as_groups(std::move(kept), kKindSegment);
}

}  // namespace

std::size_t segments_for_cell_count(std::size_t cells, std::size_t cells_per_segment)
{
    if (cells_per_segment == 0) throw Error("The cells per segment must be at least 1");
    // Rounded-up division, at least 1: 1,001 cells at 100 per segment give (1001 + 99) / 100 = 11,
    // and 0 cells give 1.
    return std::max<std::size_t>(1, (cells + cells_per_segment - 1) / cells_per_segment);
}

MadeGrid make_grid(const GridMesh& mesh, const GridOptions& options, const ProgressRange& progress)
{
    const std::size_t n = mesh.cells.row_count();
    if (n == 0) throw Error("The 2D flow area \"" + mesh.area + "\" has no real cells");
    // Tiles and a channel depth exclude each other.
    if (options.tile_size && options.channel_depth)
        throw Error("A regular grid cannot keep the channel apart: give either a tile size or a channel depth");
    // The negated test also rejects NaN and infinity.
    if (options.tile_size && !(*options.tile_size > 0.0 && std::isfinite(*options.tile_size)))
        throw Error("The tile size must be a positive length");
    if (!options.tile_size && options.segments == 0) throw Error("Ask for at least one interior segment");
    // Face adjacency over all real cells, strips included, is shared by every later step.
    const CellGraph graph = graph_from_faces(n, mesh.faces, mesh.cell_area);

    // The strips: each cell beside a line goes to the first line listing it.
    std::vector<std::int32_t> line_of(n, -1);
    std::vector<Group> groups;
    std::vector<Group> strips;
    // Lines are handled in list order, so when two lines list the same cell, the earlier line's
    // strip gets it.
    for (std::size_t i = 0; i < mesh.lines.size(); ++i) {
        std::vector<std::uint32_t> own;
        for (std::uint32_t c : mesh.lines[i].cells)
            if (line_of[c] < 0) {
                line_of[c] = static_cast<std::int32_t>(i);
                own.push_back(c);
            }
        // A line whose cells all went to earlier lines makes no strip.
        if (own.empty()) continue;
        // A strip in several separate pieces gives one group per piece, all with order i + 1.
        for (auto& piece : connected_pieces(graph, own))
            strips.push_back({kKindBoundaryPrefix + mesh.lines[i].name, i + 1, std::move(piece)});
    }
    std::vector<std::uint32_t> interior;
    // Cells claimed by no line are the interior, collected in ascending position.
    for (std::uint32_t c = 0; c < n; ++c)
        if (line_of[c] < 0) interior.push_back(c);
    if (interior.empty())
        throw Error("Every real cell of 2D flow area \"" + mesh.area + "\" lies beside a boundary line: no interior "
                    "segment is left");
    throw_if_cancelled();

    MadeGrid out;
    // Tiles ask for no count, so `asked` is 0 and grid_report then prints no "asked for" note.
    out.asked = options.tile_size ? 0 : options.segments;
    // Only a notice; the partitioner is still given the larger count.
    if (!options.tile_size && options.segments > interior.size())
        console_print(std::to_string(options.segments) + " segments asked for, but the area holds only " +
                      plural(interior.size(), "interior cell", "interior cells") + ": one segment per cell");
    groups = options.tile_size ? tiled(mesh, graph, interior, options) : partitioned(mesh, graph, interior, options);
    progress.report_fraction(0.3);
    // Strips follow the interior groups, so their order values are all at least 1.
    for (Group& s : strips) groups.push_back(std::move(s));

    // The interior group count sets the pocket size used by make_whole.
    const auto made = static_cast<std::size_t>(
        std::count_if(groups.begin(), groups.end(), [](const Group& g) { return g.order == 0; }));
    // make_whole can merge, split and drop groups, so indices into `groups` are valid only from
    // here on.
    std::vector<Geometry> shapes =
        make_whole(mesh, graph, groups, small_area(mesh, interior, made), progress.part(0.3, 1.0));
    // Interior polygons by their lowest cell, as the cells' own order runs;
    // then the strips in line order.
    std::vector<std::size_t> order(groups.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Order 0 (interior) first, then the strips by line position; ties go by each group's first
    // listed cell.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (groups[a].order != groups[b].order) return groups[a].order < groups[b].order;
        return groups[a].cells.front() < groups[b].cells.front();
    });
    std::vector<std::int64_t> ids, counts;
    std::vector<std::string> kinds;
    std::vector<double> areas;
    std::vector<Geometry> polygons;
    for (std::size_t i : order) {
        // GridID runs 1..n in the sorted order.
        ids.push_back(static_cast<std::int64_t>(ids.size()) + 1);
        kinds.push_back(groups[i].kind);
        counts.push_back(static_cast<std::int64_t>(groups[i].cells.size()));
        areas.push_back(cell_area_of(mesh, groups[i].cells));
        polygons.push_back(shapes[i]);
        if (groups[i].order == 0) ++out.interior;
        // The cell lists are moved out, so `groups` is not read after this loop.
        out.members.push_back(std::move(groups[i].cells));
    }
    out.layer = GeometryTable(ids.size());
    out.layer.add_column(Column::integers("GridID", std::move(ids)));
    out.layer.add_column(Column::texts("Kind", std::move(kinds)));
    out.layer.add_column(Column::integers("Cells", std::move(counts)));
    out.layer.add_column(Column::reals("CellArea", std::move(areas)));
    out.layer.add_column(Column::geometries(std::move(polygons)));
    // The layer takes the cells' coordinate reference system, which can be empty.
    out.layer.set_crs(mesh.cells.crs());
    progress.report_fraction(1.0);
    return out;
}

GridCheck check_made_grid(const GridMesh& mesh, const MadeGrid& grid)
{
    // The mesh boundary is passed along with the cells and the layer.
    return check_grid(mesh.cells, grid.layer, &mesh.boundary);
}

std::vector<std::string> grid_report(const MadeGrid& grid, const GridCheck& check)
{
    std::vector<std::string> lines;
    const Column& kind = grid.layer.column("Kind");
    const Column& area = grid.layer.column("CellArea");
    // A linear search is enough for the handful of kinds; first appearance follows layer row
    // order.
    std::vector<std::pair<std::string, std::size_t>> kinds;  // in order of first appearance
    for (std::size_t r = 0; r < grid.layer.row_count(); ++r) {
        const std::string& k = kind.text(r);
        auto found = std::find_if(kinds.begin(), kinds.end(), [&](const auto& p) { return p.first == k; });
        if (found == kinds.end())
            kinds.emplace_back(k, 1);
        else
            ++found->second;
    }
    // Every row past the interior polygons is a strip.
    const std::size_t strips = grid.layer.row_count() - grid.interior;
    std::string head = "WASP grid: " + plural(grid.interior, "interior segment", "interior segments");
    // The count asked for is printed only when partitioning made a different number.
    if (grid.asked > 0 && grid.asked != grid.interior) head += " (" + std::to_string(grid.asked) + " asked for)";
    head += " and " + plural(strips, "boundary strip", "boundary strips");
    lines.push_back(head);
    for (const auto& [k, count] : kinds) lines.push_back("  " + k + ": " + std::to_string(count));
    if (grid.interior > 0) {
        std::size_t small = 0, large = 0;
        // The interior polygons are rows 0..interior-1, because make_grid puts them first; ties
        // keep the earlier row, and the GridID printed is the row plus 1.
        for (std::size_t r = 1; r < grid.interior; ++r) {
            if (area.real(r) < area.real(small)) small = r;
            if (area.real(r) > area.real(large)) large = r;
        }
        const auto cells = [&](std::size_t r) {
            return plural(static_cast<std::size_t>(grid.layer.column("Cells").integer(r)), "cell", "cells");
        };
        lines.push_back("Smallest segment: GridID " + std::to_string(small + 1) + ", " + cells(small) +
                        ", cell area " + fixed_text(area.real(small), 1) + "; largest: GridID " +
                        std::to_string(large + 1) + ", " + cells(large) + ", cell area " +
                        fixed_text(area.real(large), 1));
    }
    for (const std::string& m : check.messages) lines.push_back(m);
    // The verdict is taken only from the check's run_can_go_ahead().
    lines.push_back(check.run_can_go_ahead() ? "Grid check: the WASP grid is usable with these cells"
                                             : "Grid check: the WASP grid is not usable with these cells");
    return lines;
}

GridOutcome make_grid_file(const GridRequest& request)
{
    // Progress shares: plan reading up to 0.1, depths 0.1 to 0.4, grid making 0.4 to 0.9, checking
    // to 0.95.
    const ProgressRange progress("Making the WASP grid");
    progress.report(0, 0);
    PlanResults plan = open_plan(request.plan);
    read_flow_area(plan, request.area);
    GridMesh mesh = read_grid_mesh(plan);
    // A given CRS replaces whatever the plan recorded.
    if (request.crs) mesh.cells.set_crs(request.crs);
    throw_if_cancelled();
    progress.report_fraction(0.1);
    GridOptions options = request.options;
    // The count is derived from all real cells of the area, strip cells included.
    if (request.cells_per_segment)
        options.segments = segments_for_cell_count(mesh.cells.row_count(), *request.cells_per_segment);
    // Largest depths are read only when the channel is kept apart, since only partitioned() reads
    // them.
    if (options.channel_depth)
        mesh.largest_depth = read_largest_depths(plan, mesh.cells.row_count(), progress.part(0.1, 0.4));
    const MadeGrid grid = make_grid(mesh, options, progress.part(0.4, 0.9));
    const GridCheck check = check_made_grid(mesh, grid);
    progress.report_fraction(0.95);
    throw_if_cancelled();
    // The shapefile is still written; only a notice is printed.
    if (!grid.layer.crs())
        console_print("The plan results file " + plan.path + " records no \"" + kProjectionAttribute +
                      "\": the grid is written without a coordinate reference system (.prj), which a run will "
                      "need: make the grid again with the model's .prj file given");
    write_shapefile(grid.layer, request.output);
    console_print("Wrote " + plural(grid.layer.row_count(), "polygon", "polygons") + " of 2D flow area \"" +
                  plan.area + "\" to " + request.output);
    for (const std::string& line : grid_report(grid, check)) console_print(line);
    GridOutcome outcome;
    outcome.interior = grid.interior;
    // The strips are every layer row that is not an interior segment.
    outcome.strips = grid.layer.row_count() - grid.interior;
    outcome.usable = check.run_can_go_ahead();
    return outcome;
}

}  // namespace vantrel
