#pragma once
// Flows between segments from the HEC-RAS face flows. An edge probe joins its
// lowest and its highest touched cell, c1 < c2, lying in segments (a, b). A
// face between them counts with its flow q (positive from its first cell to its
// second) when it runs c1 -> c2 and with -q when it runs c2 -> c1:
//   Q(a, b, t) = sum of (+-) q(f, t) over the faces f of all probe pairs (a, b),
// each (probe pair, face) once. A probe's direction follows the cell order,
// so one shared edge can yield both (a, b) and (b, a); then, for a < b, the
// net exchange goes to (a, b):  Q(a, b) - Q(b, a).
// Flows are taken in single precision, summed in double and rounded once to
// single precision.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/cell_velocity.h"
#include "geometry/geometry_table.h"
#include "hecras/time_blocks.h"

namespace vantrel {

// One row of `From_To`: a probe's first and last touched cells and their segments.
struct ProbePair {
    long long first_cell = 0;
    long long second_cell = 0;
    long long From = 0;
    long long To = 0;
};

// The probes of edge_probes (`OBJECTID`, `CellIndex`, `Segment`) with more than one
// row holding a segment, in ascending `OBJECTID`. Throws Error when a column
// is missing.
std::vector<ProbePair> probe_pairs(const GeometryTable& edge_probes);

// A segment number as the flow tables hold it; throws Error when it does not fit.
std::int32_t segment_id(long long segment);

// Which faces feed which segment pair. Rows are the segment pairs in
// ascending (From, To), both directions of a pair merged; terms are in
// ascending face order.
struct FlowPaths {
    std::vector<std::int32_t> From;
    std::vector<std::int32_t> To;
    std::vector<std::size_t> face;     // per term: the face, a column of the flow array
    std::vector<std::uint32_t> row;    // the row it feeds
    std::vector<unsigned char> negate; // whether it counts as -q

    std::size_t rows() const { return From.size(); }
    std::size_t terms() const { return face.size(); }
};

// Throws Error when a segment number does not fit 32 bits.
FlowPaths flow_paths(const std::vector<ProbePair>& pairs, const FaceTable& face_cell_table);

// Writes the totals of steps [start, end) into totals, a rows x steps array
// (row-major). Flow is steps x faces, row-major; each flow it reads is read
// once.
template <typename T>
void add_step_totals(const FlowPaths& paths, const T* Flow, std::size_t faces, std::size_t steps,
                     std::size_t start, std::size_t end, float* totals);

// The same for steps [first, first + count), with Flow holding only those
// rows (count x faces).
template <typename T>
void add_block_totals(const FlowPaths& paths, const T* Flow, std::size_t faces, std::size_t steps,
                      std::size_t first, std::size_t count, float* totals);

// Every step's totals from a source that gives columns (Flow.gives_columns(),
// steps x faces of reals), reading only the faces the paths use: the same
// sums in the same order, so the same bits as add_block_totals. Checks for
// cancellation as it goes; throws Error as the source does. slab_steps:
// steps summed at a time (0: as many as 64 MiB of sums hold).
void add_column_totals(const FlowPaths& paths, const RowSource& Flow, float* totals, std::size_t slab_steps = 0);

}  // namespace vantrel
