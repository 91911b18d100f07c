#include "app/output_redirector.h"

#include <cstdio>

namespace vantrel {

void OutputRedirector::write(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    // A terminal shows progress lines as they come, not when the buffer fills.
    std::fflush(stdout);
    emit update_text_signal(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

}  // namespace vantrel
