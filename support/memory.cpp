/*
 * Reports bytes of available physical memory. On Windows it comes from GlobalMemoryStatusEx.
 * Elsewhere it comes from the MemAvailable line of /proc/meminfo on Linux, and otherwise from
 * sysconf's available page count times the page size. Each path gives nullopt when its source
 * fails.
 */
#include "support/memory.h"

#if defined(_WIN32)
#define NOMINMAX
#include <windows.h>
#elif defined(__linux__)
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace vantrel {

#if defined(_WIN32)

std::optional<std::uint64_t> available_physical_memory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return static_cast<std::uint64_t>(status.ullAvailPhys);
}

#else

namespace {

// Free pages alone undercount: the kernel gives back page cache on demand.
// "MemAvailable" counts it; older kernels lack the line.
std::optional<std::uint64_t> meminfo_available()
{
#if defined(__linux__)
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        // rfind at position 0 tests only for the prefix. 13 is the length of "MemAvailable:", so
        // the rest of the line is the number in KiB; for example, "MemAvailable: 2048 kB" gives
        // 2097152 bytes.
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        std::istringstream fields(line.substr(13));
        std::uint64_t kib = 0;
        if (fields >> kib) return kib * 1024u;
        return std::nullopt;
    }
#endif
    return std::nullopt;
}

std::optional<std::uint64_t> free_pages()
{
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    // Non-positive sysconf results, including -1 on failure, fall through to nullopt.
    if (pages > 0 && size > 0) return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
#endif
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> available_physical_memory()
{
    if (auto bytes = meminfo_available()) return bytes;
    return free_pages();
}

#endif

}  // namespace vantrel
