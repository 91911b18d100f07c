#pragma once
// The console sink of the window: every console line goes to standard output
// and, through update_text_signal, to the log pane. Lines written on a worker
// thread reach the pane as queued signals, in the order written.
#include <QObject>
#include <QString>

#include "support/console.h"

namespace vantrel {

class OutputRedirector : public QObject, public ConsoleSink {
    Q_OBJECT
public:
    using QObject::QObject;

    void write(std::string_view text) override;
    // The pane cannot be flushed; the caller goes on.
    bool flush() override { return false; }

signals:
    void update_text_signal(const QString& text);
};

}  // namespace vantrel
