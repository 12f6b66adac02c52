#pragma once

#include "import/ImportDisplays.h"
#include "logbook/Failure.h"

#include <exception>
#include <utility>

// The text of the default error report: the failure's message with a full stop added when its
// last character sorts after ".".
QString errorReportText(const QString &message);

// Runs an event handler and turns any failure into the default error report, so that no
// exception ever reaches Qt's event loop. Every handler of the window runs inside it.
template<typename Handler>
void runGuarded(ImportDisplays &displays, Handler &&handler) noexcept
{
    QString message;
    try {
        std::forward<Handler>(handler)();
        return;
    } catch (const Failure &failure) {
        message = failure.message();
    } catch (const std::exception &error) {
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
        message = QStringLiteral("Unbekannter Fehler");
    }
    try {
        displays.showMessage(MessageKind::ErrorReport, errorReportText(message));
    } catch (...) {
        // Nothing more can be reported when the report itself fails.
    }
}
