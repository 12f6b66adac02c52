#pragma once

#include "logbook/Logbook.h"

// A new route of the summit its key begins with, as the stores' tests store it.
inline NewRouteRecord sampleNewRoute(const QString &reg, const QString &name = QStringLiteral("Neuer Weg"))
{
    NewRouteRecord route;
    route.reg = reg;
    route.name = name;
    route.summitKey = reg.left(7);
    route.grade = QStringLiteral("VIIa");
    route.jumpGrade = QStringLiteral("2");
    route.comments = QStringLiteral("01.01.2010 10:00 Anna\r\nneu\r\n");
    return route;
}
