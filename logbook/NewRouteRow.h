#pragma once

#include "logbook/Logbook.h"

#include <QStringList>
#include <QVariantList>

// The row of a new route as every store writes it: the eight fields of wege the import sets, in
// one order, with their values, and the one refusal of a row without keys.
namespace NewRouteRow {

// REG, Weg, REG_RGGNr, GRD, GRDoU, GRDRP, GRDSprung, Tipp.
const QStringList &fieldNames();

// The route's values in the order of fieldNames(). A grade not chosen (GRDoU, GRDRP without a
// value) is null; every other value is the text as given.
QVariantList values(const NewRouteRecord &route);

// Throws EngineError for a route without key or summit key; called before anything is written.
void refuseWithoutKeys(const NewRouteRecord &route);

} // namespace NewRouteRow
