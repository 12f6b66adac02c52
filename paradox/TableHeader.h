#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The header of a Paradox data file (.DB, .Xnn) or primary index (.PX, .Ynn), levels 3 to 7, parsed and
// checked against the file's size: every later read of a block stays inside the file. A header
// that does not add up throws EngineError naming the file.
struct ParadoxField
{
    QString name;
    char letter = 'A';  // A D S I $ N L M B F O G T @ + # Y
    int descriptorSize = 0; // the size byte: width, leader + 10, decimals of #
    int width = 0;      // bytes in the record
    int offset = 0;     // from the start of the record
    bool isBlob() const { return letter == 'M' || letter == 'B' || letter == 'F' || letter == 'O' || letter == 'G'; }
};

struct TableHeader
{
    enum Offset {
        RecordCount = 0x06, UsedBlocks = 0x0A, FileBlocks = 0x0C, FirstBlock = 0x0E, LastBlock = 0x10,
        IndexRoot = 0x1E, IndexLevels = 0x20, IndexStamp = 0x2C, TableStamp = 0x2D, PrimaryStampCopy = 0x2F, MaxBlocks = 0x3A,
        AutoIncrement = 0x49, FirstFreeBlock = 0x4D, UpdateTime = 0x60,
    };

    QString fileName;
    QByteArray bytes; // the whole header, headerSize bytes
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;
    int blockSize = 0;
    quint32 recordCount = 0;
    int usedBlocks = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int lastBlock = 0;
    int indexRoot = 0;
    int indexLevels = 0;
    int keyFields = 0;
    int versionId = 0;
    int codePage = 437; // 0: not known (a level-3 table under a language driver whose code page is not known)
    quint8 sortCode = 0;
    QString sortName;
    int firstFreeBlock = 0;
    QList<ParadoxField> fields;

    bool hasDataHeader() const { return versionId >= 5; }
    // A primary index: the .PX of a table, or the .Ynn/.YGn of a secondary index.
    bool isIndex() const { return fileType == 1 || fileType == 4 || fileType == 7; }
    // The .Xnn/.XGn of a secondary index: a keyed table of its own.
    bool isSecondary() const { return fileType == 3 || fileType == 5 || fileType == 6 || fileType == 8; }
    int capacity() const { return (blockSize - 6) / recordSize; }
    qint64 blockOffset(int block) const { return headerSize + qint64(block - 1) * blockSize; }
    int keyLength() const;
    // Why the table's text cannot be read (empty: it can): the code page is not known.
    QString textRefusal() const;
    // Why this table must not be written by an outside program (empty: writable).
    QString writeRefusal() const;
};

namespace TableHeaderParser {

// Reads the header of an open file of `fileSize` bytes whose first bytes are `start` (at least
// the header size, or the whole file when it is smaller). Unless `checkLength` is false, a file
// that does not reach into its last block is refused (see holdsItsBlocks).
TableHeader parse(const QString &fileName, const QByteArray &start, qint64 fileSize, bool checkLength = true);

// Whether a file of `fileSize` bytes reaches into the last block its header counts. The engine
// leaves files that end inside their last block; whether the records counted there lie within
// the file is checked when the block is read.
bool holdsItsBlocks(const TableHeader &header, qint64 fileSize);

// The record width of one field from its type code and size byte; 0 for an unknown type.
int fieldWidth(char letter, int descriptorSize);
char letterOfTypeCode(int code);
int typeCodeOfLetter(char letter);

} // namespace TableHeaderParser
