#pragma once

#include "paradox/TableHeader.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// Finds a table's file in a folder without regard to the case of its name ("wege.DB",
// "gipfel.db"); empty when there is none.
QString findTableFile(const QString &folder, const QString &fileName);

// One Paradox table opened for reading: its .DB, and the .PX and .MB beside it when they exist.
// Blocks are read one at a time along the chain; every block number, record count and memo
// reference is checked against the files, so a damaged table gives an EngineError naming the
// file, never a read past its end. A file may end inside its last block as long as the records
// counted there are in it; a primary index shorter than its header says is not used (logged).
// A value that lies in a missing memo file is an EngineError naming that file.
class ParadoxTable
{
public:
    struct Block
    {
        int number = 0;
        int next = 0;
        int prev = 0;
        int count = 0;
        QByteArray bytes;
        QByteArray record(int index, int recordSize) const { return bytes.mid(6 + index * recordSize, recordSize); }
    };

    // One level-1 entry of the primary index: a data block, its first key, its record count.
    struct IndexEntry
    {
        QByteArray key;
        int block = 0;
        int count = 0;
    };

    // The path from the index root down to the data block that holds (or would hold) a key:
    // per level the index block and the entry taken.
    struct Descent
    {
        QList<std::pair<int, int>> path;
        int dataBlock = 0;
    };

    explicit ParadoxTable(const QString &dbPath);
    // With the .PX and .MB already found (empty: none), as a logbook that opens it often does.
    ParadoxTable(const QString &dbPath, const QString &indexPath, const QString &memoPath);
    static QString siblingOf(const QString &dbPath, const QString &suffix);

    const TableHeader &header() const { return m_header; }
    const TableHeader &indexHeader() const { return m_indexHeader; }
    QString path() const { return m_file.fileName(); }
    QString indexPath() const { return m_index ? m_index->fileName() : QString(); }
    QString memoPath() const { return m_memo ? m_memo->fileName() : QString(); }
    // The memo file, or the name it would have when it is missing.
    QString memoFileName() const;
    // Why the primary index beside the table is not used (empty: it is, or there is none); reads
    // then walk the data chain.
    QString indexProblem() const { return m_indexProblem; }

    // Field by name, without regard to case; -1 when the table has none.
    int fieldIndex(const QString &name) const;
    // A field's value (memo text as QString, BLOBs as QByteArray); null when blank.
    QVariant value(const QByteArray &record, int field) const;
    QString text(const QByteArray &record, int field) const;
    QByteArray rawField(const QByteArray &record, int field) const;

    Block readBlock(int number) const;
    Block readIndexBlock(int number) const;
    // Visits the records along the chain from `startBlock` (0: the first) while visit yields true.
    void walk(int startBlock, const std::function<bool(const QByteArray &record)> &visit) const;
    // Every record in table order; checks the count against the header.
    QList<QByteArray> allRecords() const;

    // Where a single alpha key lies, by the primary index; none when the table has no usable
    // index or the key order is not certain (the caller scans instead).
    std::optional<Descent> descend(const QString &key) const;

    // Of one index block's entries, the last whose key is not greater than the key sought
    // (`compareWithKey` gives an entry key's order against it, none when its place is unknown).
    // None when entries of unknown place lie between that one and the first greater one.
    static std::optional<int> entryFor(const QList<IndexEntry> &entries,
                                       const std::function<std::optional<int>(const QByteArray &entryKey)> &compareWithKey);
    QList<IndexEntry> indexEntries(int block) const;
    QList<IndexEntry> leafEntries() const;
    QString keyText(const QByteArray &key) const;

private:
    Block readBlockOf(QFile &file, const TableHeader &header, int number) const;
    std::unique_ptr<QFile> openSibling(const QString &path) const;

    mutable QFile m_file;
    std::unique_ptr<QFile> m_index;
    std::unique_ptr<QFile> m_memo;
    TableHeader m_header;
    TableHeader m_indexHeader;
    QString m_indexProblem;
};
