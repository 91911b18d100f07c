/*
 * Reads chunked, deflate-compressed HDF5 datasets by fetching each chunk's stored bytes with
 * H5Dread_chunk and inflating them with libdeflate. describe_grid first checks that the layout is
 * one this reader takes, and records the chunk grid and the filter positions. read_raw then
 * fetches chunks on the calling thread, and ChunkPlacer inflates, unshuffles and copies each
 * chunk's part of a row window into the caller's buffer. A read can run on this thread alone, on a
 * pool made for that one call, or asynchronously on a shared InflatePool, where a Batch counts the
 * chunks still outstanding and PendingRows waits for them. A layout or window this reader does not
 * take gives NotHandled before the buffer is touched.
 */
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

    // Chunks along each axis, counting a partial last chunk: 10 rows in chunks of 4 give 3.
    std::size_t grid_rows() const { return (rows + chunk_rows - 1) / chunk_rows; }
    std::size_t grid_cols() const { return (cols + chunk_cols - 1) / chunk_cols; }
    // The size of a whole chunk. An edge chunk is stored at this full size too, even though it
    // covers fewer elements.
    std::size_t chunk_bytes() const { return chunk_rows * chunk_cols * element_size; }
};

struct RawChunk {
    std::size_t first_row = 0, first_col = 0;
    std::uint32_t skipped_filters = 0;  // bit i set: filter i of the pipeline was not applied
    std::vector<unsigned char> bytes;
};

// Filter positions in the pipeline, for the chunk's mask of skipped filters.
struct Pipeline {
    // Both stay -1 until found. A filter's position is also its bit in RawChunk::skipped_filters.
    int shuffle = -1;
    int deflate = -1;
};

// Fills grid and pipeline, and returns true only for a non-empty chunked 1-D or 2-D dataset. Its
// stored type must equal memory_type, its filters must be deflate with an optional shuffle before
// it, and every chunk must be written.
bool describe_grid(hid_t dataset, hid_t memory_type, ChunkGrid& grid, Pipeline& pipeline)
{
    hdf5::PropertyList create(H5Dget_create_plist(dataset));
    if (!create.valid() || H5Pget_layout(create.id()) != H5D_CHUNKED) return false;

    hdf5::Datatype file_type(H5Dget_type(dataset));
    // Equal types mean the bytes need no conversion once they are inflated.
    if (!file_type.valid() || H5Tequal(file_type.id(), memory_type) <= 0) return false;
    grid.element_size = H5Tget_size(memory_type);
    if (grid.element_size == 0) return false;

    hdf5::Dataspace space(H5Dget_space(dataset));
    grid.rank = H5Sget_simple_extent_ndims(space.id());
    if (grid.rank < 1 || grid.rank > 2) return false;
    hsize_t dims[2] = {0, 0};
    hsize_t chunk[2] = {0, 0};
    H5Sget_simple_extent_dims(space.id(), dims, nullptr);
    // HDF5 lists dimensions slowest first, so a 2-D dataset's first dimension is its rows.
    if (H5Pget_chunk(create.id(), grid.rank, chunk) != grid.rank) return false;
    if (grid.rank == 1) {
        // A 1-D dataset becomes one row, with its chunks running along the columns.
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
        // Only one deflate is taken; a second one falls to the last branch and refuses the
        // dataset.
        if (filter == H5Z_FILTER_DEFLATE && pipeline.deflate < 0) {
            pipeline.deflate = i;
        } else if (filter == H5Z_FILTER_SHUFFLE && pipeline.shuffle < 0 && pipeline.deflate < 0) {
            // Shuffle records the element size it shuffles by.
            if (values_count >= 1 && values[0] != grid.element_size) return false;
            // Shuffle is accepted only before deflate, so inflating and then unshuffling undoes
            // the pipeline in the right order.
            pipeline.shuffle = i;
        } else {
            // Any other filter, or a known filter in an unexpected place, makes the dataset
            // NotHandled.
            return false;
        }
    }
    // A pipeline without deflate is refused too.
    if (pipeline.deflate < 0) return false;
    grid.shuffled = pipeline.shuffle >= 0;

    // A chunk never written holds the fill value, which only H5Dread supplies.
    hsize_t stored = 0;
    hdf5::Dataspace all(H5Dget_space(dataset));
    if (H5Dget_num_chunks(dataset, all.id(), &stored) < 0) return false;
    // Example: 10 x 7 elements in 4 x 4 chunks need 3 x 2 = 6 stored chunks.
    return stored == grid.grid_rows() * grid.grid_cols();
}

// Reverses the shuffle filter, whose input holds byte b of every element together in plane b.
// Example: 12 bytes of 4-byte elements give 3 elements, and byte b of element i comes from in[b *
// 3 + i].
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
    // The handle may be null when allocation fails, and place then reports failure.
    libdeflate_decompressor* handle = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(handle); }
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Where a chunk's rows go: rows [first_row, end_row) of the dataset into
// out, which starts at the window's first row.
struct Window {
    const ChunkGrid* grid = nullptr;
    const Pipeline* pipeline = nullptr;
    // Points at the window's first row. Rows are a full dataset row apart.
    unsigned char* out = nullptr;
    std::size_t first_row = 0, end_row = 0;
};

// Inflates chunks and places their part inside a window; one per thread.
class ChunkPlacer {
public:
    // Returns false when a chunk does not inflate to exactly a chunk's bytes, or when an
    // uninflated chunk is not exactly that size. A chunk with no rows in the window returns true
    // and writes nothing.
    bool place(const Window& window, const RawChunk& chunk)
    {
        if (!decompressor_.handle) return false;
        const ChunkGrid& grid = *window.grid;
        const Pipeline& pipeline = *window.pipeline;
        const std::size_t size = grid.chunk_bytes();
        // A set bit means HDF5 stored the chunk without that filter, so the matching step is
        // skipped here.
        const bool inflate = !(chunk.skipped_filters & (1u << pipeline.deflate));
        const bool unshuffle_it = grid.shuffled && !(chunk.skipped_filters & (1u << pipeline.shuffle));
        // Edge chunks cover fewer real rows and columns than their stored size.
        const std::size_t rows = std::min(grid.chunk_rows, grid.rows - chunk.first_row);
        const std::size_t cols = std::min(grid.chunk_cols, grid.cols - chunk.first_col);
        // Output rows are one full dataset row apart, not one chunk row.
        const std::size_t row_bytes = grid.cols * grid.element_size;
        // The chunk's rows inside the window.
        const std::size_t from = std::max(chunk.first_row, window.first_row);
        const std::size_t to = std::min(chunk.first_row + rows, window.end_row);
        if (from >= to) return true;
        unsigned char* target =
            window.out + (from - window.first_row) * row_bytes + chunk.first_col * grid.element_size;

        // Whole rows of the dataset, all inside it and the window, not
        // shuffled: inflate straight into place.
        const bool direct = !unshuffle_it && cols == grid.cols && grid.chunk_cols == grid.cols &&
                            rows == grid.chunk_rows && from == chunk.first_row && to == chunk.first_row + rows;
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
            // buffer grows and reuses scratch space owned by the placer, so one thread keeps one
            // allocation across chunks.
            unsigned char* ordered = buffer(unshuffled_, size);
            unshuffle(plain, ordered, size, grid.element_size);
            plain = ordered;
        }
        const std::size_t chunk_row_bytes = grid.chunk_cols * grid.element_size;
        // Copies only the real columns of each row. A chunk row in plain is chunk_cols wide even
        // when cols is smaller.
        for (std::size_t r = from; r < to; ++r)
            std::memcpy(target + (r - from) * row_bytes, plain + (r - chunk.first_row) * chunk_row_bytes,
                        cols * grid.element_size);
        return true;
    }

private:
    static unsigned char* buffer(std::vector<unsigned char>& b, std::size_t size)
    {
        if (b.size() < size) b.resize(size);
        return b.data();
    }

    Decompressor decompressor_;
    std::vector<unsigned char> inflated_;
    std::vector<unsigned char> unshuffled_;
};

// Fetches one chunk's stored bytes, with no filters applied, together with its filter mask.
// Returns false when the chunk is not allocated or the read fails.
bool read_raw(hid_t dataset, const ChunkGrid& grid, std::size_t grid_row, std::size_t grid_col, RawChunk& chunk)
{
    chunk.first_row = grid_row * grid.chunk_rows;
    chunk.first_col = grid_col * grid.chunk_cols;
    hsize_t offset[2];
    // HDF5 chunk offsets are in elements, and a 1-D dataset has only the column offset.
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

// Tracks one window's outstanding chunks, shared between the reading thread and the workers.
struct PendingRows::Batch {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t pending = 0;
    // Set by fail, and read once every chunk has finished.
    bool damaged = false;
    std::exception_ptr out_of_memory;
    std::atomic<bool> failed{false};  // the chunks still queued need not be inflated

    void add()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ++pending;
    }
    // Keeps only the first out-of-memory exception, for PendingRows::wait to rethrow.
    void fail(std::exception_ptr memory = nullptr)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        damaged = true;
        if (memory && !out_of_memory) out_of_memory = memory;
        failed = true;
    }
    void finish_one()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The last chunk to finish wakes every waiter.
        if (--pending == 0) done.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return pending == 0; });
    }
};

namespace {

// Each job holds a share of its batch, so the batch outlives the last worker that touches it.
struct InflateJob {
    RawChunk chunk;
    Window window;
    std::shared_ptr<PendingRows::Batch> batch;
};

}  // namespace

// The queue, its byte count and the closing flag are shared under one mutex. has_work wakes
// workers, and has_room wakes a blocked reader.
struct InflatePool::State {
    // Raw chunks waiting for a worker: enough that the reading thread can
    // run ahead of the workers across a block's end.
    static constexpr std::size_t kQueuedBytes = std::size_t(32) << 20;

    std::mutex mutex;
    std::condition_variable has_work, has_room;
    std::deque<InflateJob> queue;
    std::size_t queued_bytes = 0;
    bool closing = false;
    std::vector<std::thread> workers;

    void push(InflateJob job)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const std::size_t size = job.chunk.bytes.size();
        // A job waits while the queue is over its byte budget. An empty queue takes any job, so a
        // single chunk larger than the budget still gets through.
        has_room.wait(lock, [&] { return queue.empty() || queued_bytes + size <= kQueuedBytes; });
        queued_bytes += size;
        queue.push_back(std::move(job));
        has_work.notify_one();
    }

    bool pop(InflateJob& job)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A worker exits only once closing is set and the queue is drained, so jobs queued before
        // shutdown still finish.
        has_work.wait(lock, [&] { return !queue.empty() || closing; });
        if (queue.empty()) return false;
        job = std::move(queue.front());
        queue.pop_front();
        queued_bytes -= job.chunk.bytes.size();
        // Each pop frees room, so one blocked push is woken.
        has_room.notify_one();
        return true;
    }

    void work()
    {
        // Workers only inflate today; should one ever call HDF5, a failure must not print either.
        hdf5::silence_errors();
        ChunkPlacer placer;
        InflateJob job;
        while (pop(job)) {
            PendingRows::Batch& batch = *job.batch;
            // Once a batch has failed, its remaining chunks are skipped but still counted off.
            if (!batch.failed) {
                try {
                    // A false from place marks the batch damaged. An allocation failure is kept so
                    // that it can be rethrown on the waiting thread.
                    if (!placer.place(job.window, job.chunk)) batch.fail();
                } catch (const std::bad_alloc&) {
                    batch.fail(std::current_exception());
                } catch (...) {
                    batch.fail();
                }
            }
            // The raw bytes go now, not when the next job replaces them.
            std::shared_ptr<PendingRows::Batch> finished = std::move(job.batch);
            job = InflateJob{};
            finished->finish_one();
        }
    }
};

// threads = 0 means one worker per hardware thread, and at least one.
InflatePool::InflatePool(std::size_t threads) : state_(std::make_unique<State>())
{
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    try {
        // Workers hold a raw pointer to the state, which the pool owns and keeps until they are
        // joined.
        for (std::size_t i = 0; i < threads; ++i) state_->workers.emplace_back([state = state_.get()] { state->work(); });
    } catch (const std::system_error&) {
        // Fewer workers than asked for; with none, reads place their chunks themselves.
    }
}

InflatePool::~InflatePool()
{
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        // closing is set under the lock, so no worker misses it between its check and its wait.
        state_->closing = true;
    }
    state_->has_work.notify_all();
    for (std::thread& worker : state_->workers) worker.join();
}

PendingRows::~PendingRows()
{
    // Waits for its chunks, because workers write into the caller's buffer until they finish.
    if (batch_) batch_->wait();
}

PendingRows::PendingRows(PendingRows&& other) noexcept
    : batch_(std::move(other.batch_)), result_(other.result_)
{
}

PendingRows& PendingRows::operator=(PendingRows&& other) noexcept
{
    if (this != &other) {
        // The rows this object was waiting on finish before it takes over another batch.
        if (batch_) batch_->wait();
        batch_ = std::move(other.batch_);
        result_ = other.result_;
    }
    return *this;
}

ChunkReadResult PendingRows::wait()
{
    // Without a batch, the stored result stands: the read already ran synchronously, was refused,
    // or was waited on before.
    if (!batch_) return result_;
    batch_->wait();
    // The batch is released before any rethrow, so the object holds no batch afterwards and later
    // calls return result_.
    const std::shared_ptr<Batch> batch = std::move(batch_);
    if (batch->out_of_memory) std::rethrow_exception(batch->out_of_memory);
    result_ = batch->damaged ? ChunkReadResult::Damaged : ChunkReadResult::Read;
    return result_;
}

// Gives the functions here access to a pool's state, and to a PendingRows' batch and result.
struct ChunkPoolAccess {
    static InflatePool::State& state(InflatePool& pool) { return *pool.state_; }
    static std::shared_ptr<PendingRows::Batch>& batch(PendingRows& rows) { return rows.batch_; }
    static ChunkReadResult& result(PendingRows& rows) { return rows.result_; }
};

namespace {

// Rows [first_row, end_row) of the dataset on this thread alone.
ChunkReadResult read_window_here(hid_t dataset, const Window& window)
{
    const ChunkGrid& grid = *window.grid;
    ChunkPlacer placer;
    RawChunk chunk;
    // Starts at the chunk row that holds first_row and stops at the first chunk row starting at or
    // past end_row. Every chunk column of those rows is read, and the first damaged chunk stops
    // the read.
    for (std::size_t r = window.first_row / grid.chunk_rows; r * grid.chunk_rows < window.end_row; ++r)
        for (std::size_t c = 0; c < grid.grid_cols(); ++c)
            if (!read_raw(dataset, grid, r, c, chunk) || !placer.place(window, chunk)) return ChunkReadResult::Damaged;
    return ChunkReadResult::Read;
}

// The chunks that hold the window's rows, read in order on this thread and
// handed to the pool's workers.
PendingRows start_window(hid_t dataset, const Window& window, InflatePool& pool_handle)
{
    PendingRows pending;
    if (window.first_row >= window.end_row) return pending;
    InflatePool::State& pool = ChunkPoolAccess::state(pool_handle);
    // Without workers, the read happens here and the PendingRows just holds its result.
    if (pool.workers.empty()) {
        ChunkPoolAccess::result(pending) = read_window_here(dataset, window);
        return pending;
    }
    const ChunkGrid& grid = *window.grid;
    auto batch = std::make_shared<PendingRows::Batch>();
    ChunkPoolAccess::batch(pending) = batch;
    // HDF5 reads stay on this thread; only inflating goes to the workers.
    for (std::size_t r = window.first_row / grid.chunk_rows; r * grid.chunk_rows < window.end_row; ++r) {
        for (std::size_t c = 0; c < grid.grid_cols(); ++c) {
            // A worker's failure stops further reads, but jobs already queued still finish and are
            // counted off.
            if (batch->failed) return pending;
            InflateJob job{RawChunk{}, window, batch};
            if (!read_raw(dataset, grid, r, c, job.chunk)) {
                batch->fail();
                return pending;
            }
            // Counted before the job is queued, so the worker's finish_one always has a count to
            // take off.
            batch->add();
            // push may block until the workers free room in the queue.
            pool.push(std::move(job));
        }
    }
    return pending;
}

// Rows [first_row, end_row) of the dataset, inflated on `threads` workers.
ChunkReadResult read_window(hid_t dataset, const Window& window, std::size_t threads)
{
    if (window.first_row >= window.end_row) return ChunkReadResult::Read;
    const ChunkGrid& grid = *window.grid;
    // Chunk rows touched, times chunk columns. Example: rows 5 to 13 in chunks of 4 give (16 / 4)
    // - (5 / 4) = 4 - 1 = 3 chunk rows per chunk column.
    const std::size_t chunks =
        ((window.end_row + grid.chunk_rows - 1) / grid.chunk_rows - window.first_row / grid.chunk_rows) *
        grid.grid_cols();
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than chunks, and with one thread or fewer the read runs here without a pool.
    threads = std::min(threads, chunks);
    if (threads <= 1) return read_window_here(dataset, window);
    // The pool is used for this read only, and is joined when it goes out of scope after the wait.
    InflatePool pool(threads);
    PendingRows pending = start_window(dataset, window, pool);
    return pending.wait();
}

}  // namespace

ChunkReadResult read_deflated_chunks(hid_t dataset, hid_t memory_type, void* out, std::size_t threads)
{
    hdf5::silence_errors();  // the caller's thread may not be the one that opened the plan
    ChunkGrid grid;
    Pipeline pipeline;
    // Returns NotHandled before anything is written, so out stays untouched.
    if (!describe_grid(dataset, memory_type, grid, pipeline)) return ChunkReadResult::NotHandled;
    // The window is the whole dataset.
    return read_window(dataset, Window{&grid, &pipeline, static_cast<unsigned char*>(out), 0, grid.rows}, threads);
}

struct ChunkRowReader::Layout {
    ChunkGrid grid;
    Pipeline pipeline;
};

// Only 2-D datasets are taken. Otherwise layout_ stays null and every read gives NotHandled.
ChunkRowReader::ChunkRowReader(hid_t dataset, hid_t memory_type) : dataset_(dataset)
{
    Layout layout;
    if (describe_grid(dataset, memory_type, layout.grid, layout.pipeline) && layout.grid.rank == 2)
        layout_ = new Layout(layout);
}

ChunkRowReader::~ChunkRowReader() { delete layout_; }

// The moved-from reader keeps the dataset id but has no layout, so it reports not handled.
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
    hdf5::silence_errors();
    // Written so that first_row + row_count cannot overflow. A window past the end gives
    // NotHandled.
    if (!layout_ || first_row > layout_->grid.rows || row_count > layout_->grid.rows - first_row)
        return ChunkReadResult::NotHandled;
    return read_window(dataset_, Window{&layout_->grid, &layout_->pipeline, static_cast<unsigned char*>(out), first_row, first_row + row_count}, threads);
}

PendingRows ChunkRowReader::start(std::size_t first_row, std::size_t row_count, void* out, InflatePool& pool) const
{
    hdf5::silence_errors();
    // A refused start returns a PendingRows with no batch, holding NotHandled.
    if (!layout_ || first_row > layout_->grid.rows || row_count > layout_->grid.rows - first_row) {
        PendingRows refused;
        ChunkPoolAccess::result(refused) = ChunkReadResult::NotHandled;
        return refused;
    }
    // The caller must keep out, and this reader's layout, alive until the PendingRows is waited on
    // or destroyed, because queued jobs point into both.
    return start_window(dataset_, Window{&layout_->grid, &layout_->pipeline, static_cast<unsigned char*>(out), first_row, first_row + row_count}, pool);
}


}  // namespace vantrel
