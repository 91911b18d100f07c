#include "filter/face_block_store.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <variant>

#include "support/error.h"
#include "support/memory.h"

namespace vantrel {

namespace {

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
    const std::uint64_t available = available_physical_memory().value_or(std::uint64_t(1) << 30);
    return bytes <= std::min(kMost, available / 16);
}

FaceBlockStore::FaceBlockStore(ElementType type, std::size_t steps, std::size_t faces, FlowStorage storage)
    : type_(type), element_size_(size_of(type)), steps_(steps), faces_(faces)
{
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
    return std::min(kFilterBlockFaces, faces_ - block * kFilterBlockFaces);
}

std::uint64_t FaceBlockStore::offset(std::size_t block, std::size_t first) const
{
    const std::uint64_t before = std::uint64_t(block) * kFilterBlockFaces * steps_;
    return (before + std::uint64_t(first) * block_width(block)) * element_size_;
}

void FaceBlockStore::write_block_rows(std::size_t block, std::size_t first, std::size_t count, const void* values) const
{
    const std::size_t bytes = count * block_width(block) * element_size_;
    if (file_)
        file_->write(offset(block, first), values, bytes);
    else
        std::memcpy(memory_.get() + offset(block, first), values, bytes);
}

void FaceBlockStore::read_block_rows(std::size_t block, std::size_t first, std::size_t count, void* values) const
{
    const std::size_t bytes = count * block_width(block) * element_size_;
    if (file_)
        file_->read(offset(block, first), values, bytes);
    else
        std::memcpy(values, memory_.get() + offset(block, first), bytes);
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

private:
    template <typename T>
    TypedArray<T> read(std::size_t first, std::size_t count, AnyArray spare) const
    {
        TypedArray<T> out;
        if (auto* same = std::get_if<TypedArray<T>>(&spare)) out.data = std::move(same->data);
        const std::size_t faces = shape_[1];
        out.shape = {count, faces};
        out.data.resize(count * faces);
        std::vector<T> piece(count * std::min(kFilterBlockFaces, faces));
        for (std::size_t block = 0; block < store_->block_count(); ++block) {
            const std::size_t width = store_->block_width(block);
            store_->read_block_rows(block, first, count, piece.data());
            for (std::size_t r = 0; r < count; ++r)
                std::copy_n(piece.data() + r * width, width, out.data.data() + r * faces + block * kFilterBlockFaces);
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
    TimeBlockReader reader({source}, rows, std::max<std::size_t>(rows, 1));
    std::optional<TimeBlock> block = reader.next();
    if (!block) return source.element_type() == ElementType::Float64 ? AnyArray(TypedArray<double>{})
                                                                    : AnyArray(TypedArray<float>{});
    return std::move(block->arrays[0]);
}

}  // namespace vantrel
