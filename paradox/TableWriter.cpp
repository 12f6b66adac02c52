#include "paradox/TableWriter.h"

#include "logbook/Failure.h"
#include "paradox/BlobStore.h"
#include "paradox/CodePage.h"
#include "paradox/FieldCodec.h"
#include "paradox/IndexBuilder.h"
#include "paradox/KeyOrder.h"
#include "paradox/ParadoxBytes.h"
#include "paradox/ParadoxTable.h"
#include "paradox/SecondaryIndex.h"
#include "paradox/TableHeader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>

using namespace ParadoxBytes;

namespace TableWriter {

namespace {

constexpr int HeaderSize = 0x800;

int versionOf(int level)
{
    return level <= 3 ? 3 : level == 4 ? 9 : level == 5 ? 11 : 12;
}

int fixedSize(char letter)
{
    switch (letter) {
    case 'S':
        return 2;
    case 'L':
        return 1;
    case 'N': case '$': case '@':
        return 8;
    default:
        return 4;
    }
}

QList<ParadoxField> fieldsOf(const LogbookTable &table)
{
    QList<ParadoxField> fields;
    int offset = 0;
    for (const LogbookField &source : table.fields) {
        ParadoxField field;
        field.name = source.name;
        field.letter = source.type;
        const bool blob = field.isBlob();
        const bool sized = field.letter == 'A' || field.letter == 'Y' || field.letter == '#';
        field.descriptorSize = blob ? source.size + 10 : sized ? source.size : fixedSize(field.letter);
        field.width = TableHeaderParser::fieldWidth(field.letter, field.descriptorSize);
        if (field.width == 0 || field.descriptorSize > 255)
            throw EngineError(QStringLiteral("Feld %1: Typ %2 mit Größe %3 gibt es in Paradox nicht.")
                                  .arg(source.name, QChar::fromLatin1(source.type))
                                  .arg(source.size));
        field.offset = offset;
        offset += field.width;
        fields.append(field);
    }
    return fields;
}

// Header of a new .DB (or of the .PX when `index`): the layout of TableHeader, filled as the
// engine fills it for a new table.
QByteArray newHeader(const QString &tableName, const QList<ParadoxField> &fields, int keyFields, const Options &options,
                     bool index, int codePage)
{
    const int version = versionOf(options.level);
    const bool dataHeader = version >= 5 && !index;
    QByteArray header(HeaderSize, '\0');
    int recordSize = 0;
    for (const ParadoxField &field : fields)
        recordSize += field.width;
    put16(header, 0x00, quint16(index ? recordSize + 6 : recordSize));
    put16(header, 0x02, HeaderSize);
    put8(header, 0x04, index ? 1 : keyFields > 0 ? 0 : 2);
    put8(header, 0x05, quint8(index ? options.indexBlockKilobytes : options.blockKilobytes));
    put16(header, TableHeader::IndexRoot, index ? 1 : 0);
    put16(header, 0x21, quint16(fields.size()));
    put16(header, 0x23, quint16(index ? 0 : keyFields));
    put32(header, 0x25, version >= 5 && !index ? 0xFF00FF00u : 0);
    put8(header, 0x29, options.sortCode);
    put8(header, TableHeader::TableStamp, 2);
    put8(header, 0x39, quint8(version));
    if (!index)
        header.replace(0x3E, 2, QByteArray::fromHex("1F0F"));
    put8(header, 0x56, index ? 0 : 0x20);
    int at = dataHeader ? 0x78 : 0x58;
    for (const ParadoxField &field : fields) {
        put8(header, at++, quint8(TableHeaderParser::typeCodeOfLetter(field.letter)));
        put8(header, at++, quint8(field.descriptorSize));
    }
    at += 4 + (index ? 0 : 4 * int(fields.size()));
    bool ok = false;
    const QByteArray name = CodePage::encode(codePage, tableName, &ok).left(version >= 12 ? 260 : 78);
    header.replace(at, int(name.size()), name);
    at += version >= 12 ? 261 : 79;
    if (index) {
        put16(header, 0x51, quint16(at));
        return header;
    }
    for (const ParadoxField &field : fields) {
        const QByteArray encoded = CodePage::encode(codePage, field.name, &ok);
        if (!ok || encoded.isEmpty() || encoded.contains('\0'))
            throw EngineError(QStringLiteral("Der Feldname %1 passt nicht in die Codepage %2.").arg(field.name).arg(codePage));
        header.replace(at, int(encoded.size()), encoded);
        at += int(encoded.size()) + 1;
    }
    if (!dataHeader)
        return header;
    put16(header, 0x66, quint16(at - 0x58));
    for (int i = 0; i < fields.size(); ++i, at += 2)
        put16(header, at, quint16(i + 1));
    put16(header, 0x6E, quint16(at - 0x58));
    const QByteArray sortName = options.sortName.toLatin1();
    header.replace(at, int(sortName.size()), sortName);
    at += int(sortName.size()) + 1;
    put16(header, 0x51, quint16(at));
    const quint16 versionWord = options.level == 4 ? 0x0109 : options.level == 5 ? 0x010B : 0x010C;
    put16(header, 0x58, versionWord);
    put16(header, 0x5A, versionWord);
    put32(header, TableHeader::UpdateTime, quint32(QDateTime::currentSecsSinceEpoch()));
    put16(header, 0x64, quint16(fields.size() + 1));
    put16(header, 0x6A, quint16(codePage));
    put8(header, 0x6C, 1);
    put8(header, 0x6D, 1);
    if (at > HeaderSize)
        throw EngineError(QStringLiteral("Die Feldnamen der Tabelle %1 passen nicht in den Tabellenkopf.").arg(tableName));
    return header;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw EngineError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(path, file.errorString()));
}

QByteArray encodedValue(const ParadoxField &field, const QVariant &value, int codePage, PatchedFile &memo)
{
    if (!field.isBlob())
        return FieldCodec::encode(field, value, codePage);
    bool ok = true;
    QByteArray content = value.typeId() == QMetaType::QString ? CodePage::encode(codePage, value.toString(), &ok) : value.toByteArray();
    if (!ok)
        throw EngineError(QStringLiteral("Ein Text im Feld %1 passt nicht in die Codepage %2.").arg(field.name).arg(codePage));
    if (content.isEmpty() && value.isNull())
        return QByteArray(field.width, '\0');
    if (field.letter == 'G')
        content = BlobStore::withGraphicPrefix(content);
    return BlobStore::store(memo, QByteArray(field.width, '\0'), content);
}

// A keyed table's rows in the key order of its driver; two keys the driver holds equal are refused.
QList<QVariantList> sortedRows(const LogbookTable &table, const KeyOrder &order)
{
    QList<QVariantList> rows = table.rows;
    if (table.keyFields == 0)
        return rows;
    if (table.keyFields != 1 || table.fields.first().type != 'A')
        throw EngineError(QStringLiteral("Die Tabelle %1: nur ein Alpha-Feld als Schlüssel wird geschrieben.").arg(table.name));
    for (const QVariantList &row : rows)
        if (row.isEmpty() || !order.knows(row.first().toString()))
            throw EngineError(QStringLiteral("Die Tabelle %1: die Stelle des Schlüssels „%2“ ist unter dem Sprachtreiber %3 "
                                             "nicht sicher bekannt.")
                                  .arg(table.name, row.value(0).toString(), order.driverName()));
    QList<std::pair<QByteArray, QVariantList>> keyed;
    for (const QVariantList &row : std::as_const(rows))
        keyed.append({order.sortKey(row.first().toString()).value_or(QByteArray()), row});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                            [](char x, char y) { return quint8(x) < quint8(y); });
    });
    for (int i = 0; i < keyed.size(); ++i)
        rows[i] = keyed[i].second;
    for (int i = 1; i < keyed.size(); ++i)
        if (keyed[i - 1].first == keyed[i].first)
            throw EngineError(QStringLiteral("Die Tabelle %1: die Schlüssel „%2“ und „%3“ sind unter dem Sprachtreiber %4 gleich.")
                                  .arg(table.name, rows[i - 1].first().toString(), rows[i].first().toString(), order.driverName()));
    return rows;
}

} // namespace

void write(const QString &folder, const QString &baseName, const LogbookTable &table, const Options &options,
           const QString &suffixCase)
{
    const QList<ParadoxField> fields = fieldsOf(table);
    // Level-3 tables have no code-page field: their driver names it.
    const int codePage = options.level > 3 ? options.codePage : options.sortCode == 0xC0 ? 866 : 437;
    QByteArray header = newHeader(baseName + u'.' + suffixCase, fields, table.keyFields, options, false, codePage);
    const TableHeader parsed = TableHeaderParser::parse(baseName, header, HeaderSize);
    const QList<QVariantList> rows = sortedRows(table, KeyOrder(parsed));
    const bool lower = suffixCase.at(0).isLower();
    const QDir directory(folder);
    const QString memoPath = directory.filePath(baseName + (lower ? QStringLiteral(".mb") : QStringLiteral(".MB")));
    QFile::remove(memoPath);
    PatchedFile memo(memoPath);
    memo.write(0, BlobStore::newFileHeader());
    const int perBlock = options.recordsPerBlock > 0 ? qMin(options.recordsPerBlock, parsed.capacity()) : parsed.capacity();
    QByteArray blocks;
    QList<ParadoxTable::IndexEntry> leaves;
    qint64 autoIncrement = 0;
    for (int start = 0; start < rows.size(); start += perBlock) {
        const int number = start / perBlock + 1;
        const int count = int(qMin<qsizetype>(perBlock, rows.size() - start));
        QByteArray block(parsed.blockSize, '\0');
        put16(block, 0, quint16(start + perBlock < rows.size() ? number + 1 : 0));
        put16(block, 2, quint16(number - 1));
        put16(block, 4, quint16(qint16((count - 1) * parsed.recordSize)));
        for (int r = 0; r < count; ++r) {
            const QVariantList &row = rows[start + r];
            QByteArray record;
            for (int f = 0; f < fields.size(); ++f) {
                const QVariant value = row.value(f);
                if (fields[f].letter == '+')
                    autoIncrement = qMax(autoIncrement, value.toLongLong());
                try {
                    record += encodedValue(fields[f], value, codePage, memo);
                } catch (const EngineError &error) {
                    // Keyed rows are written in key order, so they are named by their key.
                    const QString where = table.keyFields > 0 ? QStringLiteral("Satz mit dem Schlüssel %1").arg(row.value(0).toString())
                                                              : QStringLiteral("Zeile %1").arg(start + r + 1);
                    throw EngineError(QStringLiteral("Tabelle %1, %2, Feld %3: %4").arg(table.name, where, fields[f].name, error.message()));
                }
            }
            block.replace(6 + r * parsed.recordSize, parsed.recordSize, record);
        }
        if (table.keyFields > 0)
            leaves.append({block.mid(6, parsed.keyLength()), number, count});
        blocks += block;
    }
    const int blockCount = int(blocks.size() / parsed.blockSize);
    if (blockCount > 0xFFFF)
        throw EngineError(QStringLiteral("Die Tabelle %1 ist für diese Blockgröße zu groß.").arg(table.name));
    put32(header, TableHeader::RecordCount, quint32(rows.size()));
    put16(header, TableHeader::UsedBlocks, quint16(blockCount));
    put16(header, TableHeader::FileBlocks, quint16(blockCount));
    put16(header, TableHeader::MaxBlocks, quint16(blockCount));
    put16(header, TableHeader::FirstBlock, quint16(blockCount > 0 ? 1 : 0));
    put16(header, TableHeader::LastBlock, quint16(blockCount));
    if (parsed.versionId >= 5)
        put32(header, TableHeader::AutoIncrement, quint32(autoIncrement));
    writeFile(directory.filePath(baseName + u'.' + suffixCase), header + blocks);
    if (table.keyFields > 0) {
        QByteArray indexHeader = newHeader(baseName + u'.' + suffixCase, fields.mid(0, table.keyFields), 0, options, true, codePage);
        const quint8 offset = options.sortCode == 0 ? 0 : quint8(options.sortCode + 2);
        put8(indexHeader, TableHeader::IndexStamp, addStamp(u8(header, TableHeader::TableStamp), offset));
        writeFile(directory.filePath(baseName + (lower ? QStringLiteral(".px") : QStringLiteral(".PX"))),
                  IndexBuilder::build(indexHeader, options.indexBlockKilobytes * 1024, leaves));
    }
    if (std::any_of(fields.begin(), fields.end(), [](const ParadoxField &field) { return field.isBlob(); }))
        writeFile(memoPath, memo.read(0, int(memo.size())));
}

std::pair<QString, QString> writeSecondaryIndex(const QString &folder, const QString &baseName, const SecondaryOptions &options)
{
    const QString dbPath = findTableFile(folder, baseName + QStringLiteral(".db"));
    if (dbPath.isEmpty())
        throw EngineError(QStringLiteral("Die Tabelle %1 fehlt im Ordner %2.").arg(baseName, folder));
    const ParadoxTable table(dbPath);
    const TableHeader &header = table.header();
    if (header.keyFields < 1 || !header.hasDataHeader())
        throw EngineError(QStringLiteral("Die Tabelle %1 hat keinen Schlüssel.").arg(dbPath));
    QList<ParadoxField> fields;
    QList<quint16> numbers;
    for (int i = 0; i < options.fields.size(); ++i) {
        const int field = table.fieldIndex(options.fields[i]);
        if (field < 0)
            throw EngineError(QStringLiteral("Feld %1 fehlt in der Tabelle %2.").arg(options.fields[i], dbPath));
        fields.append(header.fields[field]);
        numbers.append(quint16((field + 1) | (options.descending.value(i) ? 0x8000 : 0)));
    }
    for (int j = 0; j < header.keyFields; ++j)
        fields.append(header.fields[j]);
    ParadoxField blockNumber;
    blockNumber.name = QStringLiteral("Blk Num");
    blockNumber.letter = 'S';
    blockNumber.descriptorSize = 2;
    blockNumber.width = 2;
    fields.append(blockNumber);
    int offset = 0;
    for (ParadoxField &field : fields)
        field.offset = std::exchange(offset, offset + field.width);
    const int indexed = int(options.fields.size());
    const QString suffix = options.composite ? QStringLiteral("G0") : QStringLiteral("%1").arg(numbers.value(0) & 0x7FFF, 2, 10, QLatin1Char('0'));
    const QString xName = baseName + QStringLiteral(".X") + suffix;
    const QString yName = baseName + QStringLiteral(".Y") + suffix;
    Options tableOptions;
    tableOptions.level = header.versionId >= 12 ? 7 : header.versionId >= 10 ? 5 : 4;
    tableOptions.blockKilobytes = header.blockSize / 1024;
    tableOptions.indexBlockKilobytes = options.indexBlockKilobytes;
    tableOptions.sortCode = header.sortCode;
    tableOptions.sortName = header.sortName;

    // The X header: a table header with the index's file type, field numbers and stamps.
    QByteArray xHeader = newHeader(xName, fields, indexed + header.keyFields, tableOptions, false, header.codePage);
    put8(xHeader, 0x04, quint8(options.composite ? (options.maintained ? 8 : 6) : (options.maintained ? 5 : 3)));
    put8(xHeader, 0x15, quint8(numbers.value(0) & 0x7FFF));
    const int numbersAt = 0x58 + u16(xHeader, 0x66);
    quint16 largest = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const quint16 entry = i < indexed ? numbers[i] : quint16(i + 1);
        put16(xHeader, numbersAt + 2 * i, entry);
        largest = qMax<quint16>(largest, entry & 0x7FFF);
    }
    put16(xHeader, 0x64, quint16(largest + 1));
    put8(xHeader, 0x55, quint8(options.composite && tableOptions.level == 7 ? 0x01 : 0x00));
    put8(xHeader, TableHeader::IndexStamp, 0xFF);
    put8(xHeader, 0x2E, u8(header.bytes, 0x2E));
    put8(xHeader, TableHeader::PrimaryStampCopy, u8(table.indexHeader().bytes, TableHeader::IndexStamp));
    const TableHeader xParsed = TableHeaderParser::parse(xName, xHeader, HeaderSize);
    const SecondaryIndex::Layout layout = SecondaryIndex::layoutOf(header, xParsed);

    QList<QByteArray> records;
    for (int number = header.firstBlock; number != 0;) {
        const ParadoxTable::Block block = table.readBlock(number);
        for (int i = 0; i < block.count; ++i)
            records.append(layout.record(header, xParsed, block.record(i, header.recordSize), number));
        number = block.next;
    }
    std::stable_sort(records.begin(), records.end(), [&](const QByteArray &a, const QByteArray &b) {
        const std::optional<int> order = layout.compare(xParsed, a, b);
        if (!order)
            throw EngineError(QStringLiteral("Die Ordnung der Schlüssel im Index %1 ist unter dem Sprachtreiber %2 nicht sicher bekannt.")
                                  .arg(xName, layout.order.driverName()));
        return *order < 0;
    });
    const int perBlock = options.recordsPerBlock > 0 ? qMin(options.recordsPerBlock, xParsed.capacity()) : xParsed.capacity();
    QByteArray blocks;
    QList<ParadoxTable::IndexEntry> leaves;
    for (int start = 0; start < records.size(); start += perBlock) {
        const int number = start / perBlock + 1;
        const QList<QByteArray> part = records.mid(start, perBlock);
        QByteArray block(xParsed.blockSize, '\0');
        put16(block, 0, quint16(start + perBlock < records.size() ? number + 1 : 0));
        put16(block, 2, quint16(number - 1));
        put16(block, 4, quint16(qint16((part.size() - 1) * xParsed.recordSize)));
        for (int r = 0; r < part.size(); ++r)
            block.replace(6 + r * xParsed.recordSize, xParsed.recordSize, part[r]);
        leaves.append({part.first().left(xParsed.keyLength()), number, int(part.size())});
        blocks += block;
    }
    const int blockCount = int(blocks.size() / xParsed.blockSize);
    put32(xHeader, TableHeader::RecordCount, quint32(records.size()));
    put16(xHeader, TableHeader::UsedBlocks, quint16(blockCount));
    put16(xHeader, TableHeader::FileBlocks, quint16(blockCount));
    put16(xHeader, TableHeader::MaxBlocks, quint16(blockCount));
    put16(xHeader, TableHeader::FirstBlock, quint16(blockCount > 0 ? 1 : 0));
    put16(xHeader, TableHeader::LastBlock, quint16(blockCount));
    put32(xHeader, TableHeader::AutoIncrement, 0);
    const QDir directory(folder);
    const QString xPath = directory.filePath(xName);
    const QString yPath = directory.filePath(yName);
    writeFile(xPath, xHeader + blocks);

    QByteArray yHeader = newHeader(yName, fields.mid(0, indexed + header.keyFields), 0, tableOptions, true, header.codePage);
    put8(yHeader, 0x04, quint8(options.composite ? 7 : 4));
    const quint8 offsetOfDriver = header.sortCode == 0 ? 0 : quint8(header.sortCode + 2);
    put8(yHeader, TableHeader::IndexStamp, addStamp(u8(xHeader, TableHeader::TableStamp), offsetOfDriver));
    writeFile(yPath, IndexBuilder::build(yHeader, options.indexBlockKilobytes * 1024, leaves));
    return {xPath, yPath};
}

} // namespace TableWriter
