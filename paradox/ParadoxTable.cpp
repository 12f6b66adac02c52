#include "paradox/ParadoxTable.h"

#include "logbook/Failure.h"
#include "paradox/BlobStore.h"
#include "paradox/CodePage.h"
#include "paradox/FieldCodec.h"
#include "paradox/KeyOrder.h"
#include "paradox/ParadoxBytes.h"

#include <QDir>
#include <QFileInfo>

using namespace ParadoxBytes;

namespace {

constexpr int MaxIndexLevels = 16;

[[noreturn]] void damaged(const QString &fileName, const QString &what)
{
    throw EngineError(QStringLiteral("Die Paradox-Datei %1 ist beschädigt: %2.").arg(fileName, what));
}

TableHeader readHeader(QFile &file)
{
    if (!file.seek(0))
        damaged(file.fileName(), file.errorString());
    QByteArray start = file.read(4);
    if (start.size() == 4) // the header's own size, then the rest of it
        start += file.read(qMax(0, int(u16(start, 2)) - 4));
    return TableHeaderParser::parse(file.fileName(), start, file.size());
}

} // namespace

QString findTableFile(const QString &folder, const QString &fileName)
{
    const QDir directory(folder);
    for (const QString &name : directory.entryList(QDir::Files))
        if (name.compare(fileName, Qt::CaseInsensitive) == 0)
            return directory.filePath(name);
    return QString();
}

ParadoxTable::ParadoxTable(const QString &dbPath)
    : ParadoxTable(dbPath, siblingOf(dbPath, QStringLiteral(".px")), siblingOf(dbPath, QStringLiteral(".mb")))
{
}

QString ParadoxTable::siblingOf(const QString &dbPath, const QString &suffix)
{
    const QFileInfo info(dbPath);
    return findTableFile(info.absolutePath(), info.completeBaseName() + suffix);
}

ParadoxTable::ParadoxTable(const QString &dbPath, const QString &indexPath, const QString &memoPath)
    : m_file(dbPath)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Die Paradox-Tabelle %1 kann nicht geöffnet werden: %2").arg(dbPath, m_file.errorString()));
    m_header = readHeader(m_file);
    if (m_header.isIndex())
        damaged(dbPath, QStringLiteral("das ist ein Index, keine Tabelle"));
    if (m_header.keyFields > 0 && (m_index = openSibling(indexPath))) {
        m_indexHeader = readHeader(*m_index);
        if (!m_indexHeader.isIndex() || m_indexHeader.fields.size() != m_header.keyFields
            || m_indexHeader.recordSize != m_header.keyLength() + 6 || m_indexHeader.indexLevels > MaxIndexLevels)
            damaged(m_index->fileName(), QStringLiteral("der Primärindex passt nicht zur Tabelle"));
    }
    for (const ParadoxField &field : m_header.fields)
        if (field.isBlob() && !m_memo)
            m_memo = openSibling(memoPath);
}

std::unique_ptr<QFile> ParadoxTable::openSibling(const QString &path) const
{
    if (path.isEmpty())
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2").arg(path, file->errorString()));
    return file;
}

int ParadoxTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_header.fields.size(); ++i)
        if (m_header.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QByteArray ParadoxTable::rawField(const QByteArray &record, int field) const
{
    const ParadoxField &definition = m_header.fields.at(field);
    return record.mid(definition.offset, definition.width);
}

QVariant ParadoxTable::value(const QByteArray &record, int field) const
{
    const ParadoxField &definition = m_header.fields.at(field);
    if (!definition.isBlob())
        return FieldCodec::decode(definition, record.constData() + definition.offset, m_header.codePage);
    const QByteArray bytes = rawField(record, field);
    if (bytes.count('\0') == bytes.size())
        return QVariant();
    QByteArray content;
    try {
        content = BlobStore::read(bytes, m_memo.get());
    } catch (const EngineError &error) {
        damaged(m_memo ? m_memo->fileName() : m_file.fileName(), error.message());
    }
    if (definition.letter == 'M' || definition.letter == 'F')
        return CodePage::decode(m_header.codePage, content);
    return content;
}

QString ParadoxTable::text(const QByteArray &record, int field) const
{
    return value(record, field).toString();
}

ParadoxTable::Block ParadoxTable::readBlockOf(QFile &file, const TableHeader &header, int number) const
{
    if (number < 1 || number > header.fileBlocks)
        damaged(file.fileName(), QStringLiteral("Block %1 liegt außerhalb der Datei").arg(number));
    Block block;
    block.number = number;
    if (!file.seek(header.blockOffset(number)))
        damaged(file.fileName(), file.errorString());
    block.bytes = file.read(header.blockSize);
    if (block.bytes.size() != header.blockSize)
        damaged(file.fileName(), QStringLiteral("Block %1 ist abgeschnitten").arg(number));
    block.next = u16(block.bytes, 0);
    block.prev = u16(block.bytes, 2);
    const int lastOffset = i16(block.bytes, 4);
    if (lastOffset < -header.recordSize || (lastOffset + header.recordSize) % header.recordSize != 0
        || (lastOffset + header.recordSize) / header.recordSize > header.capacity())
        damaged(file.fileName(), QStringLiteral("Block %1 hat eine ungültige Satzzahl").arg(number));
    block.count = (lastOffset + header.recordSize) / header.recordSize;
    return block;
}

ParadoxTable::Block ParadoxTable::readBlock(int number) const
{
    return readBlockOf(m_file, m_header, number);
}

ParadoxTable::Block ParadoxTable::readIndexBlock(int number) const
{
    return readBlockOf(*m_index, m_indexHeader, number);
}

void ParadoxTable::walk(int startBlock, const std::function<bool(const QByteArray &)> &visit) const
{
    int number = startBlock != 0 ? startBlock : m_header.firstBlock;
    int previous = -1;
    for (int steps = 0; number != 0; ++steps) {
        if (steps >= m_header.fileBlocks)
            damaged(m_file.fileName(), QStringLiteral("die Blockkette hat einen Zyklus"));
        const Block block = readBlock(number);
        if (previous >= 0 && block.prev != previous)
            damaged(m_file.fileName(), QStringLiteral("Block %1 ist falsch verkettet").arg(number));
        for (int i = 0; i < block.count; ++i)
            if (!visit(block.record(i, m_header.recordSize)))
                return;
        previous = number;
        number = block.next;
    }
}

QList<QByteArray> ParadoxTable::allRecords() const
{
    QList<QByteArray> records;
    walk(0, [&records](const QByteArray &record) {
        records.append(record);
        return true;
    });
    if (quint32(records.size()) != m_header.recordCount)
        damaged(m_file.fileName(), QStringLiteral("der Kopf nennt %1 Sätze, die Blöcke halten %2")
                                       .arg(m_header.recordCount)
                                       .arg(records.size()));
    return records;
}

QList<ParadoxTable::IndexEntry> ParadoxTable::indexEntries(int number) const
{
    const Block block = readIndexBlock(number);
    const int keyLength = m_indexHeader.recordSize - 6;
    QList<IndexEntry> entries;
    for (int i = 0; i < block.count; ++i) {
        const QByteArray record = block.record(i, m_indexHeader.recordSize);
        entries.append({record.left(keyLength), int(FieldCodec::decodeInteger(record.constData() + keyLength, 2)),
                        int(FieldCodec::decodeInteger(record.constData() + keyLength + 2, 2))});
    }
    return entries;
}

QString ParadoxTable::keyText(const QByteArray &key) const
{
    return FieldCodec::decode(m_header.fields.first(), key.constData(), m_header.codePage).toString();
}

std::optional<ParadoxTable::Descent> ParadoxTable::descend(const QString &key) const
{
    if (!m_index || m_header.keyFields != 1 || m_header.fields.first().letter != 'A')
        return std::nullopt;
    Descent descent;
    if (m_indexHeader.indexLevels == 0)
        return descent;
    const KeyOrder order(m_header);
    int number = m_indexHeader.indexRoot;
    for (int level = m_indexHeader.indexLevels; level >= 1; --level) {
        const QList<IndexEntry> entries = indexEntries(number);
        if (entries.isEmpty())
            damaged(m_index->fileName(), QStringLiteral("leerer Indexblock %1").arg(number));
        // The last entry not greater than the key; entries of unknown place between that one and
        // the first greater one leave the way open.
        int taken = 0;
        bool open = false;
        for (int i = 1; i < entries.size(); ++i) {
            const std::optional<int> compared = order.compare(keyText(entries[i].key), key);
            if (!compared) {
                open = true;
                continue;
            }
            if (*compared > 0)
                break;
            taken = i;
            open = false;
        }
        if (open)
            return std::nullopt;
        descent.path.append({number, taken});
        number = entries[taken].block;
    }
    descent.dataBlock = number;
    return descent;
}

QList<ParadoxTable::IndexEntry> ParadoxTable::leafEntries() const
{
    QList<IndexEntry> level;
    if (!m_index || m_indexHeader.indexLevels == 0)
        return level;
    level.append({QByteArray(), m_indexHeader.indexRoot, 0});
    for (int depth = m_indexHeader.indexLevels; depth >= 1; --depth) {
        QList<IndexEntry> below;
        for (const IndexEntry &entry : std::as_const(level)) {
            below.append(indexEntries(entry.block));
            if (below.size() > m_header.fileBlocks + m_indexHeader.fileBlocks)
                damaged(m_index->fileName(), QStringLiteral("zu viele Indexeinträge"));
        }
        level = below;
    }
    return level;
}
