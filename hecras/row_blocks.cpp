#include "hecras/row_blocks.h"

#include "hecras/dataset_reader.h"
#include "support/error.h"

namespace vantrel {

namespace {

// The memory type a whole read uses for each stored type.
hid_t memory_type_of(ElementType element)
{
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
    element_ = memory_type_ == H5T_NATIVE_FLOAT    ? ElementType::Float32
               : memory_type_ == H5T_NATIVE_DOUBLE ? ElementType::Float64
               : memory_type_ == H5T_NATIVE_INT32  ? ElementType::Int32
                                                   : ElementType::Int64;
    shape_ = info.shape;
    rows_ = shape_.empty() ? 1 : shape_[0];
    cols_ = 1;
    for (std::size_t i = 1; i < shape_.size(); ++i) cols_ *= shape_[i];
    if (shape_.size() == 2) chunks_ = ChunkRowReader(dataset_.id(), memory_type_);
}

template <class T>
AnyArray RowBlockReader::read_as(std::size_t first, std::size_t count) const
{
    TypedArray<T> block;
    block.shape = shape_;
    if (block.shape.empty()) block.shape = {1};
    block.shape[0] = count;
    block.data.resize(count * cols_);
    if (block.data.empty()) return block;
    const auto unreadable = [&] { return Error(file_->describe() + "has a dataset " + path_ + " that cannot be read"); };
    if (first > rows_ || count > rows_ - first) throw unreadable();
    // A chunk that does not inflate is left to H5Dread, which reads the rows
    // again and reports what it finds.
    if (chunks_.read(first, count, block.data.data()) == ChunkReadResult::Read) return block;

    if (shape_.empty()) {
        if (H5Dread(dataset_.id(), memory_type_, H5S_ALL, H5S_ALL, H5P_DEFAULT, block.data.data()) < 0)
            throw unreadable();
        return block;
    }
    hdf5::Dataspace file_space(H5Dget_space(dataset_.id()));
    std::vector<hsize_t> start(shape_.size(), 0), extent(shape_.begin(), shape_.end());
    start[0] = first;
    extent[0] = count;
    const hsize_t elements = block.data.size();
    hdf5::Dataspace memory_space(H5Screate_simple(1, &elements, nullptr));
    if (!file_space || !memory_space ||
        H5Sselect_hyperslab(file_space.id(), H5S_SELECT_SET, start.data(), nullptr, extent.data(), nullptr) < 0 ||
        H5Dread(dataset_.id(), memory_type_, memory_space.id(), file_space.id(), H5P_DEFAULT, block.data.data()) < 0)
        throw unreadable();
    return block;
}

AnyArray RowBlockReader::read(std::size_t first, std::size_t count) const
{
    AnyArray block;
    switch (element_) {
    case ElementType::Float32: block = read_as<float>(first, count); break;
    case ElementType::Float64: block = read_as<double>(first, count); break;
    case ElementType::Int32: block = read_as<std::int32_t>(first, count); break;
    default: block = read_as<std::int64_t>(first, count); break;
    }
    if (check_) check_(block, first);
    return block;
}

}  // namespace vantrel
