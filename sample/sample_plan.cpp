#include <cmath>
#include <limits>

#include "support/error.h"
#include "sample/sample_hydraulics.h"
#include "sample/sample_mesh.h"
#include "sample/sample_project.h"

namespace vantrel {

namespace {

struct LinePlace {
    const char* name;
    const std::vector<int>* faces;
    int column;  // face-point column of the line: 0 west, nx east
};

// Flow per face is positive into the area on the inflow line and out of it
// on the outlet, as HEC-RAS reports them; both run east here.
PlanBoundaryLine make_line(const SampleMesh& m, const LinePlace& place, const SampleHydraulics& h,
                           const std::vector<float>& water_surface, std::size_t cells)
{
    PlanBoundaryLine line;
    line.name = place.name;
    line.faces = *place.faces;
    const double x = m.x0 + place.column * m.size;
    for (int j = 0; j <= m.ny; ++j) {
        line.face_points.push_back(m.point(place.column, j));
        line.stations.push_back(j * m.size);
    }
    line.polyline = {x, m.y0, x, m.y0 + m.ny * m.size};
    const std::size_t F = static_cast<std::size_t>(m.faces());
    for (int t = 0; t < h.steps; ++t) {
        double flow = 0.0;
        double stage = 0.0;
        for (const int f : line.faces) {
            const double q = h.east_north_flow[t * F + f];
            const float ws = water_surface[t * cells + m.first[f]];
            line.flow_per_face.push_back(static_cast<float>(q));
            line.stage_per_face.push_back(ws);
            flow += q;
            stage += ws;
        }
        line.flow.push_back(static_cast<float>(flow));
        line.stage.push_back(static_cast<float>(stage / line.faces.size()));
    }
    return line;
}

}  // namespace

void validate_sample_options(const SampleOptions& o)
{
    auto require = [](bool ok, const char* what) {
        if (!ok) throw Error(std::string("Sample options: ") + what);
    };
    require(o.cells_x >= 2 && o.cells_y >= 1, "at least 2 x 1 cells");
    require(o.cell_size > 0.0, "a positive cell size");
    require(o.steps >= 2, "at least two output steps");
    require(o.interval_seconds > 0, "a positive output interval");
    require(o.wasp_columns >= 1 && o.wasp_columns <= o.cells_x, "1 to cells_x WASP columns");
    require(o.wasp_rows >= 1 && o.wasp_rows <= o.cells_y, "1 to cells_y WASP rows");
}

PlanContents build_sample_plan(const SampleOptions& options)
{
    const SampleMesh m = build_sample_mesh(options);
    const SampleHydraulics h = compute_sample_hydraulics(m, options);
    const std::size_t N = static_cast<std::size_t>(m.total_cells);
    const std::size_t C = static_cast<std::size_t>(m.real_cells);
    const std::size_t F = static_cast<std::size_t>(m.faces());
    const std::size_t T = static_cast<std::size_t>(h.steps);
    const double area = m.size * m.size;

    PlanContents p;
    p.area_name = kSampleAreaName;
    p.cell_count = m.real_cells;
    p.cell_spacing = m.size;
    p.cell_surface_area.assign(N, 0.0f);
    p.cell_minimum_elevation.assign(N, std::numeric_limits<float>::quiet_NaN());
    p.cell_center.assign(2 * N, 0.0);
    std::vector<double> bed(C);
    for (int j = 0; j < m.ny; ++j)
        for (int i = 0; i < m.nx; ++i) {
            const int c = m.cell(i, j);
            bed[c] = sample_bed_elevation(m, i, j);
            p.cell_surface_area[c] = static_cast<float>(area);
            p.cell_minimum_elevation[c] = static_cast<float>(bed[c]);
            p.cell_center[2 * c] = m.x0 + (i + 0.5) * m.size;
            p.cell_center[2 * c + 1] = m.y0 + (j + 0.5) * m.size;
        }
    for (int j = 0; j <= m.ny; ++j)
        for (int i = 0; i <= m.nx; ++i) {
            p.facepoint_coordinate.push_back(m.x0 + i * m.size);
            p.facepoint_coordinate.push_back(m.y0 + j * m.size);
        }
    for (std::size_t g = 0; g < m.ghost_face.size(); ++g) {
        const int f = m.ghost_face[g];
        for (int axis = 0; axis < 2; ++axis)
            p.cell_center[2 * (C + g) + axis] = 0.5 * (p.facepoint_coordinate[2 * m.point_start[f] + axis] +
                                                       p.facepoint_coordinate[2 * m.point_end[f] + axis]);
    }
    for (std::size_t f = 0; f < F; ++f) {
        p.face_cells.insert(p.face_cells.end(), {m.first[f], m.second[f]});
        p.face_facepoints.insert(p.face_facepoints.end(), {m.point_start[f], m.point_end[f]});
        const float s = static_cast<float>(m.sign[f]);
        p.face_normal_length.insert(p.face_normal_length.end(),
                                    {m.across_x[f] ? s : 0.0f, m.across_x[f] ? 0.0f : s, static_cast<float>(m.size)});
    }

    p.steps = h.steps;
    p.interval_seconds = options.interval_seconds;
    p.time_series_deflate_level = options.time_series_deflate_level;
    p.start = options.start;
    p.water_surface.assign(T * N, 0.0f);
    p.cell_volume.assign(T * N, 0.0f);
    p.face_flow.assign(T * F, 0.0f);
    p.face_velocity.assign(T * F, 0.0f);
    std::vector<double> depth(C);
    for (std::size_t t = 0; t < T; ++t) {
        for (std::size_t c = 0; c < C; ++c) {
            const double v = h.volume[t * C + c];
            depth[c] = v / area;
            p.cell_volume[t * N + c] = static_cast<float>(v);
            p.water_surface[t * N + c] = static_cast<float>(bed[c] + depth[c]);
        }
        // A ghost cell shows the water surface of the cell inside.
        for (std::size_t g = 0; g < m.ghost_face.size(); ++g)
            p.water_surface[t * N + C + g] = p.water_surface[t * N + m.first[m.ghost_face[g]]];
        for (std::size_t f = 0; f < F; ++f) {
            const double q = m.sign[f] * h.east_north_flow[t * F + f] + 0.0;  // walls: +0, not -0
            const int a = m.first[f];
            const int b = m.second[f];
            const double d = m.is_ghost(b) ? depth[a] : 0.5 * (depth[a] + depth[b]);
            p.face_flow[t * F + f] = static_cast<float>(q);
            p.face_velocity[t * F + f] = static_cast<float>(q / (m.size * d));
        }
    }

    p.lines.push_back(make_line(m, {kSampleInflowLine, &m.west_faces, 0}, h, p.water_surface, N));
    p.lines.push_back(make_line(m, {kSampleOutletLine, &m.east_faces, m.nx}, h, p.water_surface, N));
    return p;
}

}  // namespace vantrel
