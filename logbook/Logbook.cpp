#include "logbook/Logbook.h"

// Until every store has its own, the conditional changes refuse plainly.
ConditionalChange Logbook::replaceComments(const QString &,
                                           const std::function<std::optional<QString>(const QString &)> &)
{
    throw EngineError(QStringLiteral("Dieses Logbuch kann gespeicherte Kommentare nicht zurücksetzen"));
}

ConditionalChange Logbook::deleteRoute(const QString &, const std::function<bool(const NewRouteRecord &)> &)
{
    throw EngineError(QStringLiteral("Dieses Logbuch kann keinen Weg löschen"));
}
