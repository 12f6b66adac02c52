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

// The route as a store read it back, from values in the order of fieldNames(): a null grade
// without support or red-point grade is none, every other null the empty text.
NewRouteRecord record(const QVariantList &values);

// Throws EngineError for a route without key or summit key; called before anything is written.
void refuseWithoutKeys(const NewRouteRecord &route);

} // namespace NewRouteRow
