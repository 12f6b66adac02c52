#pragma once

#include "import/ImportDisplays.h"
#include "logbook/Failure.h"

#include <utility>

// The text of the default error report: the failure's message with a full stop added when its
// last character sorts after ".".
QString errorReportText(const QString &message);

// The message of the failure being handled; call it only inside a catch block. A Failure gives
// its message, another exception its text, anything else "Unbekannter Fehler".
QString currentFailureMessage();

// Runs an event handler and turns any failure into the default error report, so that no
// exception ever reaches Qt's event loop. Every handler of the window runs inside it.
template<typename Handler>
void runGuarded(ImportDisplays &displays, Handler &&handler) noexcept
{
    QString message;
    try {
        std::forward<Handler>(handler)();
        return;
    } catch (...) {
        message = currentFailureMessage();
    }
    try {
        displays.showMessage(MessageKind::ErrorReport, errorReportText(message));
    } catch (...) {
        // Nothing more can be reported when the report itself fails.
    }
}
