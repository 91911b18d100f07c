// Each face's flow series (one column of the steps x faces array) is filtered
// with the zero-phase Butterworth low-pass; columns are independent, so the
// blocks of at most 1000 columns go to the workers in any order while the
// progress lines come out in block order. A block is filtered in tiles of
// 32 faces, whose series as doubles stay in a core's cache through both
// passes. From a plan, the rows are first laid out face block by face block
// (filter/face_block_store.h), so that a block's whole series is one
// contiguous read.
#include "filter/face_flow_filter.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <variant>

#include "hecras/face_flows.h"
#include "hecras/face_table.h"
#include "hecras/plan_paths.h"
#include "hecras/plan_tables.h"
#include "hecras/plan_datasets.h"
#include "support/console.h"
#include "support/error.h"
#include "support/progress.h"

namespace vantrel {

const FaceSeries* find_face(const FaceSeriesList& list, const std::string& face)
{
    for (const FaceSeries& series : list)
        if (series.face == face) return &series;
    return nullptr;
}

namespace {

// The filter's stage: its console line and its name on the progress channel.
constexpr std::string_view kFilteringStage = "Filtering Flow";

// Prints a block's line once every earlier block's line is out.
class OrderedProgress {
public:
    OrderedProgress(std::size_t blocks, std::size_t block_size, std::size_t faces)
        : done_(blocks, false), block_size_(block_size), faces_(faces)
    {
    }

    void finished(std::size_t block)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_[block] = true;
        while (next_ < done_.size() && done_[next_]) {
            const std::size_t start = next_ * block_size_;
            const std::size_t end = std::min(start + block_size_, faces_);
            console_print("Processed columns " + std::to_string(start) + " to " + std::to_string(end - 1));
            ++next_;
            report_progress(kFilteringStage, next_, done_.size());
        }
    }

private:
    std::mutex mutex_;
    std::vector<bool> done_;
    std::size_t next_ = 0;
    std::size_t block_size_;
    std::size_t faces_;
};

// Review series of the first faces, sized for `steps` values each.
FlowReviewData review_for(std::size_t faces, std::size_t steps)
{
    FlowReviewData review;
    review.largest_flow.assign(faces, 0.0);
    const std::size_t reviewed = std::min(faces, kReviewFaces);
    review.flow_data.resize(reviewed);
    review.unfiltered_flow_data.resize(reviewed);
    for (std::size_t f = 0; f < reviewed; ++f) {
        review.flow_data[f].face = review.unfiltered_flow_data[f].face = std::to_string(f);
        review.flow_data[f].values.resize(steps);
        review.unfiltered_flow_data[f].values.resize(steps);
    }
    return review;
}

// Where a tile's values lie: value (t, j) at t * step + j * face.
struct TileLayout {
    std::size_t step, face;
};

// Filters the `lanes` faces of one tile, the first of them face `first_face`:
// fill(series) puts the tile's values into series, (t, j) at t * lanes + j;
// the filtered values go to `out` as out_layout says. `rows` is the worker's
// own buffer of doubles for kFilterTileFaces extended series side by side,
// small enough to stay in the core's cache through both passes. Every path
// of the filter goes through here, so that they agree to the last bit.
template <typename T, typename Fill>
void filter_face_tile(Fill fill, T* out, TileLayout out_layout, std::size_t steps, std::size_t first_face,
                 std::size_t lanes, std::vector<double>& rows, const LowpassCoefficients& c, FlowReviewData& review)
{
    const std::size_t row_count = steps + 2 * kLowpassEdge;
    double* const x = rows.data();
    double* const series = x + kLowpassEdge * lanes;
    fill(series);
    // Each face is one worker's: no two write the same element.
    if (first_face + lanes <= review.largest_flow.size())
        for (std::size_t j = 0; j < lanes; ++j) {
            double largest = 0.0;
            for (std::size_t t = 0; t < steps; ++t) largest = std::max(largest, std::abs(series[t * lanes + j]));
            review.largest_flow[first_face + j] = largest;
        }
    const std::size_t reviewed = review.flow_data.size();
    const std::size_t kept = first_face < reviewed ? std::min(reviewed - first_face, lanes) : 0;
    for (std::size_t j = 0; j < kept; ++j)
        for (std::size_t t = 0; t < steps; ++t)
            review.unfiltered_flow_data[first_face + j].values[t] = series[t * lanes + j];
    extend_odd_in_place(x, row_count, lanes, lanes);
    zero_phase_filter_lanes(x, row_count, lanes, lanes, c);
    if (out_layout.step == 1) {
        for (std::size_t j = 0; j < lanes; ++j) {
            T* to = out + j * out_layout.face;
            for (std::size_t t = 0; t < steps; ++t) to[t] = static_cast<T>(series[t * lanes + j]);
        }
    } else {
        for (std::size_t t = 0; t < steps; ++t) {
            T* to = out + t * out_layout.step;
            for (std::size_t j = 0; j < lanes; ++j) to[j * out_layout.face] = static_cast<T>(series[t * lanes + j]);
        }
    }
    for (std::size_t j = 0; j < kept; ++j)
        for (std::size_t t = 0; t < steps; ++t)
            review.flow_data[first_face + j].values[t] =
                static_cast<double>(out[t * out_layout.step + j * out_layout.face]);
}

// Runs work(block, rows, values) for every block of faces on `workers`
// threads (0: one per core), each with its own buffer of doubles for
// kFilterTileFaces extended series of `steps` values and a buffer of values
// for the work to size, and reports each block in order once it and the
// ones before are done. Rethrows the first failure once every thread has
// stopped.
template <typename T, typename Work>
void over_face_blocks(std::size_t faces, std::size_t steps, unsigned workers, Work work)
{
    const std::size_t block_size = std::min(kFilterBlockFaces, faces);
    const std::size_t blocks = (faces + block_size - 1) / block_size;
    const std::size_t row_count = steps + 2 * kLowpassEdge;
    OrderedProgress progress(blocks, block_size, faces);
    std::atomic<std::size_t> next_block{0};
    std::atomic<bool> stop{false};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    auto worker = [&] {
        try {
            std::vector<double> rows(row_count * std::min(kFilterTileFaces, block_size));
            std::vector<T> values;
            for (std::size_t block; !stop && (block = next_block++) < blocks;) {
                throw_if_cancelled();
                work(block, rows, values);
                progress.finished(block);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            stop = true;
        }
    };

    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min<std::size_t>(workers, blocks) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones started and this one share the blocks.
    }
    worker();
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

void require_faces(const std::vector<std::size_t>& shape)
{
    if (shape.size() != 2)
        throw Error("The face flows are " + shape_text(shape) + ", expected output times x faces");
    if (shape[1] == 0) throw Error("The plan's face flows hold no faces (" + shape_text(shape) + "): nothing to filter");
    require_filterable_length(shape[0]);
}

void print_blocks(std::size_t faces)
{
    console_print("Processing " + std::to_string(faces) + " flow columns in chunks of " +
                  std::to_string(std::min(kFilterBlockFaces, faces)));
}

template <typename T>
FlowReviewData filter_columns(TypedArray<T>& flow, const LowpassCoefficients& c, unsigned workers)
{
    require_faces(flow.shape);
    const std::size_t steps = flow.shape[0];
    const std::size_t faces = flow.shape[1];
    print_blocks(faces);
    FlowReviewData review = review_for(faces, steps);
    T* const data = flow.data.data();
    // Each worker writes back only its own columns.
    over_face_blocks<T>(faces, steps, workers, [&](std::size_t block, std::vector<double>& rows, auto&) {
        const std::size_t start = block * kFilterBlockFaces;
        const std::size_t width = std::min(kFilterBlockFaces, faces - start);
        for (std::size_t j0 = 0; j0 < width; j0 += kFilterTileFaces) {
            const std::size_t lanes = std::min(kFilterTileFaces, width - j0);
            T* const tile = data + start + j0;
            auto fill = [&](double* series) {
                for (std::size_t t = 0; t < steps; ++t)
                    for (std::size_t j = 0; j < lanes; ++j)
                        series[t * lanes + j] = static_cast<double>(tile[t * faces + j]);
            };
            filter_face_tile(fill, tile, TileLayout{faces, 1}, steps, start + j0, lanes, rows, c, review);
        }
    });
    return review;
}

// Reads every row of flows once, in blocks of steps, into the store's face blocks.
template <typename T>
void store_face_blocks(const RowSource& flows, FaceBlockStore& store)
{
    const std::size_t steps = store.steps();
    const std::size_t faces = store.faces();
    // Reading runs ahead as in a run: when the system holds back the writes
    // to the scratch file (too much of it not yet on disk), the inflating of
    // the next blocks goes on meanwhile.
    TimeBlockReader reader({flows}, steps, store.slab_rows());
    while (std::optional<TimeBlock> block = reader.next()) {
        throw_if_cancelled();
        const auto& rows = std::get<TypedArray<T>>(block->arrays[0]);
        const std::size_t count = rows.shape.empty() ? 0 : rows.shape[0];
        for (std::size_t b = 0; b < store.block_count(); ++b)
            store.write_block_rows(b, block->first, count, rows.data.data() + b * kFilterBlockFaces, faces);
        reader.give_back(std::move(*block));
    }
}

template <typename T>
FilteredFaceFlows filter_rows(const RowSource& flows, const LowpassCoefficients& c, unsigned workers,
                              FlowStorage storage, std::size_t block_rows)
{
    require_faces(flows.shape());
    const std::size_t steps = flows.rows();
    const std::size_t faces = flows.cols();
    print_blocks(faces);
    auto store = std::make_shared<FaceBlockStore>(flows.element_type(), steps, faces,
                                                  block_rows ? block_rows : default_block_rows({flows}), storage);
    store_face_blocks<T>(flows, *store);
    FlowReviewData review = review_for(faces, steps);
    // Each face block is read whole, filtered and written back in its place
    // face by face.
    auto filter_block = [&](std::size_t block, std::vector<double>& rows, std::vector<T>& values) {
        const std::size_t width = store->block_width(block);
        const std::size_t size = steps * width;
        // The block as stored, then face by face: sized once, for the widest block.
        if (values.size() < 2 * size) values.resize(2 * size);
        const T* const stored = values.data();
        T* const filtered = values.data() + size;
        store->read_block(block, values.data());
        const std::size_t slab = store->slab_rows();
        for (std::size_t j0 = 0; j0 < width; j0 += kFilterTileFaces) {
            const std::size_t lanes = std::min(kFilterTileFaces, width - j0);
            // Slab by slab, the tile's values lie step by step in one run.
            auto fill = [&](double* series) {
                for (std::size_t first = 0; first < steps; first += slab) {
                    const std::size_t count = std::min(slab, steps - first);
                    const T* from = stored + first * width + j0 * count;
                    double* to = series + first * lanes;
                    for (std::size_t i = 0; i < count * lanes; ++i) to[i] = static_cast<double>(from[i]);
                }
            };
            filter_face_tile(fill, filtered + j0 * steps, TileLayout{1, steps}, steps,
                             block * kFilterBlockFaces + j0, lanes, rows, c, review);
        }
        store->write_block_series(block, filtered);
    };
    over_face_blocks<T>(faces, steps, workers, filter_block);
    return FilteredFaceFlows{store_rows(std::move(store)), std::move(review)};
}

}  // namespace

FlowReviewData filter_flow_columns(AnyArray& flow, const LowpassCoefficients& coefficients, unsigned workers)
{
    if (auto* a = std::get_if<TypedArray<float>>(&flow)) return filter_columns(*a, coefficients, workers);
    if (auto* a = std::get_if<TypedArray<double>>(&flow)) return filter_columns(*a, coefficients, workers);
    throw Error("The face flows hold whole numbers where reals are expected");
}

FilteredFaceFlows filter_flow_rows(const RowSource& flows, const LowpassCoefficients& coefficients, unsigned workers,
                                   FlowStorage storage, std::size_t block_rows)
{
    if (flows.element_type() == ElementType::Float32)
        return filter_rows<float>(flows, coefficients, workers, storage, block_rows);
    if (flows.element_type() == ElementType::Float64)
        return filter_rows<double>(flows, coefficients, workers, storage, block_rows);
    throw Error("The face flows hold whole numbers where reals are expected");
}

FilteredFaceFlows filter_face_flows(const PlanResults& plan, double cutoff, int sampling_rate, unsigned workers,
                                    FlowStorage storage)
{
    // Everything the user can get wrong is refused before anything large is read.
    const LowpassCoefficients coefficients = butterworth_lowpass_design(cutoff, sampling_rate);
    const RowSource flows = face_flow_rows(plan);
    const std::vector<std::size_t>& shape = flows.shape();
    const ElementType type = flows.element_type();
    if (type != ElementType::Float32 && type != ElementType::Float64)
        throw Error(plan_description(plan) + "holds " + std::string(element_type_name(type)) + " values in " +
                    face_flow_path(plan) + ", where face flows are reals");
    if (shape.size() != 2)
        throw Error(plan_description(plan) + "holds " + face_flow_path(plan) + " as " + shape_text(shape) +
                    ", expected output times x faces");
    if (shape[1] == 0)
        throw Error(plan_description(plan) + "holds no faces in " + face_flow_path(plan) + " (" + shape_text(shape) +
                    "): there is nothing to filter");
    if (shape[0] <= kLowpassEdge)
        throw Error(plan_description(plan) + "holds " + std::to_string(shape[0]) + " output time steps in " +
                    face_flow_path(plan) + ": the filter needs a series longer than " +
                    std::to_string(kLowpassEdge) + " values");
    throw_if_cancelled();
    return filter_flow_rows(flows, coefficients, workers, storage);
}

namespace {

// The cells and middles of the faces, for the review to name them; a plan
// that lacks the tables leaves them out (the review then names faces alone).
void add_face_places(const PlanResults& plan, FlowReviewData& review)
{
    const std::size_t faces = review.largest_flow.size();
    try {
        const FaceTable table = read_face_table(plan);
        if (table.size() != faces) return;
        review.first_cell = table.first_cell;
        review.second_cell = table.second_cell;
        if (!has_geometry_dataset(plan, kFacesFacePointIndexes)) return;
        const PlanTable points = read_geometry_table(plan, kFacesFacePointIndexes, 2, true);
        const PlanTable coordinates = read_geometry_table(plan, kFacePointsCoordinate, 2, false);
        if (points.rows != faces) return;
        std::vector<double> x(faces, NAN), y(faces, NAN);
        for (std::size_t f = 0; f < faces; ++f) {
            const std::int64_t a = points.integers[2 * f], b = points.integers[2 * f + 1];
            if (a < 0 || b < 0 || std::size_t(a) >= coordinates.rows || std::size_t(b) >= coordinates.rows) continue;
            x[f] = 0.5 * (coordinates.reals[2 * a] + coordinates.reals[2 * b]);
            y[f] = 0.5 * (coordinates.reals[2 * a + 1] + coordinates.reals[2 * b + 1]);
        }
        review.centre_x = std::move(x);
        review.centre_y = std::move(y);
    } catch (const Error&) {
        // The names are a help, not what the review is for: it goes on without them.
    }
}

}  // namespace

std::size_t face_of_largest_flow(const FlowReviewData& data)
{
    const auto& largest = data.largest_flow;
    if (largest.empty()) return 0;
    return static_cast<std::size_t>(std::max_element(largest.begin(), largest.end()) - largest.begin());
}

std::vector<double> face_series(const FlowReviewData& data, std::size_t face, bool filtered)
{
    const FaceSeriesList& kept = filtered ? data.flow_data : data.unfiltered_flow_data;
    if (const FaceSeries* series = find_face(kept, std::to_string(face))) return series->values;
    const std::optional<RowSource>& rows = filtered ? data.filtered_rows : data.raw_rows;
    if (!rows || face >= rows->cols()) return {};
    const std::size_t steps = rows->rows();
    std::vector<double> out(steps);
    const auto take = [&](const auto* values, std::size_t first, std::size_t count, std::size_t stride) {
        for (std::size_t t = 0; t < count; ++t) out[first + t] = static_cast<double>(values[t * stride]);
    };
    if (rows->gives_columns()) {
        if (rows->element_type() == ElementType::Float64) {
            std::vector<double> column(steps);
            rows->read_column(face, 0, steps, column.data());
            take(column.data(), 0, steps, 1);
        } else {
            std::vector<float> column(steps);
            rows->read_column(face, 0, steps, column.data());
            take(column.data(), 0, steps, 1);
        }
        return out;
    }
    TimeBlockReader reader({*rows}, steps, default_block_rows({*rows}));
    while (std::optional<TimeBlock> block = reader.next()) {
        std::visit(
            [&](const auto& array) { take(array.data.data() + face, block->first, block->count, array.cols()); },
            block->arrays[0]);
        reader.give_back(std::move(*block));
    }
    return out;
}

std::shared_ptr<const FlowReviewData> run_face_flow_filter(const RunSnapshot& snapshot, FaceHolders& holders,
                                                           unsigned workers, FlowStorage storage)
{
    report_progress(kFilteringStage, 0, 0);
    console_print(kFilteringStage);
    try {
        if (!snapshot.inputs.plan) throw Error("No HEC-RAS plan results file has been read: open a plan first");
        const PlanResults& plan = *snapshot.inputs.plan;
        const RunSettings& settings = snapshot.settings;
        FilteredFaceFlows filtered =
            filter_face_flows(plan, settings.cutoff.value, settings.sampling_rate, workers, storage);
        const FilterOrigin origin{opening_of(plan), plan.path, settings.cutoff, settings.sampling_rate};
        auto review = std::make_shared<FlowReviewData>(std::move(filtered.review));
        review->origin = origin;
        review->filtered_rows = filtered.Flow;
        review->raw_rows = face_flow_rows(plan);
        review->area = plan.area;
        review->several_areas = plan.areas.size() > 1;
        add_face_places(plan, *review);
        // Nothing below can fail, so the holders change all together or not at all.
        holders.Flow = std::move(filtered.Flow);
        holders.filtered = origin;
        console_print("Flow is Filtered");
        return review;
    } catch (const Cancelled&) {
        console_print("Filter cancelled");
    } catch (const std::bad_alloc&) {
        console_print("Error in FilterFlow: not enough memory for the filtered face flows");
    } catch (const std::exception& e) {
        console_print(std::string("Error in FilterFlow: ") + e.what());
    }
    return nullptr;
}

}  // namespace vantrel
