#pragma once
// The face flows as the filter works on them: face block after face block
// (blocks of kFilterBlockFaces faces, the last one narrower), each block one
// contiguous run of its steps x width values, read whole by the filter.
// As the plan's rows come in, a slab of steps at a time, each block holds
// its slabs one after another, each slab tile by tile (kFilterTileFaces
// faces side by side, the last tile narrower), each tile step by step: the
// filter then reads a tile's values in runs. Once filtered, a block holds
// its faces one after another, each face's whole series in one run, so
// that a run needing a few faces reads only theirs. Held in memory or in a
// scratch file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "support/scratch_file.h"
#include "hecras/time_blocks.h"
#include "hecras/typed_array.h"

namespace vantrel {

inline constexpr std::size_t kFilterBlockFaces = 1000;
// Faces filtered side by side: their series, as doubles, stay in a core's
// own cache through both passes of the filter.
inline constexpr std::size_t kFilterTileFaces = 32;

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
    // Rows come in slabs of slab_rows steps (at least 1). Throws Error as
    // ScratchFile does; std::bad_alloc in memory.
    FaceBlockStore(ElementType type, std::size_t steps, std::size_t faces, std::size_t slab_rows,
                   FlowStorage storage);

    ElementType element_type() const { return type_; }
    std::size_t steps() const { return steps_; }
    std::size_t faces() const { return faces_; }
    std::size_t slab_rows() const { return slab_rows_; }
    std::size_t block_count() const { return (faces_ + kFilterBlockFaces - 1) / kFilterBlockFaces; }
    std::size_t block_width(std::size_t block) const;
    bool in_file() const { return file_.has_value(); }

    // One slab of one block: steps [first, first + count), first a multiple
    // of slab_rows() and count the slab's rows; row r's width values start
    // at rows + r * row_stride values (a slice of whole rows). From one
    // thread at a time.
    void write_block_rows(std::size_t block, std::size_t first, std::size_t count, const void* rows,
                          std::size_t row_stride);
    // A whole block as it lies, steps x width values.
    void read_block(std::size_t block, void* values) const;
    // A whole block face by face: width series of steps values each, the
    // block's tiles filtered.
    void write_block_series(std::size_t block, const void* values) const;
    // Steps [first, first + count) of one face, once its block was written
    // face by face.
    void read_series(std::size_t face, std::size_t first, std::size_t count, void* values) const;

private:
    std::uint64_t block_offset(std::size_t block) const;

    ElementType type_;
    std::size_t element_size_;
    std::size_t steps_, faces_, slab_rows_;
    std::vector<unsigned char> slab_;  // one block's slab, laid out as stored
    // Left uninitialised: every byte is written before it is read, and
    // clearing it first would touch every page twice.
    std::unique_ptr<unsigned char[]> memory_;
    std::optional<ScratchFile> file_;
};

// The store's filtered series (every block written face by face) as steps x
// faces rows; it gives columns, which is how a run reads the faces it needs.
// Shares the store.
RowSource store_rows(std::shared_ptr<const FaceBlockStore> store);

// Every row of a source at once: for tests and benchmarks.
AnyArray read_all_rows(const RowSource& source);

}  // namespace vantrel
