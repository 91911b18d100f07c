// Each face's flow series (one column of the steps x faces array) is filtered
// with the zero-phase Butterworth low-pass; columns are independent, so the
// blocks of at most 1000 columns go to the workers in any order while the
// progress lines come out in block order.
#include "filter/face_flow_filter.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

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
            report_progress("Filtering Flow", next_, done_.size());
        }
    }

private:
    std::mutex mutex_;
    std::vector<bool> done_;
    std::size_t next_ = 0;
    std::size_t block_size_;
    std::size_t faces_;
};

template <typename T>
FlowReviewData filter_columns(TypedArray<T>& flow, const LowpassCoefficients& c, unsigned workers)
{
    if (flow.shape.size() != 2)
        throw Error("The face flows are " + shape_text(flow.shape) + ", expected output times x faces");
    const std::size_t steps = flow.shape[0];
    const std::size_t faces = flow.shape[1];
    if (faces == 0) throw Error("The plan's face flows hold no faces (" + shape_text(flow.shape) + "): nothing to filter");
    require_filterable_length(steps);

    const std::size_t block_size = std::min(kFilterBlockFaces, faces);
    const std::size_t blocks = (faces + block_size - 1) / block_size;
    console_print("Processing " + std::to_string(faces) + " flow columns in chunks of " + std::to_string(block_size));

    FlowReviewData review;
    const std::size_t reviewed = std::min(faces, kReviewFaces);
    review.flow_data.resize(reviewed);
    review.unfiltered_flow_data.resize(reviewed);
    for (std::size_t f = 0; f < reviewed; ++f) {
        review.flow_data[f].face = review.unfiltered_flow_data[f].face = std::to_string(f);
        review.flow_data[f].values.resize(steps);
        review.unfiltered_flow_data[f].values.resize(steps);
    }

    OrderedProgress progress(blocks, block_size, faces);
    std::atomic<std::size_t> next_block{0};
    std::atomic<bool> stop{false};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    T* const data = flow.data.data();
    const std::size_t row_count = steps + 2 * kLowpassEdge;

    // Each worker owns one block of doubles, the extended series of its faces
    // side by side, and writes back only its own columns.
    auto work = [&] {
        try {
            std::vector<double> rows(row_count * block_size);
            for (std::size_t block; !stop && (block = next_block++) < blocks;) {
                throw_if_cancelled();
                const std::size_t start = block * block_size;
                const std::size_t width = std::min(block_size, faces - start);
                for (std::size_t t = 0; t < steps; ++t) {
                    const T* in = data + t * faces + start;
                    double* out = rows.data() + (kLowpassEdge + t) * width;
                    for (std::size_t j = 0; j < width; ++j) out[j] = static_cast<double>(in[j]);
                }
                const std::size_t raw_kept = start < reviewed ? std::min(reviewed - start, width) : 0;
                for (std::size_t j = 0; j < raw_kept; ++j)
                    for (std::size_t t = 0; t < steps; ++t)
                        review.unfiltered_flow_data[start + j].values[t] = rows[(kLowpassEdge + t) * width + j];
                extend_odd_in_place(rows.data(), row_count, width, width);
                zero_phase_filter_lanes(rows.data(), row_count, width, width, c);
                for (std::size_t t = 0; t < steps; ++t) {
                    const double* in = rows.data() + (kLowpassEdge + t) * width;
                    T* out = data + t * faces + start;
                    for (std::size_t j = 0; j < width; ++j) out[j] = static_cast<T>(in[j]);
                }
                for (std::size_t j = 0; j < raw_kept; ++j)
                    for (std::size_t t = 0; t < steps; ++t)
                        review.flow_data[start + j].values[t] = static_cast<double>(data[t * faces + start + j]);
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
        for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones started and this one share the blocks.
    }
    work();
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
    return review;
}

}  // namespace

FlowReviewData filter_flow_columns(AnyArray& flow, const LowpassCoefficients& coefficients, unsigned workers)
{
    if (auto* a = std::get_if<TypedArray<float>>(&flow)) return filter_columns(*a, coefficients, workers);
    if (auto* a = std::get_if<TypedArray<double>>(&flow)) return filter_columns(*a, coefficients, workers);
    throw Error("The face flows hold whole numbers where reals are expected");
}

FilteredFaceFlows filter_face_flows(const PlanResults& plan, double cutoff, int sampling_rate, unsigned workers)
{
    // Everything the user can get wrong is refused before anything large is read.
    const LowpassCoefficients coefficients = butterworth_lowpass_design(cutoff, sampling_rate);
    const std::string path = face_flow_path(plan);
    const DatasetInfo info = face_flow_info(plan);
    if (info.type != ElementType::Float32 && info.type != ElementType::Float64)
        throw Error(plan_description(plan) + "holds " + std::string(element_type_name(info.type)) + " values in " + path +
                    ", where face flows are reals");
    if (info.shape.size() != 2)
        throw Error(plan_description(plan) + "holds " + path + " as " + shape_text(info.shape) +
                    ", expected output times x faces");
    if (info.shape[1] == 0)
        throw Error(plan_description(plan) + "holds no faces in " + path + " (" + shape_text(info.shape) +
                    "): there is nothing to filter");
    if (info.shape[0] <= kLowpassEdge)
        throw Error(plan_description(plan) + "holds " + std::to_string(info.shape[0]) + " output time steps in " + path +
                    ": the filter needs a series longer than " + std::to_string(kLowpassEdge) + " values");

    FilteredFaceFlows out;
    out.Flow = read_face_flow(plan);
    throw_if_cancelled();
    out.FVelocity = read_face_velocity(plan);
    throw_if_cancelled();
    out.review = filter_flow_columns(out.Flow, coefficients, workers);
    return out;
}

std::shared_ptr<const FlowReviewData> run_face_flow_filter(const RunSnapshot& snapshot, FaceHolders& holders,
                                                           unsigned workers)
{
    report_progress("Filtering Flow", 0, 0);
    console_print("Filtering Flow");
    try {
        if (!snapshot.inputs.plan) throw Error("No HEC-RAS plan results file has been read: open a plan first");
        const PlanResults& plan = *snapshot.inputs.plan;
        const RunSettings& settings = snapshot.settings;
        FilteredFaceFlows filtered = filter_face_flows(plan, settings.cutoff.value, settings.sampling_rate, workers);
        const FilterOrigin origin{opening_of(plan), plan.plan, settings.cutoff, settings.sampling_rate};
        auto review = std::make_shared<FlowReviewData>(std::move(filtered.review));
        review->origin = origin;
        // Nothing below can fail, so the holders change all together or not at all.
        holders.Flow = std::move(filtered.Flow);
        holders.FVelocity = std::move(filtered.FVelocity);
        holders.filtered = origin;
        console_print("Flow is Filtered");
        return review;
    } catch (const Cancelled&) {
        console_print("Filter cancelled");
    } catch (const std::bad_alloc&) {
        console_print("Error in FilterFlow: not enough memory to hold the plan's face flows and their filtered copy");
    } catch (const std::exception& e) {
        console_print(std::string("Error in FilterFlow: ") + e.what());
    }
    return nullptr;
}

}  // namespace vantrel
