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
#include "support/error.h"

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
    // the file and the dataset when the rows cannot be read. An earlier
    // block given back as `spare` lends its memory: a run reading block
    // after block then neither allocates nor clears memory for each one.
    AnyArray read(std::size_t first, std::size_t count, AnyArray spare = {}) const;

    // Called with every block read and its first row; throws to refuse it.
    using BlockCheck = std::function<void(const AnyArray& block, std::size_t first_row)>;
    void set_block_check(BlockCheck check) { check_ = std::move(check); }

    // Rows being read on a pool; finish() makes them a block. The rows
    // wait for the pool's workers when dropped unfinished.
    struct Pending {
        std::size_t first = 0, count = 0;
        AnyArray block;
        PendingRows rows;  // after the block, so that it goes first
    };
    // Reads the rows' raw chunks here and leaves the inflating to the pool,
    // so the caller can start the next rows meanwhile. The reader must
    // outlive the pending rows. Throws Error as read() does.
    Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool& pool) const;
    // The rows of pending, as read() gives them; on the thread that started them.
    AnyArray finish(Pending&& pending) const;

private:
    Error unreadable() const;
    // An array of count rows, in spare's memory where it fits.
    AnyArray sized(std::size_t first, std::size_t count, AnyArray spare) const;
    // Rows through H5Dread: any layout, and the library's own report of damage.
    void read_plainly(std::size_t first, std::size_t count, void* data) const;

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
