#pragma once
// The machine's available physical memory, for stages that size their work
// to it.
#include <cstdint>
#include <optional>

namespace vantrel {

// Bytes of physical memory that new allocations can take without swapping;
// nullopt when the platform does not tell.
std::optional<std::uint64_t> available_physical_memory();

}  // namespace vantrel
