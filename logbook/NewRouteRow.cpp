/*
 * Defines one field order for a new wege row. values() writes a route in that order and record()
 * reads it back from the same order, so the two functions must change together with fieldNames().
 */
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
    // A grade left as none becomes a null QVariant, so the store writes NULL rather than an empty
    // text.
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

NewRouteRecord record(const QVariantList &values)
{
    // values.value(i) gives a null QVariant for an index past the end. A list shorter than eight
    // therefore yields empty fields instead of failing.
    const auto text = [&](int i) { return values.value(i).isNull() ? QString() : values.value(i).toString(); };
    // Only the two optional grades keep the difference between null and text. For example, null at
    // index 5 gives a redPointGrade of none, while "VIIb" gives "VIIb".
    const auto optionalText = [&](int i) { return values.value(i).isNull() ? std::optional<QString>() : text(i); };
    NewRouteRecord route;
    route.reg = text(0);
    route.name = text(1);
    route.summitKey = text(2);
    route.grade = text(3);
    route.gradeWithoutSupport = optionalText(4);
    route.redPointGrade = optionalText(5);
    route.jumpGrade = text(6);
    route.comments = text(7);
    return route;
}

void refuseWithoutKeys(const NewRouteRecord &route)
{
    // Either key being empty refuses the row.
    if (route.reg.isEmpty() || route.summitKey.isEmpty())
        throw EngineError(QStringLiteral("Ein Weg ohne Wegschlüssel oder Gipfelschlüssel wird nicht gespeichert"));
}

} // namespace NewRouteRow
