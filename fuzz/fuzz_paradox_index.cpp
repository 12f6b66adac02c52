// Reads a keyed table with a secondary index from arbitrary bytes: the input holds wege.DB,
// wege.PX, wege.MB, wege.X03 and wege.Y03, the first four each after a 4-byte little-endian length.
// Damaged files must give an EngineError, never a crash or a read past a file; so must planning
// the two changes with the index kept (the plans are not applied).
#include "logbook/Failure.h"
#include "paradox/ParadoxTable.h"
#include "paradox/SecondaryIndex.h"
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

// The next part of `input` after its length; the last part takes the rest.
QByteArray takePart(QByteArray &input, bool last)
{
    if (last || input.size() < 4) {
        const QByteArray rest = input;
        input.clear();
        return rest;
    }
    const quint32 length = quint32(uint8_t(input[0])) | quint32(uint8_t(input[1])) << 8 | quint32(uint8_t(input[2])) << 16
        | quint32(uint8_t(input[3])) << 24;
    const QByteArray part = input.mid(4, qsizetype(qMin<quint32>(length, quint32(input.size() - 4))));
    input.remove(0, 4 + part.size());
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDir dir(folder.path());
    const QStringList names{QStringLiteral("wege.DB"), QStringLiteral("wege.PX"), QStringLiteral("wege.MB"),
                            QStringLiteral("wege.X03"), QStringLiteral("wege.Y03")};
    for (int i = 0; i < names.size(); ++i)
        writeFile(dir.filePath(names[i]), takePart(input, i == names.size() - 1));
    const QString table = dir.filePath(names[0]);
    const SecondaryIndex::Files index{dir.filePath(names[3]), dir.filePath(names[4])};
    try {
        const ParadoxTable x(index.x, index.y, QString());
        (void)x.allRecords();
        (void)x.leafEntries();
    } catch (const EngineError &) {
    }
    try {
        const ParadoxTable opened(table);
        const QList<ParadoxField> &fields = opened.header().fields;
        (void)SecondaryIndex::layoutOf(opened.header(), ParadoxTable(index.x, index.y, QString()).header());
        const QList<QByteArray> records = opened.allRecords();
        if (!records.isEmpty() && fields.last().isBlob())
            if (const auto location = TableChange::locate(opened, opened.text(records.first(), 0)))
                (void)TableChange::replaceField(opened, *location, int(fields.size()) - 1, QStringLiteral("neu"), {index});
        QVariantList values(fields.size());
        values[0] = QStringLiteral("SS00002a01");
        (void)TableChange::insert(opened, values, {index});
        values[0] = QStringLiteral("SS00001001");
        (void)TableChange::insert(opened, values, {index});
    } catch (const EngineError &) {
    }
    return 0;
}
