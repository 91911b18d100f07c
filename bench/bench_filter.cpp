// Benchmark of the face-flow filter on a synthetic plan: the time to merely
// read "Face Flow" with the HDF5 library; the time and peak memory of the
// filter over the whole array in memory (the plan's two face arrays read
// whole, as the filter once did); and the time and peak memory of the filter
// as the Filter button runs it, its face blocks kept in memory and in a
// scratch file under TMPDIR (whose file system is named: on tmpfs the file
// is memory too, which the peak does not show).
//   bench_filter [FACES [STEPS [WORKERS]]]
// Defaults: 1,000,000 faces, 301 steps, every core.
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <iostream>
#include <string>
#include <vector>

#include "filter/face_flow_filter.h"
#include "hecras/face_flows.h"
#include "support/scratch_file.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"
#include "sample/hdf5_output.h"
#include "sample/sample_project.h"
#include "support/console.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// User plus system time of this process: robust where other work shares the cores.
double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system times summed, with microseconds turned into seconds.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peak_mib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so /1024 gives MiB.
    return usage.ru_maxrss / 1024.0;
}

// Runs job in a child, so that each measurement's peak memory is its own.
bool in_child(const std::function<void()>& job)
{
    // Flushes before fork, so output still buffered is not written by both parent and child.
    std::fflush(stdout);
    if (const pid_t child = fork(); child == 0) {
        try {
            job();
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            std::fflush(stdout);
            // _exit skips atexit handlers and static destructors, so the child's output is flushed
            // by hand first.
            _exit(1);
        }
        std::fflush(stdout);
        _exit(0);
    } else {
        int status = 0;
        waitpid(child, &status, 0);
        // True only on a normal exit with status 0; a child ended by a signal counts as failure.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
}

// The sample plan with its face arrays replaced by steps x faces of noisy flows.
void write_plan(const fs::path& dir, std::size_t faces, std::size_t steps)
{
    using namespace vantrel;
    // Writes the whole sample project into dir; its plan file is then rewritten in place.
    make_sample_project(dir.string());
    const std::string path = (dir / kSamplePlanFile).string();
    const std::string odir = read_plan_results(path).series_group;  // closed again before writing
    const h5out::Id file(H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), H5Fclose, path);
    const h5out::Id group(H5Gopen2(file.get(), odir.c_str(), H5P_DEFAULT), H5Gclose, odir);
    // Both arrays are deleted and written again with the same generated values.
    for (const char* name : {kFaceFlow, kFaceVelocity}) {
        h5out::check(H5Ldelete(group.get(), name, H5P_DEFAULT), name);
        // Chunks of whole rows, deflated, as HEC-RAS stores its series.
        const h5out::Id set = h5out::create_dataset(group.get(), name, H5T_IEEE_F32LE, steps, faces, 1);
        std::vector<float> row(faces);
        const h5out::Id file_space(H5Dget_space(set.get()), H5Sclose, name);
        // One row of faces at a time, so only one row of floats is held in memory.
        const hsize_t count[2] = {1, faces};
        const h5out::Id memory_space(H5Screate_simple(2, count, nullptr), H5Sclose, name);
        for (std::size_t t = 0; t < steps; ++t) {
            for (std::size_t f = 0; f < faces; ++f)
                row[f] = static_cast<float>((f % 977) * 0.5 + 20.0 * std::sin(0.8 * t + 0.001 * f) + ((t * 7 + f) % 13));
            const hsize_t start[2] = {t, 0};
            h5out::check(H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr), name);
            h5out::check(H5Dwrite(set.get(), H5T_NATIVE_FLOAT, memory_space.get(), file_space.get(), H5P_DEFAULT,
                                  row.data()),
                         name);
        }
    }
}

std::string file_system_of(const std::string& folder)
{
    struct statfs info {};
    // A failed statfs reports "unknown file system".
    if (statfs(folder.c_str(), &info) != 0) return "unknown file system";
    constexpr long kTmpfs = 0x01021994;
    return info.f_type == kTmpfs ? "tmpfs, in memory" : "not tmpfs";
}

class SilentSink : public vantrel::ConsoleSink {
public:
    // Counts newlines written, reported as progress lines.
    void write(std::string_view text) override { lines += std::count(text.begin(), text.end(), '\n'); }
    bool flush() override { return false; }
    long lines = 0;
};

}  // namespace

int main(int argc, char* argv[])
{
    // Non-numeric arguments throw from stoul; workers is 0 when not given and is passed on as 0.
    const std::size_t faces = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const std::size_t steps = argc > 2 ? std::stoul(argv[2]) : 301;
    const unsigned workers = argc > 3 ? std::stoul(argv[3]) : 0;
    const fs::path dir = fs::temp_directory_path() / "vantrel-bench-filter";
    // Starts from an empty folder each run.
    fs::remove_all(dir);
    const std::string plan_path = (dir / vantrel::kSamplePlanFile).string();

    const auto made = Clock::now();
    // Written in a child like every measurement, so the parent stays small.
    if (!in_child([&] { write_plan(dir, faces, steps); })) return 1;
    std::printf("Synthetic plan: %zu faces x %zu steps, float32, %.0f MiB per face array (made in %.1f s)\n", faces,
                steps, faces * steps * 4.0 / 1048576.0, seconds_since(made));

    // Once unmeasured, so that both measurements read from the page cache.
    if (!in_child([&] { vantrel::read_face_flow(vantrel::read_plan_results(plan_path)); })) return 1;

    const bool read_ok = in_child([&] {
        const vantrel::PlanResults plan = vantrel::read_plan_results(plan_path);
        const auto start = Clock::now();
        const double cpu = cpu_seconds();
        const vantrel::AnyArray flow = vantrel::read_face_flow(plan);
        const double read = seconds_since(start);
        std::printf("Reading \"Face Flow\" alone: %.3f s (%.3f s CPU), peak memory %.0f MiB\n", read,
                    cpu_seconds() - cpu, peak_mib());
        // The child's memory is gone when it exits, so the read time reaches the parent through a
        // file.
        std::FILE* out = std::fopen((dir / "read_seconds").c_str(), "w");
        std::fprintf(out, "%.9f\n", read);
        std::fclose(out);
    });
    if (!read_ok) return 1;
    double read = 0;
    {
        std::FILE* in = std::fopen((dir / "read_seconds").c_str(), "r");
        // A missing file or an unreadable number ends the benchmark with status 1.
        if (!in || std::fscanf(in, "%lf", &read) != 1) return 1;
        std::fclose(in);
    }

    const bool whole_ok = in_child([&] {
        const vantrel::PlanResults plan = vantrel::read_plan_results(plan_path);
        SilentSink sink;
        vantrel::set_console_sink(&sink);
        auto start = Clock::now();
        vantrel::AnyArray flow = vantrel::read_face_flow(plan);
        const double read_flow = seconds_since(start);
        start = Clock::now();
        const vantrel::AnyArray velocity = vantrel::read_face_velocity(plan);
        const double read_velocity = seconds_since(start);
        start = Clock::now();
        const double cpu = cpu_seconds();
        // Same filter arguments, 0.8 and 10, as filter_face_flows below, so the two runs compare.
        const auto review = vantrel::filter_flow_columns(flow, vantrel::butterworth_lowpass_design(0.8, 10), workers);
        const double filtering = seconds_since(start);
        const double filtering_cpu = cpu_seconds() - cpu;
        vantrel::set_console_sink(nullptr);
        std::printf("Filter of the whole array (%u workers of %u cores, %ld progress lines):\n", workers,
                    std::thread::hardware_concurrency(), sink.lines);
        std::printf("  reading \"Face Flow\":     %.3f s\n", read_flow);
        std::printf("  reading \"Face Velocity\": %.3f s\n", read_velocity);
        std::printf("  filtering:               %.3f s (%.3f s CPU over all workers)\n", filtering, filtering_cpu);
        std::printf("  whole filter:            %.3f s\n", read_flow + read_velocity + filtering);
        std::printf("  peak memory (resident):  %.0f MiB (each face array %.0f MiB)\n", peak_mib(),
                    faces * steps * 4.0 / 1048576.0);
        // read is the plain read time from the earlier child.
        std::printf("Filtering / plain read of \"Face Flow\": %.2f (target at most 1)\n", filtering / read);
    });
    bool streamed_ok = true;
    const std::string temporary = vantrel::temporary_folder();
    // Each storage runs in its own child, so each peak memory is its own.
    for (const auto storage : {vantrel::FlowStorage::Memory, vantrel::FlowStorage::ScratchFile}) {
        // With && a failed child stops the remaining storage from running.
        streamed_ok = streamed_ok && in_child([&] {
            const vantrel::PlanResults plan = vantrel::read_plan_results(plan_path);
            SilentSink sink;
            vantrel::set_console_sink(&sink);
            const auto start = Clock::now();
            const double cpu = cpu_seconds();
            const auto filtered = vantrel::filter_face_flows(plan, 0.8, 10, workers, storage);
            const double whole = seconds_since(start);
            const double whole_cpu = cpu_seconds() - cpu;
            vantrel::set_console_sink(nullptr);
            if (storage == vantrel::FlowStorage::Memory)
                std::printf("Filter as the Filter button runs it, face blocks in memory:\n");
            else
                std::printf("Filter as the Filter button runs it, face blocks in a scratch file under %s (%s):\n",
                            temporary.c_str(), file_system_of(temporary).c_str());
            std::printf("  whole filter:            %.3f s (%.3f s CPU) = %.2f x the plain read\n", whole, whole_cpu,
                        whole / read);
            std::printf("  peak memory (resident):  %.0f MiB\n", peak_mib());
            // One face array's size in bytes at 4 bytes per float32 value.
            const bool automatic_in_memory = vantrel::keeps_in_memory(std::uint64_t(faces) * steps * 4);
            if (storage == vantrel::FlowStorage::ScratchFile)
                std::printf("The button's own choice here: %s\n",
                            automatic_in_memory ? "memory" : "a scratch file");
        });
    }
    fs::remove_all(dir);
    // A failed whole-array run does not stop the streamed runs, but any failure gives status 1.
    return whole_ok && streamed_ok ? 0 : 1;
}
