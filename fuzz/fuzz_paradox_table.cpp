// Reads a Paradox table from arbitrary bytes: the input holds the .DB and the .MB (a 4-byte
// little-endian length of the .DB part first). Two high bits of that length add cases: bit 31, a
// .PX follows the .DB (its own 4-byte length first); bit 30, the table has no .MB at all. A
// damaged table must give an EngineError, never a crash or a read past a file; so must planning
// the import's two changes on it (the plans are not applied).
#include "logbook/Failure.h"
#include "paradox/ParadoxContents.h"
#include "paradox/ParadoxTable.h"
#include "paradox/TableChange.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

quint32 lengthAt(const QByteArray &bytes, int at)
{
    return quint32(uint8_t(bytes[at])) | quint32(uint8_t(bytes[at + 1])) << 8 | quint32(uint8_t(bytes[at + 2])) << 16
        | quint32(uint8_t(bytes[at + 3])) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.size() < 4)
        return 0;
    const quint32 lengthWord = lengthAt(input, 0);
    const quint32 tableLength = lengthWord & 0x3FFFFFFFu;
    QByteArray rest = input.mid(4);
    const QByteArray table = rest.left(qsizetype(qMin<quint32>(tableLength, quint32(rest.size()))));
    rest = rest.mid(table.size());
    const QDir directory(folder.path());
    const QString tablePath = directory.filePath(QStringLiteral("wege.DB"));
    writeFile(tablePath, table);
    QFile::remove(directory.filePath(QStringLiteral("wege.PX")));
    if ((lengthWord & 0x80000000u) && rest.size() >= 4) {
        const quint32 indexLength = lengthAt(rest, 0);
        const QByteArray index = rest.mid(4, qsizetype(qMin<quint32>(indexLength, quint32(rest.size() - 4))));
        writeFile(directory.filePath(QStringLiteral("wege.PX")), index);
        rest = rest.mid(4 + index.size());
    }
    QFile::remove(directory.filePath(QStringLiteral("wege.MB")));
    if (!(lengthWord & 0x40000000u))
        writeFile(directory.filePath(QStringLiteral("wege.MB")), rest);
    try {
        (void)ParadoxContents::readTable(tablePath);
    } catch (const EngineError &) {
    }
    // The changes are planned even where reading the whole table failed (a value in a missing
    // memo file, a text in an unknown code page): each must refuse cleanly on its own.
    try {
        const ParadoxTable opened(tablePath);
        QByteArray first;
        opened.walk(0, [&first](const QByteArray &record) {
            first = record;
            return false;
        });
        const QString key = first.isEmpty() ? QStringLiteral("SS00001001") : opened.text(first, 0);
        if (opened.header().keyFields == 1)
            (void)opened.descend(key);
        const QList<ParadoxField> &fields = opened.header().fields;
        if (fields.last().isBlob())
            if (const auto location = TableChange::locate(opened, key))
                for (const QString &text : {QStringLiteral("kurz"), QString(3000, u'n')}) {
                    try {
                        (void)TableChange::replaceField(opened, *location, int(fields.size()) - 1, text);
                    } catch (const EngineError &) {
                    }
                }
        QVariantList values(fields.size());
        values[0] = QStringLiteral("SS00001999");
        (void)TableChange::insert(opened, values);
    } catch (const EngineError &) {
    }
    return 0;
}
