#include "sample/sample_mesh.h"

#include <cmath>

namespace vantrel {

namespace {

const double kBedAtWestEdge = 182.0;
const double kBedSlope = 0.0005;
const double kBankRise = 0.3;

struct Builder {
    SampleMesh& m;
    int interior_faces = 0;

    int add(bool across_x, int section, int lane, int a, int b, int p0, int p1)
    {
        m.across_x.push_back(across_x);
        m.section.push_back(section);
        m.lane.push_back(lane);
        m.first.push_back(a);
        m.second.push_back(b);
        m.point_start.push_back(p0);
        m.point_end.push_back(p1);
        return m.faces() - 1;
    }

    // An interior face between the cell behind (west or south) and the cell
    // ahead. HEC-RAS lists either cell first; every third face here starts
    // with the cell ahead so that readers meet both orders.
    void interior(bool across_x, int section, int lane, int behind, int ahead, int p0, int p1)
    {
        const bool reversed = interior_faces++ % 3 == 2;
        add(across_x, section, lane, reversed ? ahead : behind, reversed ? behind : ahead, p0, p1);
        m.sign.push_back(reversed ? -1 : 1);
    }

    // A perimeter face: the real cell first, its new ghost cell second.
    // `outward` tells whether the east/north direction leaves the area.
    int perimeter(bool across_x, int section, int lane, int real, bool outward, int p0, int p1)
    {
        const int ghost = m.total_cells++;
        const int f = add(across_x, section, lane, real, ghost, p0, p1);
        m.sign.push_back(outward ? 1 : -1);
        m.ghost_face.push_back(f);
        return f;
    }
};

}  // namespace

SampleMesh build_sample_mesh(const SampleOptions& options)
{
    validate_sample_options(options);
    SampleMesh m;
    m.nx = options.cells_x;
    m.ny = options.cells_y;
    m.size = options.cell_size;
    m.x0 = options.origin_x;
    m.y0 = options.origin_y;
    m.real_cells = m.nx * m.ny;
    m.total_cells = m.real_cells;
    m.west_faces.assign(m.ny, -1);
    m.east_faces.assign(m.ny, -1);

    Builder b{m};
    for (int j = 0; j < m.ny; ++j) {
        for (int i = 0; i < m.nx; ++i) {
            const int c = m.cell(i, j);
            if (j == 0) b.perimeter(false, 0, i, c, false, m.point(i, 0), m.point(i + 1, 0));
            if (i == m.nx - 1)
                m.east_faces[j] = b.perimeter(true, m.nx, j, c, true, m.point(m.nx, j), m.point(m.nx, j + 1));
            else
                b.interior(true, i + 1, j, c, m.cell(i + 1, j), m.point(i + 1, j), m.point(i + 1, j + 1));
            if (j == m.ny - 1)
                b.perimeter(false, m.ny, i, c, true, m.point(i, m.ny), m.point(i + 1, m.ny));
            else
                b.interior(false, j + 1, i, c, m.cell(i, j + 1), m.point(i, j + 1), m.point(i + 1, j + 1));
            if (i == 0) m.west_faces[j] = b.perimeter(true, 0, j, c, false, m.point(0, j), m.point(0, j + 1));
        }
    }
    return m;
}

double sample_channel_elevation(const SampleMesh& mesh, int i)
{
    return kBedAtWestEdge - kBedSlope * (i + 0.5) * mesh.size;
}

double sample_bed_elevation(const SampleMesh& mesh, int i, int j)
{
    const double across = std::fabs((j + 0.5) / mesh.ny - 0.5) * 2.0;
    return sample_channel_elevation(mesh, i) + kBankRise * across * across;
}

}  // namespace vantrel
