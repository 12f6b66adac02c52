// Reads a Paradox table from arbitrary bytes: the input holds the .DB and the .MB (a 4-byte
// little-endian length of the .DB part first). A damaged table must give an EngineError, never a
// crash or a read past a file; so must planning the import's two changes on it (the plans are
// not applied).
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.size() < 4)
        return 0;
    const quint32 tableLength = quint32(uint8_t(input[0])) | quint32(uint8_t(input[1])) << 8
        | quint32(uint8_t(input[2])) << 16 | quint32(uint8_t(input[3])) << 24;
    const QByteArray rest = input.mid(4);
    const QByteArray table = rest.left(qsizetype(qMin<quint32>(tableLength, quint32(rest.size()))));
    const QString tablePath = QDir(folder.path()).filePath(QStringLiteral("wege.DB"));
    writeFile(tablePath, table);
    writeFile(QDir(folder.path()).filePath(QStringLiteral("wege.MB")), rest.mid(table.size()));
    try {
        const LogbookTable read = ParadoxContents::readTable(tablePath);
        const ParadoxTable opened(tablePath);
        if (!read.rows.isEmpty() && opened.header().keyFields == 1)
            (void)opened.descend(read.rows.first().value(0).toString());
        const QList<ParadoxField> &fields = opened.header().fields;
        if (!read.rows.isEmpty() && fields.last().isBlob())
            if (const auto location = TableChange::locate(opened, read.rows.first().value(0).toString()))
                (void)TableChange::replaceField(opened, *location, int(fields.size()) - 1, QString(3000, u'n'));
        QVariantList values(fields.size());
        values[0] = QStringLiteral("SS00001999");
        (void)TableChange::insert(opened, values);
    } catch (const EngineError &) {
    }
    return 0;
}
