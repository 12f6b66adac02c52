#include "logbook/NewRouteRow.h"

namespace NewRouteRow {

const QStringList &fieldNames()
{
    static const QStringList names = {
        QStringLiteral("REG"),   QStringLiteral("Weg"),   QStringLiteral("REG_RGGNr"), QStringLiteral("GRD"),
        QStringLiteral("GRDoU"), QStringLiteral("GRDRP"), QStringLiteral("GRDSprung"), QStringLiteral("Tipp"),
    };
    return names;
}

QVariantList values(const NewRouteRecord &route)
{
    const auto nullWhenNone = [](const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); };
    return {route.reg,
            route.name,
            route.summitKey,
            route.grade,
            nullWhenNone(route.gradeWithoutSupport),
            nullWhenNone(route.redPointGrade),
            route.jumpGrade,
            route.comments};
}

void refuseWithoutKeys(const NewRouteRecord &route)
{
    if (route.reg.isEmpty() || route.summitKey.isEmpty())
        throw EngineError(QStringLiteral("Ein Weg ohne Wegschlüssel oder Gipfelschlüssel wird nicht gespeichert"));
}

} // namespace NewRouteRow
