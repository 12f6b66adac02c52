/*
 * Builds the default error report's text from the exception being handled, telling kinds apart by
 * rethrowing it.
 */
#include "import/FailureGuard.h"

#include <exception>

QString errorReportText(const QString &message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

QString currentFailureMessage()
{
    try {
        // A bare throw with no exception being handled calls std::terminate.
        throw;
    } catch (const Failure &failure) {
        return failure.message();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}
