// Product files appear whole or not at all: a failed, limited or killed write
// leaves the earlier file under the product's name.
#include "support/atomic_file.h"
#include "support/csv_writer.h"
#include "support/error.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so line ends and every byte come back as written, and the checks below
// compare the exact text.
std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Removes anything an earlier run left under this name, so the directory counts below see only
// what the test itself made.
fs::path fresh_folder(const std::string& name)
{
    const fs::path folder = fs::path(::testing::TempDir()) / ("atomic_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Each test first puts this known text under the product's name; finding it unchanged afterwards
// shows that the earlier file survived.
void write_earlier(const fs::path& path) { std::ofstream(path, std::ios::binary) << "earlier complete file\n"; }

// Runs body in a child process; returns its exit status (or 128 + signal).
template <typename Body>
int in_child(Body body)
{
    // The child runs body and leaves through _exit, which skips exit handlers and the flushing of
    // stdio buffers copied from the test process.
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives its code; a signal gives 128 plus its number, so SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AtomicFile, CommitPutsTheWholeFileInPlaceAndLeavesNothingBeside)
{
    const fs::path folder = fresh_folder("commit");
    const fs::path path = folder / "out.txt";
    write_earlier(path);
    AtomicFile file(path.string());
    file.write("new ");
    EXPECT_EQ(read_all(path), "earlier complete file\n");  // not yet in place
    file.write("content");
    file.commit();
    EXPECT_EQ(read_all(path), "new content");
    // The folder holds exactly one entry, so nothing written on the way to the commit stays beside
    // the product.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(AtomicFile, AnUnfinishedWriteLeavesTheEarlierFile)
{
    const fs::path folder = fresh_folder("unfinished");
    const fs::path path = folder / "out.csv";
    write_earlier(path);
    {
        // CsvWriter writes through the same all-or-nothing path, so leaving scope without close()
        // must discard what it wrote.
        CsvWriter w(path.string());
        w.header({"A"});
        // A failure before close(): the writer is destroyed unfinished.
    }
    EXPECT_EQ(read_all(path), "earlier complete file\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(AtomicFile, AVanishedFolderIsNamedInTheError)
{
    const fs::path folder = fresh_folder("vanished");
    // The missing "gone" folder makes the constructor itself fail, before any write.
    const fs::path path = folder / "gone" / "out.csv";
    try {
        AtomicFile file(path.string());
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("could not write " + path.string() + ": "), std::string::npos)
            << e.what();
    }
}

// A file-size limit makes the writes fail partway, as a full disk would.
TEST(AtomicFile, AWriteThatFailsPartwayIsReportedAndLeavesTheEarlierFile)
{
    const fs::path folder = fresh_folder("limit");
    const fs::path path = folder / "big.csv";
    write_earlier(path);
    const int status = in_child([&] {
        // With SIGXFSZ ignored, going past the size limit makes the write fail with EFBIG ("File
        // too large") instead of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The 64 KiB limit is far below 100000 rows of two numbers each, so the writes are sure to
        // hit it partway.
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            CsvWriter w(path.string());
            w.header({"Segment", "0"});
            for (int r = 0; r < 100000; ++r) w.number(r).number(r * 0.25).end_row();
            w.close();
            return 1;  // the limit was not reached: the test is wrong
        } catch (const Error& e) {
            const std::string text = e.what();
            // Exit code 0 only when the message names both the path and the system's reason; 1 and
            // 2 tell the two ways the check can go wrong apart.
            return text.find("could not write " + path.string() + ": File too large") != std::string::npos ? 0 : 2;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_all(path), "earlier complete file\n");
    // The side file used while writing must be gone after the failure, not just left out of the
    // product's name.
    EXPECT_FALSE(fs::exists(path.string() + ".partial"));
}

TEST(AtomicFile, AKilledWriteNeverLeavesATruncatedProduct)
{
    const fs::path folder = fresh_folder("killed");
    const fs::path path = folder / "big.txt";
    write_earlier(path);
    const fs::path partial = path.string() + ".partial";
    // The child is forked directly because it never returns by itself; the parent ends it with
    // SIGKILL.
    const pid_t pid = fork();
    if (pid == 0) {
        AtomicFile file(path.string());
        const std::string block(1 << 16, 'x');
        for (;;) file.write(block);  // killed before it ever commits
    }
    // Polls up to 500 times at 10 ms, about 5 s, until the partial file has bytes, so the kill
    // lands in the middle of writing and not before the file exists.
    for (int i = 0; i < 500 && !(fs::exists(partial) && fs::file_size(partial) > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The product still holds the earlier text, not a prefix of the x blocks.
    EXPECT_EQ(read_all(path), "earlier complete file\n");
}

}  // namespace
}  // namespace vantrel
