/*
 * Checks a stream's terminal through isatty and the TIOCGWINSZ ioctl. While an InterruptSignals
 * lives, one handler replaces those of SIGINT, SIGTERM and SIGHUP. The constructor saves each
 * earlier action in Earlier and marks only the signals it replaced, so the destructor restores
 * just those.
 */
#include "support/terminal.h"

#include <csignal>

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignals = sizeof kInterruptSignals / sizeof kInterruptSignals[0];

}  // namespace

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

std::size_t terminal_columns(std::FILE* stream)
{
    winsize size{};
    return ::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

struct InterruptSignals::Earlier {
    struct sigaction action[kSignals] {};
    bool installed[kSignals] = {};
};

InterruptSignals::InterruptSignals(Handler handler) : earlier_(std::make_unique<Earlier>())
{
    for (int k = 0; k < kSignals; ++k) {
        const int signal = kInterruptSignals[k];
        // A signal already set to SIG_IGN, or one whose action cannot be read, is left alone and
        // stays unmarked.
        if (::sigaction(signal, nullptr, &earlier_->action[k]) != 0 || earlier_->action[k].sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        // Restarted so that no read of the run sees an interrupted call.
        action.sa_flags = SA_RESTART;
        earlier_->installed[k] = ::sigaction(signal, &action, nullptr) == 0;
    }
}

InterruptSignals::~InterruptSignals()
{
    for (int k = 0; k < kSignals; ++k)
        if (earlier_->installed[k]) ::sigaction(kInterruptSignals[k], &earlier_->action[k], nullptr);
}

void end_by_signal(int signal)
{
    // Resetting to SIG_DFL before raising makes the signal take its default action instead of
    // re-entering the handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace vantrel
