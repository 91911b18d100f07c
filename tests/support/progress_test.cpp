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
    EXPECT_EQ(sink.calls, 8001);
    EXPECT_EQ(sink.last_stage, "Reading");
    EXPECT_EQ(sink.last_done, 3u);
}

TEST(Progress, CancelIsAskedForOnceAndClearedByTheNextJob)
{
    clear_cancel();
    EXPECT_NO_THROW(throw_if_cancelled());
    std::thread([] { request_cancel(); }).join();
    EXPECT_TRUE(cancel_requested());
    EXPECT_THROW(throw_if_cancelled(), Cancelled);
    clear_cancel();
    EXPECT_FALSE(cancel_requested());
    EXPECT_NO_THROW(throw_if_cancelled());
}

}  // namespace
}  // namespace vantrel
