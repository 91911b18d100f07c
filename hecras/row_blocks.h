#pragma once
// A time series of the plan (output times x cells or faces) read in blocks
// of whole rows, so that a run holds a few rows at a time instead of the
// whole array. Deflated chunks are inflated on worker threads; other layouts
// and filters are read with an HDF5 hyperslab. Each block is bit-identical
// to the same rows of a whole read.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "hecras/chunk_reader.h"
#include "hecras/hdf5_handles.h"
#include "hecras/plan_file.h"
#include "hecras/typed_array.h"

namespace vantrel {

class RowBlockReader {
public:
    // Throws Error naming the file and path when there is no such dataset or
    // it holds no numbers.
    RowBlockReader(const PlanFile& file, std::string_view path);

    const std::string& path() const { return path_; }
    // The element type a read yields (as read_array gives it).
    ElementType element_type() const { return element_; }
    const std::vector<std::size_t>& shape() const { return shape_; }
    // Rows and columns as TypedArray counts them.
    std::size_t rows() const { return rows_; }
    std::size_t cols() const { return cols_; }
    // Rows of one stored chunk when the chunks are read here; 0 otherwise.
    std::size_t chunk_rows() const { return chunks_.chunk_rows(); }

    // Rows [first, first + count) as an array of count x cols (the shape's
    // later dimensions kept). Calls HDF5 from the calling thread only; one
    // reader must not be used from two threads at once. Throws Error naming
    // the file and the dataset when the rows cannot be read.
    AnyArray read(std::size_t first, std::size_t count) const;

    // Called with every block read and its first row; throws to refuse it.
    using BlockCheck = std::function<void(const AnyArray& block, std::size_t first_row)>;
    void set_block_check(BlockCheck check) { check_ = std::move(check); }

private:
    template <class T>
    AnyArray read_as(std::size_t first, std::size_t count) const;

    const PlanFile* file_;
    std::string path_;
    hdf5::Dataset dataset_;
    ElementType element_ = ElementType::Other;
    hid_t memory_type_ = -1;
    std::vector<std::size_t> shape_;
    std::size_t rows_ = 0, cols_ = 0;
    ChunkRowReader chunks_;
    BlockCheck check_;
};

}  // namespace vantrel
