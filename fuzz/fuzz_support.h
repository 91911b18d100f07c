#pragma once
// Shared by the fuzz targets: a scratch folder for readers that take a path,
// a console that swallows what the readers print, and a check that aborts so
// libFuzzer keeps the input.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/console.h"

namespace vantrel::fuzz {

// A folder of this process that lives as long as the process; in memory
// where /dev/shm is there, as file reads are most of a run's time. Held
// apart from static destruction, which runs before the removal at exit.
inline const std::string& scratch_folder()
{
    static const std::string& folder = *[] {
        auto* pattern = new std::string("/dev/shm/vantrel-fuzz-XXXXXX");
        if (!mkdtemp(pattern->data())) {
            *pattern = "/tmp/vantrel-fuzz-XXXXXX";
            if (!mkdtemp(pattern->data())) std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch_folder(), ec);
        });
        return pattern;
    }();
    return folder;
}

inline void write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
}

class QuietConsole : public ConsoleSink {
public:
    void write(std::string_view) override {}
    bool flush() override { return true; }
};

inline void silence_console()
{
    static QuietConsole quiet;
    set_console_sink(&quiet);
}

// A broken invariant: the message and an abort, which libFuzzer reports as a crash.
inline void require(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace vantrel::fuzz
