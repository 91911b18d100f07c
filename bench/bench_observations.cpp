// Benchmark of the observation database: a CSV of 1,000,000 rows of the
// boundary template's columns (Station_ID, Date_Time, PCode, Result) read
// into the observation table and written to "WASP_Boundaries.sdb". Prints
// the time of each step, rows per second, and the peak memory beside the
// CSV's size. Not a test: it checks nothing.
//   bench_observations [ROWS [FOLDER]]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "observations/observation_database.h"
#include "observations/observation_table.h"
#include "support/error.h"

namespace {

namespace fs = std::filesystem;

// Scans the process status lines for the one that starts with the field and a colon, then parses
// the number after it; the kernel gives it in kB, so dividing by 1024 yields MiB. std::stod skips
// the leading spaces and stops at the " kB" suffix. Returns -1 when no line matches.
double status_mib(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
    return -1.0;
}
// Starts a new peak measurement where the kernel allows it.
bool reset_peak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of the process so far (user and system): on a shared
// machine it says more than the wall clock.
double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// 50 stations, quarter-hourly from 2021-01-01, three parameter codes.
void write_csv(const fs::path& path, std::size_t rows)
{
    std::ofstream out(path, std::ios::binary);
    out << "Station_ID,Date_Time,PCode,Result\n";
    const char* codes[] = {"Tracer", "00060", "DO"};
    // Generated lines stay near 40 characters (station, a 19-character timestamp, a code of up to
    // six letters and a result of up to eight), so 96 bytes leaves room to spare.
    char line[96];
    for (std::size_t r = 0; r < rows; ++r) {
        // Stations cycle 1 to 50, and each block of 50 rows shares one timestamp, so time advances
        // 15 minutes every 50 rows. For example, r = 5000 gives station 1, 1500 minutes, day 1:
        // "2021-01-02 01:00:00", with PCode codes[2] = "DO".
        const std::size_t station = r % 50 + 1;
        const std::size_t minutes = (r / 50) * 15;
        const std::size_t day = minutes / 1440;
        // Months are counted as 28 days and years as 12 such months (336 days), so every generated
        // date is valid without a calendar.
        const int month = static_cast<int>(day / 28 % 12) + 1;
        const int date = static_cast<int>(day % 28) + 1;
        const int year = 2021 + static_cast<int>(day / 336);
        // The multiply-and-modulo spreads the results over 0 to 1000.002 without a random
        // generator, so every run writes the same file.
        const double result = 0.001 * static_cast<double>((r * 7919) % 1000003);
        std::snprintf(line, sizeof line, "%zu,%04d-%02d-%02d %02zu:%02zu:00,%s,%.3f\n", station, year, month, date,
                      minutes / 60 % 24, minutes % 60, codes[r % 3], result);
        out << line;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::size_t rows = argc > 1 ? std::stoul(argv[1]) : 1000000;
    // The process id keeps concurrent runs apart. This folder is removed at the end only when no
    // FOLDER argument was given.
    const fs::path folder = argc > 2 ? fs::path(argv[2])
                                     : fs::temp_directory_path() /
                                           ("vantrel_bench_observations_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path csv = folder / "observations.csv";
    try {
        write_csv(csv, rows);
        const double csv_mib = static_cast<double>(fs::file_size(csv)) / (1024.0 * 1024.0);
        // Clears the high-water mark after the CSV is written, so VmHWM measures only the read and
        // the write. If the kernel refuses, the final message says so.
        const bool peak_reset = reset_peak();
        const double start_mib = status_mib("VmRSS");
        std::printf("CSV: %zu rows x 4 columns, %.1f MiB\n", rows, csv_mib);

        auto t0 = std::chrono::steady_clock::now();
        double cpu0 = cpu_seconds();
        vantrel::ObservationTable table = vantrel::read_observations(csv.string());
        const double read_s = seconds(t0);
        const double read_cpu = cpu_seconds() - cpu0;
        // The peak so far covers the read alone; the one taken after writing covers both steps.
        const double read_peak = status_mib("VmHWM");
        std::printf("read:   %.3f s (%.0f rows/s; processor %.3f s), peak %.1f MiB\n", read_s,
                    static_cast<double>(rows) / read_s, read_cpu, read_peak);

        t0 = std::chrono::steady_clock::now();
        cpu0 = cpu_seconds();
        const vantrel::ObservationDatabaseSummary summary =
            vantrel::write_observation_database(table, folder.string());
        const double write_s = seconds(t0);
        const double write_cpu = cpu_seconds() - cpu0;
        // The write rate counts the rows the database reports as inserted, whereas the read rate
        // counts the rows generated.
        std::printf("write:  %.3f s (%.0f rows/s inserted; processor %.3f s), %.1f MiB database\n", write_s,
                    static_cast<double>(summary.rows) / write_s, write_cpu,
                    static_cast<double>(fs::file_size(summary.path)) / (1024.0 * 1024.0));
        for (const auto& column : summary.columns) std::printf("        %s %s\n", column.name.c_str(), column.sql_type.c_str());

        const double peak = status_mib("VmHWM");
        std::printf("peak memory: %.1f MiB (%.2f x the CSV; %.1f MiB resident before reading%s)\n", peak,
                    peak / csv_mib, start_mib, peak_reset ? "" : "; peak not reset after writing the CSV");
        std::printf("peak above the start: %.1f MiB (%.2f x the CSV)\n", peak - start_mib,
                    (peak - start_mib) / csv_mib);
    } catch (const vantrel::Error& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        // A folder the user named is left in place; only the generated temporary one is removed.
        if (argc <= 2) fs::remove_all(folder);
        return 1;
    }
    if (argc <= 2) fs::remove_all(folder);
    return 0;
}
