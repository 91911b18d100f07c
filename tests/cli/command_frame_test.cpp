// The frame every command runs in: what each way of ending prints and the
// exit status it ends with.
#include "cli/command_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "support/progress.h"

namespace vantrel::cli {
namespace {

// Runs the command frame around a made-up command named "try", with one usage text and one option,
// --area, and captures what it writes to std::cout and std::cerr. A table of command bodies covers
// each way a command can end: it returns, asks for help, gets a bad command line, or throws one of
// several error kinds. Each case is checked for the status and the exact text on each stream. A
// second test checks restated, which lets a caller rewrite an Error as it passes, and the status
// that each ErrorKind maps to.
struct Ended {
    int status;
    std::string out, err;
};

Ended run_framed(const std::vector<std::string>& args, const std::function<int(const Arguments&)>& body)
{
    std::ostringstream out, err;
    // The stream buffers are swapped rather than the streams themselves, so anything the frame
    // writes to std::cout or std::cerr lands in these string streams.
    std::streambuf* const old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const old_err = std::cerr.rdbuf(err.rdbuf());
    // The command description gives its name, its usage text, and each option with what its value
    // must be. Parser messages such as "--area needs …" come from that description.
    const int status =
        run_command_in_frame({"try", "usage: vantrel-cli try X\n", {{"--area", "the name of a 2D flow area"}}}, args, body);
    // The real buffers are restored before the test's assertions print anything.
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    return {status, out.str(), err.str()};
}

TEST(CommandFrame, EachEndHasItsStatusAndText)
{
    const std::string usage = "usage: vantrel-cli try X\n";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::function<int(const Arguments&)> body;
        Ended ended;
    } cases[] = {
        {"done", {"x"}, [](const Arguments&) { return 0; }, {0, "", ""}},
        {"the body's own status", {"x"}, [](const Arguments&) { return 1; }, {1, "", ""}},
        {"help wins", {"x", "--bad", "-h"}, [](const Arguments&) -> int { throw Error("never"); }, {0, usage, ""}},
        {"the parser refuses", {"--bad"}, [](const Arguments&) { return 0; }, {2, "", "Unknown option: --bad\n\n" + usage}},
        {"a value missing", {"--area"}, [](const Arguments&) { return 0; }, {2, "", "--area needs the name of a 2D flow area\n\n" + usage}},
        {"the body refuses the line", {}, [](const Arguments&) -> int { throw WrongCommandLine("Give X."); },
         {2, "", "Give X.\n\n" + usage}},
        {"an input refused", {"x"}, [](const Arguments&) -> int { throw Error("x: no such file", ErrorKind::Refused); },
         {2, "", "Error: x: no such file\n"}},
        {"a failure", {"x"}, [](const Arguments&) -> int { throw Error("stopped"); }, {1, "", "Error: stopped\n"}},
        {"a write failure", {"x"}, [](const Arguments&) -> int { throw WriteError("cannot write y"); },
         {1, "", "Error: cannot write y\n"}},
        {"cancelled", {"x"}, [](const Arguments&) -> int { throw Cancelled(); }, {130, "", ""}},
        {"memory", {"x"}, [](const Arguments&) -> int { throw std::bad_alloc(); }, {1, "", "Error: not enough memory for try\n"}},
        {"any other exception", {"x"}, [](const Arguments&) -> int { throw std::runtime_error("odd"); },
         {1, "", "Error: odd\n"}},
    };
    for (const auto& c : cases) {
        const Ended ended = run_framed(c.args, c.body);
        EXPECT_EQ(ended.status, c.ended.status) << c.what;
        EXPECT_EQ(ended.out, c.ended.out) << c.what;
        EXPECT_EQ(ended.err, c.ended.err) << c.what;
    }
}

// A caller adds what it was doing, or another kind, without a catch of its own.
TEST(CommandFrame, RestatedErrorsKeepWhatTheCallerSays)
{
    try {
        // restated runs the first callable. When that callable throws an Error, restated throws
        // the Error returned by the second callable, which here adds a prefix and changes the kind
        // to Refused.
        restated([]() -> int { throw WriteError("disk full"); },
                 [](const Error& e) { return Error(std::string("project: ") + e.what(), ErrorKind::Refused); });
        // This line is reached only if nothing was thrown, so reaching it fails the test.
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "project: disk full");
        EXPECT_EQ(e.kind(), ErrorKind::Refused);
    }
    // When the body returns normally, its value is passed through unchanged.
    EXPECT_EQ(restated([] { return 7; }, [](const Error& e) { return e; }), 7);
    // Cancelled goes through untouched, so a cancel keeps its status 130.
    EXPECT_THROW(restated([]() -> int { throw Cancelled(); }, [](const Error& e) { return e; }), Cancelled);
    EXPECT_EQ(exit_status(ErrorKind::Refused), 2);
    EXPECT_EQ(exit_status(ErrorKind::Failed), 1);
    EXPECT_EQ(exit_status(ErrorKind::Cancelled), 130);
}

}  // namespace
}  // namespace vantrel::cli
