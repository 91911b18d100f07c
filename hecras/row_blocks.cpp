/*
 * Reads ranges of rows of a numeric HDF5 dataset into typed arrays. A read can happen at once with
 * read, or in two halves with start and finish, so that chunks inflate on an InflatePool in
 * between. The constructor fixes the memory type, block element type, row count and values per
 * row. sized allocates a block or reuses a spare one; the chunk reader fills it, and a plain
 * hyperslab H5Dread takes over whenever the chunk reader does not report Read. An optional check_
 * sees each block together with its first row.
 */
#include "hecras/row_blocks.h"

#include "hecras/dataset_reader.h"
#include "support/error.h"

namespace vantrel {

namespace {

// The memory type a whole read uses for each stored type.
hid_t memory_type_of(ElementType element)
{
    // Small integer types widen to 32 bits and UInt32 to Int64, so every unsigned value fits. Any
    // other stored type gives -1, which the constructor rejects.
    switch (element) {
    case ElementType::Float32: return H5T_NATIVE_FLOAT;
    case ElementType::Float64: return H5T_NATIVE_DOUBLE;
    case ElementType::Int8:
    case ElementType::UInt8:
    case ElementType::Int16:
    case ElementType::UInt16:
    case ElementType::Int32: return H5T_NATIVE_INT32;
    case ElementType::UInt32:
    case ElementType::Int64: return H5T_NATIVE_INT64;
    default: return -1;
    }
}

}  // namespace

RowBlockReader::RowBlockReader(const PlanFile& file, std::string_view path_view)
    : file_(&file), path_(without_trailing_slash(path_view)), dataset_(file.open_dataset(path_))
{
    const DatasetInfo info = dataset_info(file, path_);
    memory_type_ = memory_type_of(info.type);
    if (memory_type_ < 0)
        throw Error(file.describe() + "has a dataset " + path_ + " of " + std::string(element_type_name(info.type)) +
                    " elements where numbers are expected");
    // The block's element type follows the memory type, not the stored one: a UInt16 dataset gives
    // Int32 blocks.
    element_ = memory_type_ == H5T_NATIVE_FLOAT    ? ElementType::Float32
               : memory_type_ == H5T_NATIVE_DOUBLE ? ElementType::Float64
               : memory_type_ == H5T_NATIVE_INT32  ? ElementType::Int32
                                                   : ElementType::Int64;
    shape_ = info.shape;
    // A scalar dataset counts as one row of one value. A 100 x 3 x 2 dataset gives rows_ 100 and
    // cols_ 6.
    rows_ = shape_.empty() ? 1 : shape_[0];
    cols_ = 1;
    for (std::size_t i = 1; i < shape_.size(); ++i) cols_ *= shape_[i];
    // Only 2-D datasets set up the chunk reader; any other shape leaves chunks_ as default-built.
    if (shape_.size() == 2) chunks_ = ChunkRowReader(dataset_.id(), memory_type_);
}

namespace {

template <class T>
AnyArray sized_block(const std::vector<std::size_t>& shape, std::size_t cols, std::size_t count, AnyArray spare)
{
    TypedArray<T> block;
    // Every element is overwritten by the read, so a spare of the same type
    // needs no clearing; only growing it writes zeros.
    if (auto* same = std::get_if<TypedArray<T>>(&spare)) block.data = std::move(same->data);
    block.shape = shape;
    // A scalar shape becomes {1}, then its first extent becomes count: 10 rows of a 100 x 6
    // dataset give shape 10 x 6 and 60 values.
    if (block.shape.empty()) block.shape = {1};
    block.shape[0] = count;
    block.data.resize(count * cols);
    return block;
}

void* data_of(AnyArray& block)
{
    // nullptr marks an empty block, for which read and finish read nothing and start begins no
    // chunk work.
    return std::visit([](auto& a) -> void* { return a.data.empty() ? nullptr : a.data.data(); }, block);
}

}  // namespace

Error RowBlockReader::unreadable() const
{
    return Error(file_->describe() + "has a dataset " + path_ + " that cannot be read");
}

AnyArray RowBlockReader::sized(std::size_t first, std::size_t count, AnyArray spare) const
{
    // The range is checked only when there is something to read. Testing count > rows_ - first
    // keeps first + count from overflowing.
    if (count * cols_ > 0 && (first > rows_ || count > rows_ - first)) throw unreadable();
    switch (element_) {
    case ElementType::Float32: return sized_block<float>(shape_, cols_, count, std::move(spare));
    case ElementType::Float64: return sized_block<double>(shape_, cols_, count, std::move(spare));
    case ElementType::Int32: return sized_block<std::int32_t>(shape_, cols_, count, std::move(spare));
    default: return sized_block<std::int64_t>(shape_, cols_, count, std::move(spare));
    }
}

void RowBlockReader::read_plainly(std::size_t first, std::size_t count, void* data) const
{
    // A scalar dataset is read whole, with no selection.
    if (shape_.empty()) {
        if (H5Dread(dataset_.id(), memory_type_, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) < 0) throw unreadable();
        return;
    }
    hdf5::Dataspace file_space(H5Dget_space(dataset_.id()));
    // The selection covers count rows from row first and every other dimension whole; memory is a
    // single flat run of count * cols_ elements.
    std::vector<hsize_t> start(shape_.size(), 0), extent(shape_.begin(), shape_.end());
    start[0] = first;
    extent[0] = count;
    const hsize_t elements = count * cols_;
    hdf5::Dataspace memory_space(H5Screate_simple(1, &elements, nullptr));
    if (!file_space || !memory_space ||
        H5Sselect_hyperslab(file_space.id(), H5S_SELECT_SET, start.data(), nullptr, extent.data(), nullptr) < 0 ||
        H5Dread(dataset_.id(), memory_type_, memory_space.id(), file_space.id(), H5P_DEFAULT, data) < 0)
        throw unreadable();
}

AnyArray RowBlockReader::read(std::size_t first, std::size_t count, AnyArray spare) const
{
    // Errors are silenced again on each calling thread, because the silencing done when the plan
    // was opened does not cover other threads.
    hdf5::silence_errors();  // blocks are read on threads other than the one that opened the plan
    AnyArray block = sized(first, count, std::move(spare));
    if (void* data = data_of(block)) {
        // A chunk that does not inflate is left to H5Dread, which reads the
        // rows again and reports what it finds.
        if (chunks_.read(first, count, data) != ChunkReadResult::Read) read_plainly(first, count, data);
    }
    if (check_) check_(block, first);
    return block;
}

RowBlockReader::Pending RowBlockReader::start(std::size_t first, std::size_t count, AnyArray spare,
                                              InflatePool& pool) const
{
    hdf5::silence_errors();
    Pending pending;
    pending.first = first;
    pending.count = count;
    pending.block = sized(first, count, std::move(spare));
    if (void* data = data_of(pending.block)) pending.rows = chunks_.start(first, count, data, pool);
    return pending;
}

AnyArray RowBlockReader::finish(Pending&& pending) const
{
    hdf5::silence_errors();
    // The wait comes before the block is moved out or read plainly, so chunk work has ended before
    // anything else touches its data.
    const ChunkReadResult result = pending.rows.wait();
    AnyArray block = std::move(pending.block);
    if (void* data = data_of(block); data && result != ChunkReadResult::Read)
        read_plainly(pending.first, pending.count, data);
    // The check sees the block only after both the chunk path and the plain read have finished
    // with it.
    if (check_) check_(block, pending.first);
    return block;
}

}  // namespace vantrel
