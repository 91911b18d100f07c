/*
 * Implements RowSource over either a reader's own Rows or an array held in memory, picks a default
 * block size, and runs TimeBlockReader's reading thread. That thread starts each block on every
 * source, then finishes the block before it and queues it in ready_ with its byte count. next()
 * pops blocks in step order on the caller's thread, and give_back() keeps their arrays as spares
 * that start_block() lends to the sources for later blocks. ready_, spares_, waiting_bytes_, the
 * flags and failure_ are shared between the threads under mutex_, with changed_ signalling each
 * change.
 */
#include "hecras/time_blocks.h"

#include <optional>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <variant>

#include "hecras/chunk_reader.h"

namespace vantrel {

namespace {

// An array held in memory, copied out a block at a time.
class MemoryRows : public RowSource::Rows {
public:
    // Only a reference is kept, so the array must outlive this source.
    explicit MemoryRows(const AnyArray& memory) : memory_(memory) {}
    const std::vector<std::size_t>& shape() const override { return shape_of(memory_); }
    std::size_t rows() const override
    {
        return std::visit([](const auto& a) { return a.rows(); }, memory_);
    }
    std::size_t cols() const override
    {
        return std::visit([](const auto& a) { return a.cols(); }, memory_);
    }
    ElementType element_type() const override { return element_type_of(memory_); }
    // The copy is made here and the pool goes unused; finish() only hands back the ready array.
    RowSource::Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool&) const override
    {
        RowSource::Pending pending;
        pending.ready = std::visit(
            [&](const auto& a) -> AnyArray {
                using A = std::decay_t<decltype(a)>;
                A block;
                // A spare's vector is reused only when its element type matches; assign then
                // reuses its capacity.
                if (auto* same = std::get_if<A>(&spare)) block.data = std::move(same->data);
                // An array without dimensions is given one, so that shape[0] can carry count.
                block.shape = a.shape.empty() ? std::vector<std::size_t>{1} : a.shape;
                block.shape[0] = count;
                const std::size_t cols = a.cols();
                // Rows are contiguous: with 3 columns, first 2 and count 2, elements 6 to 12 are
                // copied.
                block.data.assign(a.data.begin() + static_cast<std::ptrdiff_t>(first * cols),
                                  a.data.begin() + static_cast<std::ptrdiff_t>((first + count) * cols));
                return block;
            },
            memory_);
        return pending;
    }
    AnyArray finish(RowSource::Pending&& pending) const override { return std::move(pending.ready); }
    bool gives_columns() const override { return true; }
    void read_column(std::size_t col, std::size_t first, std::size_t count, void* values) const override
    {
        std::visit(
            [&](const auto& a) {
                using Value = std::decay_t<decltype(a.data[0])>;
                const std::size_t cols = a.cols();
                Value* to = static_cast<Value*>(values);
                // Gathers one column by stepping cols elements per row.
                for (std::size_t r = 0; r < count; ++r) to[r] = a.data[(first + r) * cols + col];
            },
            memory_);
    }

private:
    const AnyArray& memory_;
};

}  // namespace

void RowSource::Rows::read_column(std::size_t, std::size_t, std::size_t, void*) const
{
    throw std::logic_error("This series is read by rows only");
}

RowSource::RowSource(std::shared_ptr<const Rows> rows) : rows_(std::move(rows)) {}

RowSource::RowSource(const AnyArray& memory) : rows_(std::make_shared<MemoryRows>(memory)) {}

RowSource::Pending RowSource::start(std::size_t first, std::size_t count, AnyArray spare, InflatePool& pool) const
{
    const std::size_t total = rows();
    // Clipping cannot underflow, since first <= total. With 10 rows, first 8 and count 5 give 2
    // rows, and a first past the end gives none.
    first = std::min(first, total);
    count = std::min(count, total - first);
    return rows_->start(first, count, std::move(spare), pool);
}

AnyArray RowSource::finish(Pending&& pending) const { return rows_->finish(std::move(pending)); }

void RowSource::read_column(std::size_t col, std::size_t first, std::size_t count, void* values) const
{
    // first is checked before rows() - first is taken, and count is compared with the difference,
    // so first + count is never formed and cannot overflow.
    if (col >= cols() || first > rows() || count > rows() - first)
        throw std::out_of_range("Column " + std::to_string(col) + ", rows " + std::to_string(first) + " to " +
                                std::to_string(first + count) + " lie outside a series of " + shape_text(shape()));
    rows_->read_column(col, first, count, values);
}

namespace {

std::size_t element_size(ElementType type)
{
    // Every other element type counts as 4 bytes.
    return type == ElementType::Float64 || type == ElementType::Int64 ? 8 : 4;
}

std::size_t bytes_of(const AnyArray& array)
{
    return std::visit([](const auto& a) { return a.data.size() * sizeof(a.data[0]); }, array);
}

}  // namespace

std::size_t default_block_rows(const std::vector<RowSource>& sources)
{
    constexpr std::size_t kBlockBytes = std::size_t(64) << 20;
    std::size_t row_bytes = 0;
    std::size_t chunk = 1;
    for (const RowSource& source : sources) {
        row_bytes += source.cols() * element_size(source.element_type());
        if (const std::size_t rows = source.chunk_rows()) {
            // Blocks on the chunks of every source where that stays small, else on the largest.
            const std::size_t both = std::lcm(chunk, rows);
            chunk = both <= 4 * std::max(chunk, rows) ? both : std::max(chunk, rows);
        }
    }
    // No columns at all gives blocks of one row.
    const std::size_t rows = row_bytes ? std::max<std::size_t>(1, kBlockBytes / row_bytes) : 1;
    // Rounds down to whole chunks, at least one: 1000 rows with chunks of 64 give 960.
    return std::max<std::size_t>(1, rows / chunk) * chunk;
}

TimeBlockReader::TimeBlockReader(std::vector<RowSource> sources, std::size_t steps, std::size_t block_rows,
                                 std::size_t ahead_bytes)
    : sources_(std::move(sources)), steps_(steps), block_rows_(std::max<std::size_t>(1, block_rows)),
      ahead_bytes_(ahead_bytes), spares_(sources_.size())
{
    // The thread starts in the body, once every member has been built.
    thread_ = std::thread([this] { read_all(); });
}

TimeBlockReader::~TimeBlockReader()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag is set under the lock, so the reading thread's wait cannot miss it.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

TimeBlockReader::StartedBlock TimeBlockReader::start_block(std::size_t first, InflatePool& pool)
{
    StartedBlock started;
    started.first = first;
    // The last block may be short: 100 steps in blocks of 30 end with steps 90 to 99.
    started.count = std::min(block_rows_, steps_ - first);
    started.pending.reserve(sources_.size());
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        AnyArray spare;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!spares_[i].empty()) {
                spare = std::move(spares_[i].back());
                spares_[i].pop_back();
            }
        }
        started.pending.push_back(sources_[i].start(started.first, started.count, std::move(spare), pool));
    }
    return started;
}

void TimeBlockReader::publish(StartedBlock&& started)
{
    TimeBlock block;
    block.first = started.first;
    block.count = started.count;
    block.arrays.reserve(sources_.size());
    // finish() waits for the inflating outside the lock.
    for (std::size_t i = 0; i < sources_.size(); ++i)
        block.arrays.push_back(sources_[i].finish(std::move(started.pending[i])));
    std::size_t bytes = 0;
    for (const AnyArray& array : block.arrays) bytes += bytes_of(array);
    // The bytes are added under the same lock as the push, so next() subtracts exactly what was
    // counted.
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_bytes_ += bytes;
    ready_.push_back(std::move(block));
    changed_.notify_all();
}

void TimeBlockReader::read_all()
{
    try {
        // Each block is started before the one before it is finished, so the
        // workers go from one block's chunks to the next without a pause.
        InflatePool pool;
        std::optional<StartedBlock> previous;
        for (std::size_t first = 0; first < steps_; first += block_rows_) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // An empty queue always lets reading go on, which is what keeps at least one block
                // waiting whatever ahead_bytes is.
                changed_.wait(lock, [&] { return stopping_ || ready_.empty() || waiting_bytes_ < ahead_bytes_; });
                // Stopping drops the block already started without publishing it.
                if (stopping_) return;
            }
            StartedBlock current = start_block(first, pool);
            // The pool keeps inflating the current block while the previous one is finished and
            // queued.
            if (previous) publish(std::move(*previous));
            previous = std::move(current);
        }
        if (previous) publish(std::move(*previous));
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Blocks already queued are still delivered; next() rethrows this only once they are all
        // taken.
        failure_ = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Set after success and failure alike, so a next() waiting on an empty queue wakes.
    finished_ = true;
    changed_.notify_all();
}

std::optional<TimeBlock> TimeBlockReader::next()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
    if (!ready_.empty()) {
        TimeBlock block = std::move(ready_.front());
        ready_.pop_front();
        // Freeing room wakes the reading thread if it waits on ahead_bytes.
        for (const AnyArray& array : block.arrays) waiting_bytes_ -= bytes_of(array);
        changed_.notify_all();
        return block;
    }
    if (failure_) std::rethrow_exception(failure_);
    return std::nullopt;
}

void TimeBlockReader::give_back(TimeBlock&& block)
{
    // One block being read and one waiting to be: more spares would only
    // hold memory the reading never gets to use.
    constexpr std::size_t kSpares = 2;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < block.arrays.size() && i < spares_.size(); ++i)
        if (spares_[i].size() < kSpares) spares_[i].push_back(std::move(block.arrays[i]));
}

}  // namespace vantrel
