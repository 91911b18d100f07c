#include "hecras/chunk_reader.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "hecras/hdf5_handles.h"

namespace vantrel {

namespace {

// The dataset as a grid of rows x cols elements cut into chunks of
// chunk_rows x chunk_cols; a 1-D dataset is one row.
struct ChunkGrid {
    std::size_t rows = 0, cols = 0;
    std::size_t chunk_rows = 0, chunk_cols = 0;
    std::size_t element_size = 0;
    bool shuffled = false;
    int rank = 0;

    std::size_t grid_rows() const { return (rows + chunk_rows - 1) / chunk_rows; }
    std::size_t grid_cols() const { return (cols + chunk_cols - 1) / chunk_cols; }
    std::size_t chunk_bytes() const { return chunk_rows * chunk_cols * element_size; }
};

struct RawChunk {
    std::size_t first_row = 0, first_col = 0;
    std::uint32_t skipped_filters = 0;  // bit i set: filter i of the pipeline was not applied
    std::vector<unsigned char> bytes;
};

// Filter positions in the pipeline, for the chunk's mask of skipped filters.
struct Pipeline {
    int shuffle = -1;
    int deflate = -1;
};

bool describe_grid(hid_t dataset, hid_t memory_type, ChunkGrid& grid, Pipeline& pipeline)
{
    hdf5::PropertyList create(H5Dget_create_plist(dataset));
    if (!create.valid() || H5Pget_layout(create.id()) != H5D_CHUNKED) return false;

    hdf5::Datatype file_type(H5Dget_type(dataset));
    if (!file_type.valid() || H5Tequal(file_type.id(), memory_type) <= 0) return false;
    grid.element_size = H5Tget_size(memory_type);
    if (grid.element_size == 0) return false;

    hdf5::Dataspace space(H5Dget_space(dataset));
    grid.rank = H5Sget_simple_extent_ndims(space.id());
    if (grid.rank < 1 || grid.rank > 2) return false;
    hsize_t dims[2] = {0, 0};
    hsize_t chunk[2] = {0, 0};
    H5Sget_simple_extent_dims(space.id(), dims, nullptr);
    if (H5Pget_chunk(create.id(), grid.rank, chunk) != grid.rank) return false;
    if (grid.rank == 1) {
        grid.rows = 1, grid.cols = dims[0];
        grid.chunk_rows = 1, grid.chunk_cols = chunk[0];
    } else {
        grid.rows = dims[0], grid.cols = dims[1];
        grid.chunk_rows = chunk[0], grid.chunk_cols = chunk[1];
    }
    if (grid.rows == 0 || grid.cols == 0 || grid.chunk_rows == 0 || grid.chunk_cols == 0) return false;

    const int filters = H5Pget_nfilters(create.id());
    for (int i = 0; i < filters; ++i) {
        unsigned flags = 0;
        std::size_t values_count = 4;
        unsigned values[4] = {0, 0, 0, 0};
        char name[64];
        const H5Z_filter_t filter =
            H5Pget_filter2(create.id(), static_cast<unsigned>(i), &flags, &values_count, values, sizeof name, name, nullptr);
        if (filter == H5Z_FILTER_DEFLATE && pipeline.deflate < 0) {
            pipeline.deflate = i;
        } else if (filter == H5Z_FILTER_SHUFFLE && pipeline.shuffle < 0 && pipeline.deflate < 0) {
            // Shuffle records the element size it shuffles by.
            if (values_count >= 1 && values[0] != grid.element_size) return false;
            pipeline.shuffle = i;
        } else {
            return false;
        }
    }
    if (pipeline.deflate < 0) return false;
    grid.shuffled = pipeline.shuffle >= 0;

    // A chunk never written holds the fill value, which only H5Dread supplies.
    hsize_t stored = 0;
    hdf5::Dataspace all(H5Dget_space(dataset));
    if (H5Dget_num_chunks(dataset, all.id(), &stored) < 0) return false;
    return stored == grid.grid_rows() * grid.grid_cols();
}

void unshuffle(const unsigned char* in, unsigned char* out, std::size_t bytes, std::size_t element_size)
{
    const std::size_t count = bytes / element_size;
    for (std::size_t b = 0; b < element_size; ++b) {
        const unsigned char* plane = in + b * count;
        for (std::size_t i = 0; i < count; ++i) out[i * element_size + b] = plane[i];
    }
    // Bytes past the last whole element are stored as they are.
    std::memcpy(out + count * element_size, in + count * element_size, bytes - count * element_size);
}

struct Decompressor {
    libdeflate_decompressor* handle = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(handle); }
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Inflates one chunk and places its part inside the window of rows
// [first_row, end_row) into out, which starts at the window's first row.
class ChunkPlacer {
public:
    ChunkPlacer(const ChunkGrid& grid, const Pipeline& pipeline, unsigned char* out, std::size_t first_row,
                std::size_t end_row)
        : grid_(grid), pipeline_(pipeline), out_(out), first_row_(first_row), end_row_(end_row)
    {
    }

    bool place(const RawChunk& chunk)
    {
        if (!decompressor_.handle) return false;
        const std::size_t size = grid_.chunk_bytes();
        const bool inflate = !(chunk.skipped_filters & (1u << pipeline_.deflate));
        const bool unshuffle_it = grid_.shuffled && !(chunk.skipped_filters & (1u << pipeline_.shuffle));
        const std::size_t rows = std::min(grid_.chunk_rows, grid_.rows - chunk.first_row);
        const std::size_t cols = std::min(grid_.chunk_cols, grid_.cols - chunk.first_col);
        const std::size_t row_bytes = grid_.cols * grid_.element_size;
        // The chunk's rows inside the window.
        const std::size_t from = std::max(chunk.first_row, first_row_);
        const std::size_t to = std::min(chunk.first_row + rows, end_row_);
        if (from >= to) return true;
        unsigned char* target = out_ + (from - first_row_) * row_bytes + chunk.first_col * grid_.element_size;

        // Whole rows of the dataset, all inside it and the window, not
        // shuffled: inflate straight into place.
        const bool direct = !unshuffle_it && cols == grid_.cols && grid_.chunk_cols == grid_.cols &&
                            rows == grid_.chunk_rows && from == chunk.first_row && to == chunk.first_row + rows;
        const unsigned char* plain = nullptr;
        if (inflate) {
            unsigned char* into = direct ? target : buffer(inflated_, size);
            std::size_t produced = 0;
            if (libdeflate_zlib_decompress(decompressor_.handle, chunk.bytes.data(), chunk.bytes.size(), into, size,
                                           &produced) != LIBDEFLATE_SUCCESS ||
                produced != size)
                return false;
            if (direct) return true;
            plain = into;
        } else {
            if (chunk.bytes.size() != size) return false;
            plain = chunk.bytes.data();
        }
        if (unshuffle_it) {
            unsigned char* ordered = buffer(unshuffled_, size);
            unshuffle(plain, ordered, size, grid_.element_size);
            plain = ordered;
        }
        const std::size_t chunk_row_bytes = grid_.chunk_cols * grid_.element_size;
        for (std::size_t r = from; r < to; ++r)
            std::memcpy(target + (r - from) * row_bytes, plain + (r - chunk.first_row) * chunk_row_bytes,
                        cols * grid_.element_size);
        return true;
    }

private:
    static unsigned char* buffer(std::vector<unsigned char>& b, std::size_t size)
    {
        if (b.size() < size) b.resize(size);
        return b.data();
    }

    const ChunkGrid& grid_;
    const Pipeline& pipeline_;
    unsigned char* out_;
    std::size_t first_row_, end_row_;
    Decompressor decompressor_;
    std::vector<unsigned char> inflated_;
    std::vector<unsigned char> unshuffled_;
};

// Raw chunks handed from the reading thread to the inflating ones; bounded
// so the compressed bytes in flight stay a few chunks per worker.
class ChunkQueue {
public:
    explicit ChunkQueue(std::size_t capacity) : capacity_(capacity) {}

    void push(RawChunk chunk)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        has_room_.wait(lock, [&] { return queue_.size() < capacity_ || failed_; });
        queue_.push_back(std::move(chunk));
        has_work_.notify_one();
    }
    bool pop(RawChunk& chunk)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        has_work_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) return false;
        chunk = std::move(queue_.front());
        queue_.pop_front();
        has_room_.notify_one();
        return true;
    }
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        has_work_.notify_all();
    }
    void fail()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        queue_.clear();
        has_room_.notify_all();
    }
    bool failed()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable has_work_, has_room_;
    std::deque<RawChunk> queue_;
    std::size_t capacity_;
    bool closed_ = false;
    bool failed_ = false;
};

bool read_raw(hid_t dataset, const ChunkGrid& grid, std::size_t grid_row, std::size_t grid_col, RawChunk& chunk)
{
    chunk.first_row = grid_row * grid.chunk_rows;
    chunk.first_col = grid_col * grid.chunk_cols;
    hsize_t offset[2];
    if (grid.rank == 1) {
        offset[0] = chunk.first_col;
    } else {
        offset[0] = chunk.first_row;
        offset[1] = chunk.first_col;
    }
    hsize_t stored = 0;
    if (H5Dget_chunk_storage_size(dataset, offset, &stored) < 0 || stored == 0) return false;
    chunk.bytes.resize(stored);
    std::uint32_t skipped = 0;
    if (H5Dread_chunk(dataset, H5P_DEFAULT, offset, &skipped, chunk.bytes.data()) < 0) return false;
    chunk.skipped_filters = skipped;
    return true;
}

}  // namespace

namespace {

// Rows [first_row, end_row) of the dataset, the chunks that hold them read
// in order on this thread and inflated on `threads` workers.
ChunkReadResult read_window(hid_t dataset, const ChunkGrid& grid, const Pipeline& pipeline, std::size_t first_row,
                            std::size_t end_row, void* out, std::size_t threads)
{
    if (first_row >= end_row) return ChunkReadResult::Read;
    const std::size_t first_grid_row = first_row / grid.chunk_rows;
    const std::size_t end_grid_row = (end_row + grid.chunk_rows - 1) / grid.chunk_rows;
    const std::size_t chunks = (end_grid_row - first_grid_row) * grid.grid_cols();
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min(threads, chunks);
    unsigned char* bytes = static_cast<unsigned char*>(out);

    if (threads <= 1) {
        ChunkPlacer placer(grid, pipeline, bytes, first_row, end_row);
        RawChunk chunk;
        for (std::size_t r = first_grid_row; r < end_grid_row; ++r)
            for (std::size_t c = 0; c < grid.grid_cols(); ++c)
                if (!read_raw(dataset, grid, r, c, chunk) || !placer.place(chunk)) return ChunkReadResult::Damaged;
        return ChunkReadResult::Read;
    }

    ChunkQueue queue(2 * threads);
    // Memory running out in any thread ends the read with std::bad_alloc in
    // the caller's thread; any other failure leaves the dataset to H5Dread.
    std::exception_ptr out_of_memory;
    std::mutex failure_mutex;
    const auto note_failure = [&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            const std::lock_guard<std::mutex> lock(failure_mutex);
            if (!out_of_memory) out_of_memory = failure;
        } catch (...) {
        }
        queue.fail();
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    try {
        for (std::size_t i = 0; i < threads; ++i) {
            workers.emplace_back([&] {
                try {
                    ChunkPlacer placer(grid, pipeline, bytes, first_row, end_row);
                    RawChunk chunk;
                    while (queue.pop(chunk))
                        if (!placer.place(chunk)) queue.fail();
                } catch (...) {
                    note_failure(std::current_exception());
                }
            });
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for; with none the queue would never drain.
        if (workers.empty()) {
            queue.close();
            return read_window(dataset, grid, pipeline, first_row, end_row, out, 1);
        }
    }
    bool complete = true;
    try {
        for (std::size_t r = first_grid_row; r < end_grid_row && complete; ++r) {
            for (std::size_t c = 0; c < grid.grid_cols() && complete; ++c) {
                RawChunk chunk;
                if (queue.failed() || !read_raw(dataset, grid, r, c, chunk)) complete = false;
                else queue.push(std::move(chunk));
            }
        }
    } catch (...) {
        note_failure(std::current_exception());
        complete = false;
    }
    if (!complete) queue.fail();
    queue.close();
    for (std::thread& worker : workers) worker.join();
    if (out_of_memory) std::rethrow_exception(out_of_memory);
    return complete && !queue.failed() ? ChunkReadResult::Read : ChunkReadResult::Damaged;
}

}  // namespace

ChunkReadResult read_deflated_chunks(hid_t dataset, hid_t memory_type, void* out, std::size_t threads)
{
    ChunkGrid grid;
    Pipeline pipeline;
    if (!describe_grid(dataset, memory_type, grid, pipeline)) return ChunkReadResult::NotHandled;
    return read_window(dataset, grid, pipeline, 0, grid.rows, out, threads);
}

struct ChunkRowReader::Layout {
    ChunkGrid grid;
    Pipeline pipeline;
};

ChunkRowReader::ChunkRowReader(hid_t dataset, hid_t memory_type) : dataset_(dataset)
{
    Layout layout;
    if (describe_grid(dataset, memory_type, layout.grid, layout.pipeline) && layout.grid.rank == 2)
        layout_ = new Layout(layout);
}

ChunkRowReader::~ChunkRowReader() { delete layout_; }

ChunkRowReader::ChunkRowReader(ChunkRowReader&& other) noexcept
    : dataset_(other.dataset_), layout_(std::exchange(other.layout_, nullptr))
{
}

ChunkRowReader& ChunkRowReader::operator=(ChunkRowReader&& other) noexcept
{
    if (this != &other) {
        delete layout_;
        dataset_ = other.dataset_;
        layout_ = std::exchange(other.layout_, nullptr);
    }
    return *this;
}

bool ChunkRowReader::handled() const { return layout_ != nullptr; }

std::size_t ChunkRowReader::chunk_rows() const { return layout_ ? layout_->grid.chunk_rows : 0; }

ChunkReadResult ChunkRowReader::read(std::size_t first_row, std::size_t row_count, void* out,
                                     std::size_t threads) const
{
    if (!layout_ || first_row > layout_->grid.rows || row_count > layout_->grid.rows - first_row)
        return ChunkReadResult::NotHandled;
    return read_window(dataset_, layout_->grid, layout_->pipeline, first_row, first_row + row_count, out, threads);
}

}  // namespace vantrel
