#pragma once

#include "paradox/TableHeader.h"

#include <QByteArray>
#include <QVariant>

// The values of a record's fields in the engine's encoding: integers, dates and times big-endian
// with the first bit flipped, doubles with the sign bit set (negative ones inverted), so that the
// stored bytes compare like the values; BCD in nibbles; text in the table's code page, padded
// with zeros. A blank value is a null QVariant. Memo and BLOB fields are read by BlobStore.
//
// Value types: QString (A), double (N, $), int (S, I, +), QDate (D), QTime (T), QDateTime in UTC
// (@), bool (L), decimal text (#), QByteArray (Y).
namespace FieldCodec {

QVariant decode(const ParadoxField &field, const char *data, int codePage);

// The field's bytes for `value`. Throws EngineError (German, naming the field) when the value
// does not fit the field's type or width: nothing is ever cut.
QByteArray encode(const ParadoxField &field, const QVariant &value, int codePage);

// Integer and floating-point forms of the sign-flip encoding, also used by the primary index.
QByteArray encodeInteger(qint64 value, int bytes);
qint64 decodeInteger(const char *data, int bytes);

} // namespace FieldCodec
