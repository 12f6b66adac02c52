#pragma once

#include "logbook/Failure.h"

#include <QString>

#include <functional>

// The message of the EngineError that the call throws; empty when it throws none.
inline QString engineErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EngineError &error) {
        return error.message().isEmpty() ? QStringLiteral("(leere Meldung)") : error.message();
    }
    return QString();
}
