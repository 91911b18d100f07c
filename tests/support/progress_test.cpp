/*
 * Checks the process-wide progress channel and the cancel flag. A sink installed with
 * set_progress_sink receives report_progress calls from any thread, one at a time, until nullptr
 * detaches it. request_cancel from another thread is seen by cancel_requested and
 * throw_if_cancelled until clear_cancel. ProgressRange turns a part's done and total into
 * thousandths of the whole stage.
 */
#include "support/progress.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantrel {
namespace {

class CountingSink : public ProgressSink {
public:
    void report(const Progress& p) override
    {
        // Not locked: the channel must call one report at a time.
        ++calls;
        last_done = p.done;
        last_stage = p.stage;
    }
    int calls = 0;
    std::size_t last_done = 0;
    std::string last_stage;
};

TEST(Progress, ReportsFromManyThreadsReachTheSinkOneAtATime)
{
    CountingSink sink;
    set_progress_sink(&sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) report_progress("Filtering", 1, 2);
        });
    for (auto& t : threads) t.join();
    report_progress("Reading", 3, 10);
    set_progress_sink(nullptr);
    report_progress("Dropped", 4, 10);
    // 4 threads times 2000 reports, plus "Reading", give 8001. The report made after detaching
    // must not count, and the unlocked counter would come up short if calls overlapped.
    EXPECT_EQ(sink.calls, 8001);
    EXPECT_EQ(sink.last_stage, "Reading");
    EXPECT_EQ(sink.last_done, 3u);
}

TEST(Progress, CancelIsAskedForOnceAndClearedByTheNextJob)
{
    clear_cancel();
    EXPECT_NO_THROW(throw_if_cancelled());
    // The request comes from another thread, joined before the checks, so the flag is seen across
    // threads.
    std::thread([] { request_cancel(); }).join();
    EXPECT_TRUE(cancel_requested());
    EXPECT_THROW(throw_if_cancelled(), Cancelled);
    clear_cancel();
    EXPECT_FALSE(cancel_requested());
    EXPECT_NO_THROW(throw_if_cancelled());
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

class LastReport : public ProgressSink {
public:
    // Keeps a copy of the whole last Progress so each case can check stage, done and total.
    void report(const Progress& p) override { last = p; }
    Progress last;
};

TEST(ProgressRange, APartReportsInItsPlaceOfTheStage)
{
    LastReport sink;
    set_progress_sink(&sink);
    const ProgressRange stage("Adjusting Flow");
    const struct {
        ProgressRange range;
        std::size_t done, total;
        std::size_t thousandths;
    } cases[] = {
        {stage, 0, 0, 0},
        {stage, 1, 4, 250},
        {stage.part(0.55, 0.95), 0, 10, 550},
        {stage.part(0.55, 0.95), 5, 10, 750},
        {stage.part(0.55, 0.95), 10, 10, 950},
        {stage.part(0.55, 0.95).part(0.5, 1.0), 1, 2, 850},  // a part of a part
        {stage.part(0.2, 0.4), 7, 3, 400},                   // never past its end
    };
    for (const auto& c : cases) {
        c.range.report(c.done, c.total);
        EXPECT_EQ(sink.last.stage, "Adjusting Flow");
        EXPECT_EQ(sink.last.done, c.thousandths) << c.done << " of " << c.total;
        EXPECT_EQ(sink.last.total, 1000u);
    }
    // Detaches the sink before the local object is destroyed, so later reports cannot reach it.
    set_progress_sink(nullptr);
}

}  // namespace
}  // namespace vantrel
