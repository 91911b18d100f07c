#pragma once
// The message of the Error a call throws, for tests that check its wording.
#include <functional>
#include <string>

#include "support/error.h"

namespace vantrel::fixtures {

inline std::string failure_text(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    return "no failure";
}

}  // namespace vantrel::fixtures
