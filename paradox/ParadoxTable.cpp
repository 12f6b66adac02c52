/*
 * Reads Paradox tables: the .DB file of header and chained data blocks, its primary index (.PX)
 * and its memo file (.MB). The constructor opens the table read-only and checks that the index
 * fits the table, dropping the index when it is cut short. It opens the memo only when a blob
 * field exists, and keeps each file open for the object's lifetime. walk follows the block chain,
 * guarding against cycles and broken links, while value decodes one field of a raw record through
 * FieldCodec, BlobStore and CodePage. descend goes from the index root down the levels to the data
 * block where a key would lie.
 */
#include "paradox/ParadoxTable.h"

#include "logbook/Failure.h"
#include "paradox/BlobStore.h"
#include "paradox/CodePage.h"
#include "paradox/FieldCodec.h"
#include "paradox/KeyOrder.h"
#include "paradox/ParadoxBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(paradoxReading, "zackenwelt.paradox.reading")

using namespace ParadoxBytes;

namespace {

// Bounds the index depth the constructor accepts, and with it the loops in descend and
// leafEntries.
constexpr int MaxIndexLevels = 16;

// Never returns, so callers go on as if the damage had been thrown. The message names the file and
// what is wrong.
[[noreturn]] void damaged(const QString &fileName, const QString &what)
{
    throw EngineError(QStringLiteral("Die Paradox-Datei %1 ist beschädigt: %2.").arg(fileName, what));
}

// The u16 at offset 2 is the header's length, so the rest of the header is read after the first 4
// bytes. For example, a length of 2048 reads 2044 more bytes. A file shorter than 4 bytes is
// handed to the parser as it is.
TableHeader readHeader(QFile &file, bool checkLength = true)
{
    if (!file.seek(0))
        damaged(file.fileName(), file.errorString());
    QByteArray start = file.read(4);
    if (start.size() == 4) // the header's own size, then the rest of it
        start += file.read(qMax(0, int(u16(start, 2)) - 4));
    return TableHeaderParser::parse(file.fileName(), start, file.size(), checkLength);
}

// Only these types need the table's code page to be decoded.
bool isText(const ParadoxField &field)
{
    return field.letter == 'A' || field.letter == 'M' || field.letter == 'F';
}

} // namespace

// Only files are matched, not folders. The first name equal without regard to case is returned, or
// an empty string when none is.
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

// completeBaseName drops only the last suffix, so "/x/WEGE.DB" with ".px" finds WEGE.PX or
// wege.px. The result is empty when neither exists.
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
    // An index file handed in as a table is refused.
    if (m_header.isIndex())
        damaged(dbPath, QStringLiteral("das ist ein Index, keine Tabelle"));
    // The index is looked for only when the table has key fields. A missing .PX gives an empty
    // path and a null m_index, and records are then found along the chain.
    if (m_header.keyFields > 0 && (m_index = openSibling(indexPath))) {
        m_indexHeader = readHeader(*m_index, false);
        // An index record is the key bytes plus 6 bytes of numbers. For example, a key length of
        // 10 needs an index record size of 16.
        if (!m_indexHeader.isIndex() || m_indexHeader.fields.size() != m_header.keyFields
            || m_indexHeader.recordSize != m_header.keyLength() + 6 || m_indexHeader.indexLevels > MaxIndexLevels)
            damaged(m_index->fileName(), QStringLiteral("der Primärindex passt nicht zur Tabelle"));
        // The dropped index is remembered in m_indexProblem, and descend then returns nullopt.
        if (!TableHeaderParser::holdsItsBlocks(m_indexHeader, m_index->size())) {
            // The table's own blocks are all there; records are found along the chain instead.
            m_indexProblem = QStringLiteral("der Primärindex %1 ist kürzer, als sein Kopf angibt").arg(m_index->fileName());
            qCWarning(paradoxReading) << "reading" << dbPath << "without its primary index:" << m_indexProblem;
            m_index.reset();
            m_indexHeader = TableHeader();
        }
    }
    // A missing memo leaves m_memo null. value then complains only for a blob that needs the memo.
    const bool hasBlobs = std::any_of(m_header.fields.begin(), m_header.fields.end(),
                                      [](const ParadoxField &field) { return field.isBlob(); });
    if (hasBlobs)
        m_memo = openSibling(memoPath);
}

// Gives the memo's name for messages even when the memo is missing. The suffix's case follows the
// table's: "wege.db" gives "wege.mb", "wege.DB" gives "wege.MB", because only a lowercase 'd'
// counts.
QString ParadoxTable::memoFileName() const
{
    if (m_memo)
        return m_memo->fileName();
    const QFileInfo info(m_file.fileName());
    const bool lower = info.suffix().startsWith(u'd');
    return info.dir().filePath(info.completeBaseName() + (lower ? QStringLiteral(".mb") : QStringLiteral(".MB")));
}

// An empty path means there is no such file and gives null. A file that exists but cannot be
// opened throws.
std::unique_ptr<QFile> ParadoxTable::openSibling(const QString &path) const
{
    if (path.isEmpty())
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2").arg(path, file->errorString()));
    return file;
}

// Compared without case. The first match wins, and -1 means the field is absent.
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
    // Text in a table without a code page is refused with the header's own explanation.
    if (isText(definition) && m_header.codePage == 0)
        throw EngineError(m_header.textRefusal());
    if (!definition.isBlob())
        return FieldCodec::decode(definition, record.constData() + definition.offset, m_header.codePage);
    const QByteArray bytes = rawField(record, field);
    // A blob field of only zero bytes holds no value and gives a null QVariant.
    if (bytes.count('\0') == bytes.size())
        return QVariant();
    // Without the memo file, a blob whose reference has any bit above its lowest eight set is
    // reported as needing it, naming the expected memo file.
    if (!m_memo && (BlobStore::tailOf(bytes).reference & 0xFFFFFF00u) != 0)
        throw EngineError(QStringLiteral("Die Memo-Datei %1 der Tabelle %2 fehlt; das Feld %3 steht darin.")
                              .arg(memoFileName(), m_file.fileName(), definition.name));
    QByteArray content;
    try {
        content = BlobStore::read(bytes, m_memo.get());
    } catch (const EngineError &error) {
        damaged(m_memo ? m_memo->fileName() : m_file.fileName(), error.message());
    }
    if (isText(definition))
        return CodePage::decode(m_header.codePage, content);
    // A graphic must start with the stated prefix, and only the image after it is returned.
    if (definition.letter == 'G') {
        const std::optional<QByteArray> image = BlobStore::graphicImage(content);
        if (!image)
            damaged(m_memo ? m_memo->fileName() : m_file.fileName(),
                    QStringLiteral("eine Grafik im Feld %1 hat nicht den Vorspann 01 00 00 01 mit ihrer Länge").arg(definition.name));
        return *image;
    }
    // Blobs of other types are returned as their raw bytes.
    return content;
}

QString ParadoxTable::text(const QByteArray &record, int field) const
{
    return value(record, field).toString();
}

// Blocks are numbered from 1 up to fileBlocks, and the header gives each block's offset.
ParadoxTable::Block ParadoxTable::readBlockOf(QFile &file, const TableHeader &header, int number) const
{
    if (number < 1 || number > header.fileBlocks)
        damaged(file.fileName(), QStringLiteral("Block %1 liegt außerhalb der Datei").arg(number));
    Block block;
    block.number = number;
    if (!file.seek(header.blockOffset(number)))
        damaged(file.fileName(), file.errorString());
    block.bytes = file.read(header.blockSize);
    // The last block of a file may end early, but never inside its block header or its records.
    const qsizetype read = block.bytes.size();
    // Six bytes form the block header of next, previous and last record offset. Only the file's
    // last block may be short.
    if (read < 6 || (read < header.blockSize && number != header.fileBlocks))
        damaged(file.fileName(), QStringLiteral("Block %1 ist abgeschnitten").arg(number));
    // Padding to the full block size keeps record reads within the buffer.
    block.bytes.append(QByteArray(header.blockSize - read, '\0'));
    block.next = u16(block.bytes, 0);
    block.prev = u16(block.bytes, 2);
    // The last record's offset is relative to the first record. With a record size of 100, an
    // offset of 200 means 3 records, -100 means an empty block, and 150 is rejected.
    const int lastOffset = i16(block.bytes, 4);
    if (lastOffset < -header.recordSize || (lastOffset + header.recordSize) % header.recordSize != 0
        || (lastOffset + header.recordSize) / header.recordSize > header.capacity())
        damaged(file.fileName(), QStringLiteral("Block %1 hat eine ungültige Satzzahl").arg(number));
    block.count = (lastOffset + header.recordSize) / header.recordSize;
    // The counted records must lie in the bytes actually read: 3 records of 100 need at least 306
    // bytes.
    if (6 + qsizetype(block.count) * header.recordSize > read)
        damaged(file.fileName(), QStringLiteral("Block %1 ist abgeschnitten").arg(number));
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

// A start of 0 means the header's first block. The visitor returns false to stop the walk.
void ParadoxTable::walk(int startBlock, const std::function<bool(const QByteArray &)> &visit) const
{
    int number = startBlock != 0 ? startBlock : m_header.firstBlock;
    int previous = -1;
    for (int steps = 0; number != 0; ++steps) {
        // More steps than the file has blocks can only mean a block was visited twice.
        if (steps >= m_header.fileBlocks)
            damaged(m_file.fileName(), QStringLiteral("die Blockkette hat einen Zyklus"));
        const Block block = readBlock(number);
        // Each block must name the one before it as its previous block. The first block visited is
        // not checked, so a walk may start in the middle of the chain.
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

// Each index record is the key followed by two 2-byte integers, the first being the block one
// level down.
QList<ParadoxTable::IndexEntry> ParadoxTable::indexEntries(int number) const
{
    const Block block = readIndexBlock(number);
    const int keyLength = m_indexHeader.recordSize - 6;
    QList<IndexEntry> entries;
    entries.reserve(block.count);
    for (int i = 0; i < block.count; ++i) {
        const char *record = block.bytes.constData() + 6 + qsizetype(i) * m_indexHeader.recordSize;
        entries.append({QByteArray(record, keyLength), int(FieldCodec::decodeInteger(record + keyLength, 2)),
                        int(FieldCodec::decodeInteger(record + keyLength + 2, 2))});
    }
    return entries;
}

QString ParadoxTable::keyText(const QByteArray &key) const
{
    if (m_header.codePage == 0)
        throw EngineError(m_header.textRefusal());
    // Decoded with the first field's definition. descend only compares keys when the key is that
    // single text field.
    return FieldCodec::decode(m_header.fields.first(), key.constData(), m_header.codePage).toString();
}

std::optional<ParadoxTable::Descent> ParadoxTable::descend(const QString &key) const
{
    // Only a single-field text key is searched this way. Otherwise nullopt tells callers to walk
    // the whole chain.
    if (!m_index || m_header.keyFields != 1 || m_header.fields.first().letter != 'A')
        return std::nullopt;
    Descent descent;
    // An index without levels gives a descent with no path and no block found through the index.
    if (m_indexHeader.indexLevels == 0)
        return descent;
    const KeyOrder order(m_header);
    int number = m_indexHeader.indexRoot;
    // At each level one entry is chosen and its block becomes the next level's block. After level
    // 1 the number is a data block.
    for (int level = m_indexHeader.indexLevels; level >= 1; --level) {
        const QList<IndexEntry> entries = indexEntries(number);
        if (entries.isEmpty())
            damaged(m_index->fileName(), QStringLiteral("leerer Indexblock %1").arg(number));
        const std::optional<int> taken =
            entryFor(entries, [&](const QByteArray &entryKey) { return order.compare(keyText(entryKey), key); });
        // An entry whose order against the key cannot be decided makes the whole descent
        // uncertain.
        if (!taken)
            return std::nullopt;
        descent.path.append({number, *taken});
        number = entries[*taken].block;
    }
    descent.dataBlock = number;
    return descent;
}

// Entry 0 is never compared, so a key below every entry goes to the first entry. Later entries are
// taken while their key is not greater than the search key, stopping at the first greater one. For
// a search of "C" over [_, "B", "D"], "B" is taken and "D" stops the scan, giving 1. If "B" cannot
// be compared and "D" stops the scan, the choice stays open and nullopt follows.
std::optional<int> ParadoxTable::entryFor(const QList<IndexEntry> &entries,
                                          const std::function<std::optional<int>(const QByteArray &entryKey)> &compareWithKey)
{
    int taken = 0;
    bool open = false;
    for (int i = 1; i < entries.size(); ++i) {
        const std::optional<int> compared = compareWithKey(entries[i].key);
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
    return taken;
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
            // Caps the list at the blocks of both files, so a looping index ends in an error
            // instead of growing without bound.
            if (below.size() > m_header.fileBlocks + m_indexHeader.fileBlocks)
                damaged(m_index->fileName(), QStringLiteral("zu viele Indexeinträge"));
        }
        level = below;
    }
    return level;
}
