#pragma once
// The face flows as the filter works on them: face block after face block
// (blocks of kFilterBlockFaces faces, the last one narrower), each block its
// steps x width values step by step. A block is one contiguous run, read and
// written whole by the filter; the run reads rows back through a RowSource,
// a piece of every block per block of steps. Held in memory or in a
// scratch file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "filter/scratch_file.h"
#include "hecras/time_blocks.h"
#include "hecras/typed_array.h"

namespace vantrel {

inline constexpr std::size_t kFilterBlockFaces = 1000;

enum class FlowStorage {
    Automatic,    // memory when small beside the machine's available memory
    Memory,
    ScratchFile,
};

// Whether `bytes` of filtered flows stay in memory when the storage is
// Automatic: at most 1/16 of the available memory and at most 256 MiB.
bool keeps_in_memory(std::uint64_t bytes);

class FaceBlockStore {
public:
    // Throws Error as ScratchFile does; std::bad_alloc in memory.
    FaceBlockStore(ElementType type, std::size_t steps, std::size_t faces, FlowStorage storage);

    ElementType element_type() const { return type_; }
    std::size_t steps() const { return steps_; }
    std::size_t faces() const { return faces_; }
    std::size_t block_count() const { return (faces_ + kFilterBlockFaces - 1) / kFilterBlockFaces; }
    std::size_t block_width(std::size_t block) const;
    bool in_file() const { return file_.has_value(); }

    // Rows [first, first + count) of one block: count x width values.
    void write_block_rows(std::size_t block, std::size_t first, std::size_t count, const void* values) const;
    void read_block_rows(std::size_t block, std::size_t first, std::size_t count, void* values) const;

private:
    std::uint64_t offset(std::size_t block, std::size_t first) const;

    ElementType type_;
    std::size_t element_size_;
    std::size_t steps_, faces_;
    // Left uninitialised: every byte is written before it is read, and
    // clearing it first would touch every page twice.
    std::unique_ptr<unsigned char[]> memory_;
    std::optional<ScratchFile> file_;
};

// The store's series as steps x faces rows, for a run to read in blocks of
// steps. Shares the store.
RowSource store_rows(std::shared_ptr<const FaceBlockStore> store);

// Every row of a source at once: for tests and benchmarks.
AnyArray read_all_rows(const RowSource& source);

}  // namespace vantrel
