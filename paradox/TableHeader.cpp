#include "paradox/TableHeader.h"

#include "logbook/Failure.h"
#include "paradox/CodePage.h"
#include "paradox/ParadoxBytes.h"

#include <algorithm>

using namespace ParadoxBytes;

namespace TableHeaderParser {

namespace {

struct TypeCode
{
    int code;
    char letter;
};

constexpr TypeCode typeCodes[] = {
    {0x01, 'A'}, {0x02, 'D'}, {0x03, 'S'}, {0x04, 'I'}, {0x05, '$'}, {0x06, 'N'}, {0x09, 'L'},
    {0x0C, 'M'}, {0x0D, 'B'}, {0x0E, 'F'}, {0x0F, 'O'}, {0x10, 'G'}, {0x14, 'T'}, {0x15, '@'},
    {0x16, '+'}, {0x17, '#'}, {0x18, 'Y'},
};

[[noreturn]] void damaged(const QString &fileName, const QString &what)
{
    throw EngineError(QStringLiteral("Die Paradox-Datei %1 ist beschädigt oder kein Paradox-Format: %2.")
                          .arg(fileName, what));
}

// Field names follow the descriptors, the name pointers and the table name.
void readFieldNames(TableHeader &header, int descriptorsAt)
{
    const int fieldCount = int(header.fields.size());
    const int tableNameLength = header.versionId >= 12 ? 261 : 79;
    int at = descriptorsAt + 2 * fieldCount + 4 + 4 * fieldCount + tableNameLength;
    for (ParadoxField &field : header.fields) {
        const int end = header.bytes.indexOf('\0', at);
        if (at >= header.bytes.size() || end < 0)
            damaged(header.fileName, QStringLiteral("Feldnamen fehlen"));
        const QByteArray name = header.bytes.mid(at, end - at);
        // Plain ASCII names read the same in every code page a driver may use.
        if (header.codePage == 0 && std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; }))
            throw EngineError(header.textRefusal());
        field.name = CodePage::decode(header.codePage, name);
        at = end + 1;
    }
}

void readSortName(TableHeader &header)
{
    const int at = 0x58 + u16(header.bytes, 0x6E);
    if (u16(header.bytes, 0x6E) == 0 || at >= header.bytes.size())
        return;
    const int end = header.bytes.indexOf('\0', at);
    if (end > at)
        header.sortName = QString::fromLatin1(header.bytes.mid(at, end - at));
}

void readFields(TableHeader &header, int fieldCount)
{
    const int descriptorsAt = header.hasDataHeader() && !header.isIndex() ? 0x78 : 0x58;
    if (descriptorsAt + 2 * fieldCount > header.headerSize)
        damaged(header.fileName, QStringLiteral("Feldbeschreibungen passen nicht in den Kopf"));
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        ParadoxField field;
        field.letter = letterOfTypeCode(u8(header.bytes, descriptorsAt + 2 * i));
        field.descriptorSize = u8(header.bytes, descriptorsAt + 2 * i + 1);
        field.width = fieldWidth(field.letter, field.descriptorSize);
        if (field.width == 0)
            damaged(header.fileName, QStringLiteral("Feld %1 hat einen unbekannten Typ").arg(i + 1));
        field.offset = offset;
        offset += field.width;
        header.fields.append(field);
    }
    const int expected = header.isIndex() ? offset + 6 : offset;
    if (expected != header.recordSize)
        damaged(header.fileName, QStringLiteral("Satzlänge passt nicht zu den Feldern"));
    if (!header.isIndex())
        readFieldNames(header, descriptorsAt);
}

// Level-3 tables have no code-page field; the language driver's code names the code page where
// it is known: ascii and intl (437), and the Cyrillic driver 0xC0 (866).
int codePageOfDriver(quint8 sortCode)
{
    switch (sortCode) {
    case 0x00: case 0xB7:
        return 437;
    case 0xC0:
        return 866;
    default:
        return 0;
    }
}

} // namespace

char letterOfTypeCode(int code)
{
    for (const TypeCode &type : typeCodes)
        if (type.code == code)
            return type.letter;
    return '?';
}

int typeCodeOfLetter(char letter)
{
    for (const TypeCode &type : typeCodes)
        if (type.letter == letter)
            return type.code;
    return 0;
}

int fieldWidth(char letter, int size)
{
    switch (letter) {
    case 'A': case 'Y':
        return size >= 1 ? size : 0;
    case 'D': case 'I': case 'T': case '+':
        return size == 4 ? 4 : 0;
    case 'S':
        return size == 2 ? 2 : 0;
    case '$': case 'N': case '@':
        return size == 8 ? 8 : 0;
    case 'L':
        return size == 1 ? 1 : 0;
    case '#':
        return size <= 32 ? 17 : 0;
    case 'M': case 'B': case 'F': case 'O': case 'G':
        return size >= 10 ? size : 0;
    default:
        return 0;
    }
}

bool holdsItsBlocks(const TableHeader &header, qint64 fileSize)
{
    return header.fileBlocks == 0 ? fileSize >= header.headerSize : fileSize >= header.blockOffset(header.fileBlocks) + 6;
}

TableHeader parse(const QString &fileName, const QByteArray &start, qint64 fileSize, bool checkLength)
{
    TableHeader header;
    header.fileName = fileName;
    if (start.size() < 0x58)
        damaged(fileName, QStringLiteral("die Datei ist kürzer als ein Tabellenkopf"));
    header.recordSize = u16(start, 0x00);
    header.headerSize = u16(start, 0x02);
    header.fileType = u8(start, 0x04);
    const int blockKilobytes = u8(start, 0x05);
    header.versionId = u8(start, 0x39);
    if (header.headerSize < 0x58 || header.headerSize > start.size())
        damaged(fileName, QStringLiteral("ungültige Kopfgröße"));
    header.bytes = start.left(header.headerSize);
    if (header.recordSize <= 0)
        damaged(fileName, QStringLiteral("ungültige Satzlänge"));
    if (header.fileType < 0 || header.fileType > 8)
        damaged(fileName, QStringLiteral("Dateityp %1 wird nicht gelesen").arg(header.fileType));
    if (blockKilobytes < 1 || blockKilobytes > 32 || (blockKilobytes > 4 && (blockKilobytes & (blockKilobytes - 1))))
        damaged(fileName, QStringLiteral("ungültige Blockgröße"));
    if (header.versionId < 3 || header.versionId > 12)
        damaged(fileName, QStringLiteral("unbekannte Tabellenstufe"));
    header.blockSize = blockKilobytes * 1024;
    if (header.recordSize > header.blockSize - 6)
        damaged(fileName, QStringLiteral("ein Satz ist größer als ein Block"));
    header.recordCount = u32(start, TableHeader::RecordCount);
    header.usedBlocks = u16(start, TableHeader::UsedBlocks);
    header.fileBlocks = u16(start, TableHeader::FileBlocks);
    header.firstBlock = u16(start, TableHeader::FirstBlock);
    header.lastBlock = u16(start, TableHeader::LastBlock);
    header.indexRoot = u16(start, TableHeader::IndexRoot);
    header.indexLevels = u8(start, TableHeader::IndexLevels);
    header.keyFields = i16(start, 0x23);
    header.sortCode = u8(start, 0x29);
    header.firstFreeBlock = u16(start, TableHeader::FirstFreeBlock);
    if (checkLength && !holdsItsBlocks(header, fileSize))
        damaged(fileName, QStringLiteral("die Datei ist kürzer, als der Kopf angibt"));
    if (header.usedBlocks > header.fileBlocks || header.firstBlock > header.fileBlocks
        || header.lastBlock > header.fileBlocks || header.firstFreeBlock > header.fileBlocks)
        damaged(fileName, QStringLiteral("Blockzahlen im Kopf passen nicht zusammen"));
    const bool encrypted = header.hasDataHeader() && !header.isIndex() ? u32(start, 0x5C) != 0 : u32(start, 0x25) != 0;
    if (encrypted)
        throw EngineError(QStringLiteral("Die Paradox-Tabelle %1 ist verschlüsselt und kann nicht gelesen werden.").arg(fileName));
    if (header.hasDataHeader() && !header.isIndex()) {
        header.codePage = u16(start, 0x6A);
        readSortName(header);
    } else if (!header.hasDataHeader()) {
        header.codePage = codePageOfDriver(header.sortCode);
    }
    if (header.codePage != 0 && !CodePage::isSupported(header.codePage))
        throw EngineError(QStringLiteral("Die Paradox-Tabelle %1 verwendet die Codepage %2, die nicht unterstützt wird.")
                              .arg(fileName)
                              .arg(header.codePage));
    const int fieldCount = i16(start, 0x21);
    if (fieldCount < 1 || fieldCount > 255 || header.keyFields < 0 || header.keyFields > fieldCount)
        damaged(fileName, QStringLiteral("ungültige Feldzahl"));
    readFields(header, fieldCount);
    return header;
}

} // namespace TableHeaderParser

int TableHeader::keyLength() const
{
    int length = 0;
    for (int i = 0; i < keyFields && i < fields.size(); ++i)
        length += fields[i].width;
    return length;
}

QString TableHeader::textRefusal() const
{
    if (codePage != 0)
        return QString();
    return QStringLiteral("Die Paradox-Tabelle %1 hat den Sprachtreiber 0x%2, dessen Codepage nicht bekannt ist; "
                          "ihre Texte werden nicht gelesen.")
        .arg(fileName, QString::number(sortCode, 16).rightJustified(2, u'0').toUpper());
}

QString TableHeader::writeRefusal() const
{
    if (versionId < 5)
        return QStringLiteral("Tabellen der Stufe 3 werden nur gelesen");
    if (ParadoxBytes::u8(bytes, 0x14) != 0 || ParadoxBytes::u8(bytes, 0x2A) != 0)
        return QStringLiteral("die Tabelle muss erst neu aufgebaut werden");
    if (ParadoxBytes::u8(bytes, 0x4F) != 0)
        return QStringLiteral("die Indizes der Tabelle sind veraltet");
    if (ParadoxBytes::u8(bytes, 0x38) != 0)
        return QStringLiteral("die Tabelle ist schreibgeschützt");
    if (ParadoxBytes::u8(bytes, 0x3D) != 0)
        return QStringLiteral("die Tabelle hat Zusatzkennwörter");
    return QString();
}
