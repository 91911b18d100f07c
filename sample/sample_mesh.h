#pragma once
// The sample's mesh: a rectangle of square cells numbered row by row from
// the south-west corner, then one ghost cell per perimeter face, as HEC-RAS
// numbers them. Faces are listed cell by cell (south, east, north, west of
// each cell, each face once), so perimeter and interior faces interleave.
#include <vector>

#include "sample/sample_project.h"

namespace vantrel {

struct SampleMesh {
    int nx = 0;
    int ny = 0;
    double size = 0.0;
    double x0 = 0.0;
    double y0 = 0.0;
    int real_cells = 0;
    int total_cells = 0;

    // Per face. A face across x lies on section `section` (0..nx) in row
    // `lane`; a face across y lies on section `section` (0..ny) in column
    // `lane`. `first`/`second` are stored as in "Faces Cell Indexes";
    // `sign` is +1 when first -> second runs east (or north), -1 otherwise.
    std::vector<bool> across_x;
    std::vector<int> section;
    std::vector<int> lane;
    std::vector<int> first;
    std::vector<int> second;
    std::vector<int> sign;
    std::vector<int> point_start;
    std::vector<int> point_end;

    std::vector<int> ghost_face;   // face of each ghost cell
    std::vector<int> west_faces;   // south to north
    std::vector<int> east_faces;   // south to north

    int faces() const { return static_cast<int>(first.size()); }
    int cell(int i, int j) const { return j * nx + i; }
    int point(int i, int j) const { return j * (nx + 1) + i; }
    bool is_ghost(int c) const { return c >= real_cells; }
    // The cells a positive (east or north) flow leaves and enters.
    int upstream(int f) const { return sign[f] > 0 ? first[f] : second[f]; }
    int downstream(int f) const { return sign[f] > 0 ? second[f] : first[f]; }
};

SampleMesh build_sample_mesh(const SampleOptions& options);

// The lowest bed elevation of column i: a gentle slope down to the east.
double sample_channel_elevation(const SampleMesh& mesh, int i);
// Flat-bottomed cells: the channel elevation plus banks that rise towards
// the north and south edges.
double sample_bed_elevation(const SampleMesh& mesh, int i, int j);

}  // namespace vantrel
