/*
 * Holds a plan's face flows in blocks of faces, in memory or in a scratch file, depending on their
 * size. Rows arrive slab by slab through write_block_rows, which lays each slab out tile by tile.
 * The filter then reads a block whole with read_block and writes it back face by face with
 * write_block_series. After that, read_series can fetch any run of one face's steps. StoreRows
 * presents a finished store as a column-giving RowSource, and read_all_rows gathers every row of
 * any source in a single time block.
 */
#include "filter/face_block_store.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <variant>

#include "support/error.h"
#include "support/memory.h"

namespace vantrel {

namespace {

// Throws for integer types, so the constructor fails before it allocates anything.
std::size_t size_of(ElementType type)
{
    switch (type) {
    case ElementType::Float32: return sizeof(float);
    case ElementType::Float64: return sizeof(double);
    default: throw Error("The face flows hold whole numbers where reals are expected");
    }
}

}  // namespace

bool keeps_in_memory(std::uint64_t bytes)
{
    // Beyond this a file in the page cache reads about as fast, and the run
    // needs the memory for its own blocks.
    constexpr std::uint64_t kMost = std::uint64_t(256) << 20;
    // When the available memory is unknown, 1 GiB is assumed, which gives a limit of 64 MiB. With
    // 8 GiB available the limit is min(256 MiB, 512 MiB) = 256 MiB.
    const std::uint64_t available = available_physical_memory().value_or(std::uint64_t(1) << 30);
    return bytes <= std::min(kMost, available / 16);
}

FaceBlockStore::FaceBlockStore(ElementType type, std::size_t steps, std::size_t faces, std::size_t slab_rows,
                               FlowStorage storage)
    : type_(type), element_size_(size_of(type)), steps_(steps), faces_(faces),
      slab_rows_(std::max<std::size_t>(1, slab_rows))
{
    // Computed in 64 bits, so steps x faces x element size does not wrap in size_t before the
    // storage is chosen.
    const std::uint64_t bytes = std::uint64_t(steps) * faces * element_size_;
    if (storage == FlowStorage::Automatic)
        storage = keeps_in_memory(bytes) ? FlowStorage::Memory : FlowStorage::ScratchFile;
    if (storage == FlowStorage::Memory)
        memory_.reset(new unsigned char[static_cast<std::size_t>(bytes)]);
    else
        file_.emplace(bytes, "filtered face flows");
}

std::size_t FaceBlockStore::block_width(std::size_t block) const
{
    // Every block before the last is full. With 2500 faces, block 2 has min(1000, 2500 - 2000) =
    // 500 faces. block must be below block_count().
    return std::min(kFilterBlockFaces, faces_ - block * kFilterBlockFaces);
}

std::uint64_t FaceBlockStore::block_offset(std::size_t block) const
{
    // Every earlier block holds 1000 faces, so for 100 steps of float, block 2 starts at 2 x 1000
    // x 100 x 4 = 800000 bytes.
    return std::uint64_t(block) * kFilterBlockFaces * steps_ * element_size_;
}

void FaceBlockStore::write_block_rows(std::size_t block, std::size_t first, std::size_t count, const void* rows,
                                      std::size_t row_stride)
{
    const std::size_t width = block_width(block);
    const std::size_t row_bytes = row_stride * element_size_;
    const std::size_t bytes = count * width * element_size_;
    // The earlier slabs of this block each hold whole rows of width values, so this slab starts
    // first x width values into the block.
    const std::uint64_t at = block_offset(block) + std::uint64_t(first) * width * element_size_;
    // In memory the slab is laid out in place; for the file, in slab_ first.
    if (!memory_) slab_.resize(bytes);
    unsigned char* const slab = memory_ ? memory_.get() + at : slab_.data();
    const unsigned char* from = static_cast<const unsigned char*>(rows);
    // Each tile takes count x lanes values, so the tile at face j0 starts j0 x count values into
    // the slab. With width 500 and count 10, the tile at j0 = 32 starts at value 320, and the last
    // tile at j0 = 480 has 20 lanes.
    for (std::size_t j0 = 0; j0 < width; j0 += kFilterTileFaces) {
        const std::size_t lanes_bytes = std::min(kFilterTileFaces, width - j0) * element_size_;
        unsigned char* tile = slab + j0 * count * element_size_;
        for (std::size_t r = 0; r < count; ++r)
            std::memcpy(tile + r * lanes_bytes, from + r * row_bytes + j0 * element_size_, lanes_bytes);
    }
    // The file receives the whole slab in one write. slab_ is a single buffer, which is why calls
    // must come from one thread at a time.
    if (file_) file_->write(at, slab, bytes);
}

void FaceBlockStore::read_block(std::size_t block, void* values) const
{
    const std::size_t bytes = steps_ * block_width(block) * element_size_;
    if (file_)
        file_->read(block_offset(block), values, bytes);
    else
        std::memcpy(values, memory_.get() + block_offset(block), bytes);
}

void FaceBlockStore::write_block_series(std::size_t block, const void* values) const
{
    const std::size_t bytes = steps_ * block_width(block) * element_size_;
    if (file_)
        file_->write(block_offset(block), values, bytes);
    else
        std::memcpy(memory_.get() + block_offset(block), values, bytes);
}

void FaceBlockStore::read_series(std::size_t face, std::size_t first, std::size_t count, void* values) const
{
    const std::size_t block = face / kFilterBlockFaces;
    const std::size_t in_block = face % kFilterBlockFaces;
    // Once the block has been written face by face, face in_block's series begins in_block x steps
    // values into the block, and step first lies first values further on.
    const std::uint64_t at = block_offset(block) + (std::uint64_t(in_block) * steps_ + first) * element_size_;
    const std::size_t bytes = count * element_size_;
    if (file_)
        file_->read(at, values, bytes);
    else
        std::memcpy(values, memory_.get() + at, bytes);
}

namespace {

class StoreRows : public RowSource::Rows {
public:
    explicit StoreRows(std::shared_ptr<const FaceBlockStore> store)
        : store_(std::move(store)), shape_{store_->steps(), store_->faces()}
    {
    }
    const std::vector<std::size_t>& shape() const override { return shape_; }
    std::size_t rows() const override { return shape_[0]; }
    std::size_t cols() const override { return shape_[1]; }
    ElementType element_type() const override { return store_->element_type(); }

    // The read is done synchronously here, so the pool goes unused and finish only hands back the
    // ready array.
    RowSource::Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool&) const override
    {
        RowSource::Pending pending;
        if (store_->element_type() == ElementType::Float32)
            pending.ready = read<float>(first, count, std::move(spare));
        else
            pending.ready = read<double>(first, count, std::move(spare));
        return pending;
    }
    AnyArray finish(RowSource::Pending&& pending) const override { return std::move(pending.ready); }
    bool gives_columns() const override { return true; }
    void read_column(std::size_t col, std::size_t first, std::size_t count, void* values) const override
    {
        store_->read_series(col, first, count, values);
    }

private:
    // One read per face: rows are for small stores and tests; a run reads
    // the columns it needs.
    template <typename T>
    TypedArray<T> read(std::size_t first, std::size_t count, AnyArray spare) const
    {
        TypedArray<T> out;
        // The spare array's storage is reused only when it already holds this element type;
        // otherwise a new vector is sized.
        if (auto* same = std::get_if<TypedArray<T>>(&spare)) out.data = std::move(same->data);
        const std::size_t faces = shape_[1];
        out.shape = {count, faces};
        out.data.resize(count * faces);
        std::vector<T> series(count);
        for (std::size_t face = 0; face < faces; ++face) {
            store_->read_series(face, first, count, series.data());
            // Scatters one face's column into the row-major count x faces array.
            for (std::size_t r = 0; r < count; ++r) out.data[r * faces + face] = series[r];
        }
        return out;
    }

    std::shared_ptr<const FaceBlockStore> store_;
    std::vector<std::size_t> shape_;
};

}  // namespace

RowSource store_rows(std::shared_ptr<const FaceBlockStore> store)
{
    return RowSource(std::make_shared<StoreRows>(std::move(store)));
}

AnyArray read_all_rows(const RowSource& source)
{
    const std::size_t rows = source.rows();
    // A single time block spans every row. The max keeps the block size at 1 or more when the
    // source has no rows.
    TimeBlockReader reader({source}, rows, std::max<std::size_t>(rows, 1));
    std::optional<TimeBlock> block = reader.next();
    // No block comes when there are no rows. The result is then an empty array of double for
    // Float64 sources and of float for any other type.
    if (!block) return source.element_type() == ElementType::Float64 ? AnyArray(TypedArray<double>{})
                                                                    : AnyArray(TypedArray<float>{});
    return std::move(block->arrays[0]);
}

}  // namespace vantrel
