#pragma once
// The face-flow filter: the low-pass filter applied to the flow series of
// every face of a plan, in blocks of at most 1000 faces spread over the
// machine's cores, keeping the raw and filtered series of the first 100
// faces for review, every face's largest flow and where any face's series
// can be read again. The plan's rows are read once, block of steps after
// block of steps, into a store of face blocks (memory, or a scratch file when
// large), where each face block is then filtered and written back in its
// place, face by face: the whole series is never held in memory.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filter/butterworth.h"
#include "filter/face_block_store.h"
#include "hecras/plan_results.h"
#include "hecras/time_blocks.h"
#include "hecras/typed_array.h"
#include "settings/face_holders.h"
#include "settings/run_snapshot.h"

namespace vantrel {

inline constexpr std::size_t kReviewFaces = 100;

// One face's series, keyed by its number as text ("0", "1", ...).
struct FaceSeries {
    std::string face;
    std::vector<double> values;
};

// Face series in ascending face order.
using FaceSeriesList = std::vector<FaceSeries>;

// nullptr when the face is not listed.
const FaceSeries* find_face(const FaceSeriesList& list, const std::string& face);

// The series the review window compares: `flow_data` as stored after
// filtering, `unfiltered_flow_data` as read from the plan.
struct FlowReviewData {
    FaceSeriesList flow_data;
    FaceSeriesList unfiltered_flow_data;
    // The plan and cutoff the series came from, which the review names: it
    // may be shown after another plan has been opened.
    std::optional<FilterOrigin> origin;
    // Every face's largest |flow| over the run, before filtering, in face order.
    std::vector<double> largest_flow;
    // Where every face's series can be read beyond the first faces: the
    // filtered flows the holders keep, and the plan's own.
    std::optional<RowSource> filtered_rows;
    std::optional<RowSource> raw_rows;
    // Each face's two cells (-1: none) and the middle of its two face
    // points, where the plan gives them; empty otherwise.
    std::vector<long long> first_cell, second_cell;
    std::vector<double> centre_x, centre_y;
    // The 2D flow area of the faces, and whether the plan has others.
    std::string area;
    bool several_areas = false;
};

// The face whose largest |flow| over the run is largest; 0 when none is known.
std::size_t face_of_largest_flow(const FlowReviewData& data);
// Face `face`'s series, filtered or raw: from the first faces kept, else
// read from the rows (every row read for a series stored by rows). Empty
// when neither holds it.
std::vector<double> face_series(const FlowReviewData& data, std::size_t face, bool filtered);

struct FilteredFaceFlows {
    RowSource Flow;  // steps x faces, in the element type of the face flows
    FlowReviewData review;
};

// Filters each column of a steps x faces array of reals in place, printing
// "Processing <F> flow columns in chunks of <B>" and one "Processed columns
// <s> to <e - 1>" per block, in block order. workers = 0 uses every core.
// Throws Error (array left unspecified) for an array of whole numbers, one
// with no faces, or one of 18 or fewer steps; Cancelled (array left
// unspecified) at the next block once cancellation is asked for.
FlowReviewData filter_flow_columns(AnyArray& flow, const LowpassCoefficients& coefficients, unsigned workers = 0);

// The same over a steps x faces source of reals, read once in blocks of
// steps; the filtered flows are kept where `storage` says (Automatic: in
// memory when small, see keeps_in_memory). Throws as filter_flow_columns,
// and Error naming the temporary folder when the scratch file cannot be
// written; whatever it stored is gone then. Checks for cancellation at each
// block of steps read and each block of faces. block_rows = 0 reads as a run
// does (default_block_rows).
FilteredFaceFlows filter_flow_rows(const RowSource& flows, const LowpassCoefficients& coefficients,
                                   unsigned workers = 0, FlowStorage storage = FlowStorage::Automatic,
                                   std::size_t block_rows = 0);

// The plan's face flows (face_flow_rows: "Face Flow", or what stands in for
// it) filtered by filter_flow_rows. Throws Error naming the plan for what
// cannot be filtered, before reading any rows.
FilteredFaceFlows filter_face_flows(const PlanResults& plan, double cutoff, int sampling_rate,
                                    unsigned workers = 0, FlowStorage storage = FlowStorage::Automatic);

// The filter button's work over the snapshot the window (or the command
// line) took: prints "Filtering Flow", filters the plan's face flows with the
// snapshot's cutoff and sampling rate, stores them in the holders, marked
// with their origin (also given to the review series), and prints "Flow is
// Filtered". Never throws: a failure
// prints "Error in FilterFlow: <text>", leaves the holders as they were and
// returns nullptr. Reports its blocks as "Filtering Flow" on the progress
// channel; once cancellation is asked for it stops at the next block, prints
// "Filter cancelled", leaves the holders as they were and returns nullptr.
std::shared_ptr<const FlowReviewData> run_face_flow_filter(const RunSnapshot& snapshot, FaceHolders& holders,
                                                           unsigned workers = 0,
                                                           FlowStorage storage = FlowStorage::Automatic);

}  // namespace vantrel
