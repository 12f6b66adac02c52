/*
 * Maintains a table's secondary indexes on the file side. find pairs the X and Y files lying
 * beside a table and lists its .VAL and unpaired files. layoutOf checks an X file's header against
 * the table's and throws when they disagree; otherwise it returns a Layout. The Layout then builds
 * each X record from a table record, orders two X keys under the file's sort driver, and shows a
 * key for messages.
 */
#include "paradox/SecondaryIndex.h"

#include "logbook/Failure.h"
#include "paradox/FieldCodec.h"
#include "paradox/ParadoxBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <cstring>

using namespace ParadoxBytes;

namespace SecondaryIndex {

namespace {

// Each refusal in layoutOf goes through here, so the message always names the X file and says the
// index is not maintained.
[[noreturn]] void notUnderstood(const TableHeader &x, const QString &why)
{
    throw EngineError(QStringLiteral("Der Sekundärindex %1 wird nicht gepflegt: %2.").arg(x.fileName, why));
}

// Only type letter and width are compared, not field names, so a renamed field still matches.
bool sameField(const ParadoxField &a, const ParadoxField &b)
{
    return a.letter == b.letter && a.width == b.width;
}

} // namespace

QStringList Beside::all() const
{
    QStringList files;
    for (const Files &index : indexes)
        files << index.x << index.y;
    return files + validity + unpaired;
}

Beside find(const QString &dbPath)
{
    // Matched against the upper-cased suffix: "XG0" or "X02" fits, and the part after X/Y ("G0",
    // "02") becomes the pairing key.
    static const QRegularExpression indexSuffix(QStringLiteral("^[XY](G[0-9A-F]|[0-9A-F]{2})$"));
    const QFileInfo table(dbPath);
    const QDir folder = table.absoluteDir();
    QMap<QString, QString> xFiles;
    QMap<QString, QString> yFiles;
    Beside beside;
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        const QFileInfo info(name);
        // Case-insensitive, so "table.x02" belongs to "TABLE.DB".
        if (info.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) != 0)
            continue;
        const QString suffix = info.suffix().toUpper();
        if (suffix == QLatin1String("VAL"))
            beside.validity.append(folder.filePath(name));
        else if (indexSuffix.match(suffix).hasMatch())
            (suffix.startsWith(u'X') ? xFiles : yFiles).insert(suffix.mid(1), folder.filePath(name));
    }
    // take removes each paired Y file, so the Y files left over at the end are the unpaired ones.
    for (auto x = xFiles.cbegin(); x != xFiles.cend(); ++x) {
        if (yFiles.contains(x.key()))
            beside.indexes.append({x.value(), yFiles.take(x.key())});
        else
            beside.unpaired.append(x.value());
    }
    beside.unpaired.append(yFiles.values());
    return beside;
}

Layout layoutOf(const TableHeader &table, const TableHeader &x)
{
    if (!x.isSecondary())
        notUnderstood(x, QStringLiteral("die Datei ist kein Sekundärindex"));
    if (!x.hasDataHeader())
        notUnderstood(x, QStringLiteral("Sekundärindizes der Stufe 3 werden nicht geschrieben"));
    const QString refusal = x.writeRefusal();
    if (!refusal.isEmpty())
        notUnderstood(x, refusal);
    // The X fields are the indexed fields, then the table's key fields, then Blk Num. For example,
    // 4 X fields beside 2 table key fields leave 1 indexed field, and the X key must then span 3
    // fields.
    const int indexed = int(x.fields.size()) - table.keyFields - 1;
    if (table.keyFields < 1 || indexed < 1 || x.keyFields != indexed + table.keyFields)
        notUnderstood(x, QStringLiteral("sein Aufbau passt nicht zu einer Tabelle mit Schlüssel"));
    if (x.fields.last().letter != 'S')
        notUnderstood(x, QStringLiteral("das Feld für die Blocknummer fehlt"));
    if (x.sortCode != table.sortCode || x.sortName != table.sortName || x.codePage != table.codePage)
        notUnderstood(x, QStringLiteral("er hat einen anderen Sprachtreiber als die Tabelle"));
    // The field numbers are read two bytes per indexed field, from 0x58 plus the 16-bit value at
    // 0x66. A zero there counts as absent.
    const int numbersAt = 0x58 + u16(x.bytes, 0x66);
    if (u16(x.bytes, 0x66) == 0 || numbersAt + 2 * indexed > x.bytes.size())
        notUnderstood(x, QStringLiteral("die Feldnummern fehlen im Kopf"));
    Layout layout{{}, {}, x.keyFields, KeyOrder(x)};
    for (int i = 0; i < indexed; ++i) {
        const quint16 entry = u16(x.bytes, numbersAt + 2 * i);
        // The low 15 bits hold a 1-based table field number, and the top bit marks the field
        // descending: 0x8003 gives table field 2 (0-based), descending.
        const int field = (entry & 0x7FFF) - 1;
        if (field < 0 || field >= table.fields.size() || table.fields[field].isBlob() || !sameField(table.fields[field], x.fields[i]))
            notUnderstood(x, QStringLiteral("Feld %1 des Index passt nicht zur Tabelle").arg(i + 1));
        layout.tableFields.append(field);
        layout.descending.append((entry & 0x8000) != 0);
    }
    // The table's key fields must follow the indexed fields in the same order.
    for (int j = 0; j < table.keyFields; ++j)
        if (!sameField(table.fields[j], x.fields[indexed + j]))
            notUnderstood(x, QStringLiteral("die Schlüsselfelder passen nicht zur Tabelle"));
    return layout;
}

// Field bytes are copied raw, not re-encoded. The table's key is the leading keyLength() bytes of
// its record, and the block number goes last as a 2-byte integer.
QByteArray Layout::record(const TableHeader &table, const TableHeader &x, const QByteArray &tableRecord, int block) const
{
    QByteArray record;
    record.reserve(x.recordSize);
    for (const int field : tableFields)
        record += tableRecord.mid(table.fields[field].offset, table.fields[field].width);
    record += tableRecord.left(table.keyLength());
    record += FieldCodec::encodeInteger(block, 2);
    return record;
}

std::optional<int> Layout::compare(const TableHeader &x, const QByteArray &left, const QByteArray &right) const
{
    // Only the key fields are compared, so Blk Num never decides the order. Alpha text ends at the
    // first NUL within the width.
    for (int i = 0; i < keyFields; ++i) {
        const ParadoxField &field = x.fields[i];
        int order = 0;
        if (field.letter == 'A') {
            const QByteArrayView a(left.constData() + field.offset, qsizetype(qstrnlen(left.constData() + field.offset, field.width)));
            const QByteArrayView b(right.constData() + field.offset, qsizetype(qstrnlen(right.constData() + field.offset, field.width)));
            if (KeyOrder::isShared(a) && KeyOrder::isShared(b)) {
                // Blank, digits and capitals lie in byte order under every driver; no text is decoded.
                order = a.compare(b);
            } else {
                const std::optional<int> compared = this->order.compare(
                    FieldCodec::decode(field, left.constData() + field.offset, x.codePage).toString(),
                    FieldCodec::decode(field, right.constData() + field.offset, x.codePage).toString());
                if (!compared)
                    return std::nullopt;
                order = *compared;
            }
        } else {
            order = std::memcmp(left.constData() + field.offset, right.constData() + field.offset, size_t(field.width));
        }
        // descending has entries only for the indexed fields, so the table key fields after them
        // always sort ascending. The result is reduced to -1 or 1.
        if (order != 0)
            return (i < descending.size() && descending[i]) ? (order < 0 ? 1 : -1) : (order < 0 ? -1 : 1);
    }
    return 0;
}

// The parts are decoded with the X file's code page and joined as "a / b".
QString Layout::show(const TableHeader &x, const QByteArray &key) const
{
    QStringList parts;
    for (int i = 0; i < keyFields; ++i)
        parts.append(FieldCodec::decode(x.fields[i], key.constData() + x.fields[i].offset, x.codePage).toString());
    return parts.join(QLatin1String(" / "));
}

} // namespace SecondaryIndex
