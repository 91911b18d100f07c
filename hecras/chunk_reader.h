#pragma once
// Whole-dataset reads of deflate-compressed chunked datasets with the
// inflating spread over worker threads: HDF5 inflates chunk after chunk on
// one core, while the raw chunks can be read in a fraction of that time and
// inflated independently.
#include <hdf5.h>

#include <cstddef>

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
// from the calling thread only.
ChunkReadResult read_deflated_chunks(hid_t dataset, hid_t memory_type, void* out, std::size_t threads = 0);

}  // namespace vantrel
