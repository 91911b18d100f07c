#pragma once
// Installs itself as the progress sink for its lifetime, keeps every report
// and asks for a cancel at the first report `when` accepts, as a user
// pressing Cancel at that moment would. The cancel flag is cleared before and
// after, so no other test sees it.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/progress.h"

namespace vantrel::fixtures {

class CancelWhen : public ProgressSink {
public:
    explicit CancelWhen(std::function<bool(const Progress&)> when) : when_(std::move(when))
    {
        clear_cancel();
        set_progress_sink(this);
    }
    ~CancelWhen() override
    {
        set_progress_sink(nullptr);
        clear_cancel();
    }

    void report(const Progress& progress) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(progress);
        if (when_ && when_(progress)) request_cancel();
    }

    std::vector<Progress> reports() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }

    // The stages in the order they reported, a stage's later reports left out.
    std::vector<std::string> stages() const
    {
        std::vector<std::string> out;
        for (const Progress& p : reports())
            if (out.empty() || out.back() != p.stage) out.push_back(p.stage);
        return out;
    }

private:
    std::function<bool(const Progress&)> when_;
    mutable std::mutex mutex_;
    std::vector<Progress> reports_;
};

// Cancels at the first report of `stage`.
inline std::function<bool(const Progress&)> at_stage(std::string stage)
{
    return [stage = std::move(stage)](const Progress& p) { return p.stage == stage; };
}

}  // namespace vantrel::fixtures
