#pragma once
// Whole-dataset reads of deflate-compressed chunked datasets with the
// inflating spread over worker threads: HDF5 inflates chunk after chunk on
// one core, while the raw chunks can be read in a fraction of that time and
// inflated independently.
#include <hdf5.h>

#include <cstddef>
#include <memory>

namespace vantrel {

enum class ChunkReadResult {
    Read,        // every element of the output was written
    NotHandled,  // layout, filters or element type this reader leaves to H5Dread
    Damaged,     // a chunk did not inflate to its full size; the output is partly written
};

// Reads the whole dataset into out (row-major, elements of memory_type) when
// it is chunked, every chunk is stored, its filters are deflate and
// optionally shuffle, its rank is 1 or 2 and its file type equals
// memory_type byte for byte. threads = 0 takes one per core. Calls HDF5
// from the calling thread only. Memory running out in any of its threads
// throws std::bad_alloc here.
ChunkReadResult read_deflated_chunks(hid_t dataset, hid_t memory_type, void* out, std::size_t threads = 0);

class InflatePool;
class PendingRows;

// The same for rows [first_row, first_row + row_count) of a 2-D dataset,
// into out (row_count x columns). The dataset's layout is learnt once, so a
// run that reads a dataset block after block asks HDF5 about it only once.
class ChunkRowReader {
public:
    ChunkRowReader() = default;  // handles nothing
    ChunkRowReader(hid_t dataset, hid_t memory_type);
    ~ChunkRowReader();
    ChunkRowReader(ChunkRowReader&&) noexcept;
    ChunkRowReader& operator=(ChunkRowReader&&) noexcept;

    // False when read() would only answer NotHandled; a 1-D dataset is not handled here.
    bool handled() const;
    // Rows per stored chunk; 0 when not handled.
    std::size_t chunk_rows() const;
    ChunkReadResult read(std::size_t first_row, std::size_t row_count, void* out, std::size_t threads = 0) const;

    // Reads the rows' raw chunks here and hands them to the pool, returning
    // once the last is handed over: the caller can start the next rows while
    // the pool still inflates these. The reader and out must outlive the
    // pending rows.
    PendingRows start(std::size_t first_row, std::size_t row_count, void* out, InflatePool& pool) const;

private:
    struct Layout;
    hid_t dataset_ = -1;
    Layout* layout_ = nullptr;  // null when not handled
};

// Worker threads inflating the chunks of any number of reads in the order
// they were started, so that the workers never wait for one read to end
// before the next begins. Raw chunks waiting for a worker are bounded.
class InflatePool {
public:
    // threads = 0 takes one per core.
    explicit InflatePool(std::size_t threads = 0);
    // Finishes what was started, then stops the workers.
    ~InflatePool();
    InflatePool(const InflatePool&) = delete;
    InflatePool& operator=(const InflatePool&) = delete;

    struct State;

private:
    friend struct ChunkPoolAccess;
    std::unique_ptr<State> state_;
};

// Rows started on a pool.
class PendingRows {
public:
    PendingRows() = default;  // nothing pending: Read
    ~PendingRows();           // waits for what is still pending
    PendingRows(PendingRows&&) noexcept;
    PendingRows& operator=(PendingRows&&) noexcept;

    // Waits until every chunk of the rows is placed. Throws std::bad_alloc
    // when memory ran out in a worker.
    ChunkReadResult wait();

    struct Batch;

private:
    friend struct ChunkPoolAccess;
    std::shared_ptr<Batch> batch_;
    ChunkReadResult result_ = ChunkReadResult::Read;
};

}  // namespace vantrel
