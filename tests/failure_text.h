#pragma once
// The message of the Error a call throws, for tests that check its wording.
#include <functional>
#include <string>

#include "run/error.h"

namespace vantrel::testing {

inline std::string failure_text(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    return "no failure";
}

}  // namespace vantrel::testing
