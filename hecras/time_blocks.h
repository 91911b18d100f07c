#pragma once
// The plan's time series read in blocks of whole time steps on a reading
// thread, ahead of the run's work on the blocks before: the run holds a
// bounded number of blocks at a time, never a whole series of cells or faces.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "hecras/typed_array.h"

namespace vantrel {

class InflatePool;

// Where one series' rows come from: a dataset of the plan, an array held in
// memory (the filtered face flows), or a series the plan reader computes
// from others. Who reads the rows need not know which.
class RowSource {
public:
    // Rows being read: start() begins, finish() completes, on one thread.
    struct Pending {
        std::shared_ptr<void> state;  // the source's own
        AnyArray ready;
    };

    // What a source does; the plan reader's sources implement it.
    class Rows {
    public:
        virtual ~Rows() = default;
        virtual const std::vector<std::size_t>& shape() const = 0;
        virtual std::size_t rows() const = 0;
        virtual std::size_t cols() const = 0;
        virtual ElementType element_type() const = 0;
        virtual std::size_t chunk_rows() const { return 0; }
        // Whether read_column() works: a series kept column by column, or in
        // memory. A plan's dataset is stored by rows and does not.
        virtual bool gives_columns() const { return false; }
        virtual void read_column(std::size_t col, std::size_t first, std::size_t count, void* values) const;
        // Rows [first, first + count), already clipped to rows().
        virtual Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool& pool) const = 0;
        virtual AnyArray finish(Pending&& pending) const = 0;
    };

    explicit RowSource(std::shared_ptr<const Rows> rows);
    explicit RowSource(const AnyArray& memory);  // kept by reference

    const std::vector<std::size_t>& shape() const { return rows_->shape(); }
    std::size_t rows() const { return rows_->rows(); }
    std::size_t cols() const { return rows_->cols(); }
    ElementType element_type() const { return rows_->element_type(); }
    // Rows of one stored chunk; 0 for a series in memory or not read by chunks.
    std::size_t chunk_rows() const { return rows_->chunk_rows(); }
    // Whether one column's rows can be read on their own, without the rest
    // of each row: then a reader needing a few columns need not read all.
    bool gives_columns() const { return rows_->gives_columns(); }
    // Rows [first, first + count) of column col, as `count` values of
    // element_type(), into values; only where gives_columns(). Throws Error
    // as start() does.
    void read_column(std::size_t col, std::size_t first, std::size_t count, void* values) const;
    // Rows [first, first + count), clipped to the series' own rows, in the
    // memory of spare (an earlier block) where it fits; read in two steps:
    // start() hands the inflating of a plan's chunks to the pool, finish()
    // waits for it. A series in memory is copied at start().
    Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool& pool) const;
    AnyArray finish(Pending&& pending) const;

private:
    std::shared_ptr<const Rows> rows_;
};

// Steps [first, first + count) of every source, in the sources' order; a
// source with fewer rows gives fewer (possibly none).
struct TimeBlock {
    std::size_t first = 0;
    std::size_t count = 0;
    std::vector<AnyArray> arrays;
};

// Rows per block when a run does not choose: about 64 MiB of the sources
// per block, a whole number of the largest stored chunk.
std::size_t default_block_rows(const std::vector<RowSource>& sources);

// How far the reading runs ahead of the work: while segment mapping runs the
// work cannot start, and the blocks read meanwhile wait in memory.
inline constexpr std::size_t kReadAheadBytes = std::size_t(256) << 20;

class TimeBlockReader {
public:
    // Starts reading steps [0, steps) at once, block_rows (at least 1) at a
    // time, keeping at most ahead_bytes of blocks (at least one block) waiting
    // while the next is being read.
    TimeBlockReader(std::vector<RowSource> sources, std::size_t steps, std::size_t block_rows,
                    std::size_t ahead_bytes = kReadAheadBytes);
    // Stops the reading thread, even mid-run.
    ~TimeBlockReader();
    TimeBlockReader(const TimeBlockReader&) = delete;
    TimeBlockReader& operator=(const TimeBlockReader&) = delete;

    // The next block in step order; nullopt after the last. Rethrows what
    // the reading thread failed with (an Error naming the dataset).
    std::optional<TimeBlock> next();
    // A block the caller is done with: its memory holds later blocks.
    void give_back(TimeBlock&& block);

private:
    struct StartedBlock {
        std::size_t first = 0, count = 0;
        std::vector<RowSource::Pending> pending;
    };
    void read_all();
    StartedBlock start_block(std::size_t first, InflatePool& pool);
    void publish(StartedBlock&& started);

    std::vector<RowSource> sources_;
    std::size_t steps_, block_rows_, ahead_bytes_;
    std::size_t waiting_bytes_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TimeBlock> ready_;
    std::vector<std::vector<AnyArray>> spares_;  // per source
    std::exception_ptr failure_;
    bool finished_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vantrel
