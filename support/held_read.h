#pragma once
// A read done ahead of its stage: what it printed and how it failed are held
// and shown when the stage comes, so the console keeps the run's order and a
// failure stops the run where it did when the read was part of the stage.
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/console.h"
#include "support/progress.h"

namespace vantrel {

template <typename T>
class HeldRead {
public:
    // Runs read with the console held; a cancel passes through at once.
    template <typename Read>
    static HeldRead of(Read&& read)
    {
        HeldRead out;
        HeldConsoleWrites held;
        try {
            out.value_.emplace(read());
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            out.failure_ = std::current_exception();
        }
        out.console_ = held.take();
        return out;
    }

    // Writes the held lines, then rethrows the read's failure or gives its value.
    T& show()
    {
        write_held(console_);
        console_.clear();
        if (failure_) std::rethrow_exception(failure_);
        return *value_;
    }

private:
    std::vector<std::string> console_;
    std::exception_ptr failure_;
    std::optional<T> value_;
};

}  // namespace vantrel
