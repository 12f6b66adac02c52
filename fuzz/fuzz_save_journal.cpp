// Reads a rollback journal found beside the tables at start-up, from arbitrary bytes, and acts
// on it as the opening of the logbook would: beside a small wege.DB and wege.MB. The first byte
// of the input chooses whether the rest is the journal file as it stands, or the entries of a
// journal that gets its magic, an empty route, check sum and end mark here (so that the reading
// of the entries is reached); whether zero bytes follow, as when a save wrote over the longer
// journal of the save before; and whether it is found before a save (which keeps a journal made
// invalid) and the logbook then closed, rather than at the opening. A damaged journal must give an EngineError or be ignored, never a crash, a write
// outside the folder or a read past a buffer.
#include "logbook/Failure.h"
#include "paradox/SaveJournal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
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
    static const bool quiet = [] { // a journal set aside is logged; not once per input
        QLoggingCategory::setFilterRules(QStringLiteral("zackenwelt.paradox.journal.warning=false"));
        return true;
    }();
    (void)quiet;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.isEmpty())
        return 0;
    const QDir dir(folder.path());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    writeFile(dir.filePath(QStringLiteral("wege.DB")), QByteArray(8192, 'd'));
    writeFile(dir.filePath(QStringLiteral("wege.MB")), QByteArray(4096, 'm'));
    const QByteArray rest = input.mid(1);
    QByteArray journal = (input[0] & 1) ? SaveJournal::sealed(rest) : rest;
    if (input[0] & 2)
        journal += QByteArray((static_cast<unsigned char>(input[0]) >> 3) * 64, '\0');
    writeFile(SaveJournal::journalPath(folder.path()), journal);
    try {
        (void)SaveJournal::holdsJournal(folder.path());
        if (input[0] & 4) {
            (void)SaveJournal::recover(folder.path(), SaveJournal::Invalid::Kept);
            SaveJournal::removeInvalid(folder.path());
        } else {
            (void)SaveJournal::recover(folder.path());
        }
    } catch (const EngineError &) {
    }
    return 0;
}
