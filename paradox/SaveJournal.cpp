#include "paradox/SaveJournal.h"

#include "logbook/Failure.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace SaveJournal {

namespace {

const QByteArray Magic = QByteArrayLiteral("ZWJ1");
const QByteArray Trailer = QByteArrayLiteral("DONE");

std::function<void(const char *)> &stepHook()
{
    static std::function<void(const char *)> hook;
    return hook;
}

void step(const char *name)
{
    if (stepHook())
        stepHook()(name);
}

[[noreturn]] void fail(const QString &path, const QString &why)
{
    throw EngineError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(path, why));
}

quint64 hashOf(const QByteArray &bytes)
{
    quint64 hash = 1469598103934665603ULL; // FNV-1a
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

void syncFile(QFile &file)
{
    if (!file.flush() || ::fsync(file.handle()) != 0)
        fail(file.fileName(), QStringLiteral("Synchronisieren fehlgeschlagen"));
}

void syncFolder(const QString &folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

QByteArray journalOf(const QList<PatchedFile> &changes)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.writeRawData(Magic.constData(), Magic.size());
    out << quint32(changes.size());
    for (const PatchedFile &file : changes) {
        out << QFileInfo(file.path()).fileName().toUtf8() << quint64(file.originalSize());
        QList<PatchedFile::Write> kept;
        for (const PatchedFile::Write &write : file.writes()) {
            const qint64 end = qMin(write.offset + write.bytes.size(), file.originalSize());
            if (write.offset < end)
                kept.append({write.offset, PatchedFile(file.path()).read(write.offset, int(end - write.offset))});
        }
        out << quint32(kept.size());
        for (const PatchedFile::Write &range : kept)
            out << quint64(range.offset) << range.bytes;
    }
    out << hashOf(body);
    out.writeRawData(Trailer.constData(), Trailer.size());
    return body;
}

void writeJournal(const QString &path, const QByteArray &journal)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(path, file.errorString());
    const qsizetype half = journal.size() / 2;
    if (file.write(journal.left(half)) != half || !file.flush())
        fail(path, file.errorString());
    step("journal-half-written");
    if (file.write(journal.mid(half)) != journal.size() - half)
        fail(path, file.errorString());
    syncFile(file);
}

void changeFile(const PatchedFile &change)
{
    QFile file(change.path());
    if (!file.open(QIODevice::ReadWrite))
        fail(change.path(), file.errorString());
    for (const PatchedFile::Write &write : change.writes())
        if (!file.seek(write.offset) || file.write(write.bytes) != write.bytes.size())
            fail(change.path(), file.errorString());
    if (file.size() != change.size() && !file.resize(change.size()))
        fail(change.path(), file.errorString());
    syncFile(file);
}

struct JournalEntry
{
    QString fileName;
    quint64 originalSize = 0;
    QList<PatchedFile::Write> ranges;
};

// The entries of a complete journal; none when it was cut short or garbled.
std::optional<QList<JournalEntry>> parse(const QByteArray &journal)
{
    const int tail = 8 + int(Trailer.size());
    if (journal.size() < Magic.size() + tail || !journal.startsWith(Magic) || !journal.endsWith(Trailer))
        return std::nullopt;
    const QByteArray body = journal.left(journal.size() - tail);
    QDataStream hashIn(journal.mid(body.size(), 8));
    quint64 hash = 0;
    hashIn >> hash;
    if (hash != hashOf(body))
        return std::nullopt;
    QDataStream in(body);
    in.skipRawData(int(Magic.size()));
    quint32 fileCount = 0;
    in >> fileCount;
    QList<JournalEntry> entries;
    for (quint32 i = 0; i < fileCount && in.status() == QDataStream::Ok; ++i) {
        JournalEntry entry;
        QByteArray name;
        quint32 rangeCount = 0;
        in >> name >> entry.originalSize >> rangeCount;
        entry.fileName = QString::fromUtf8(name);
        for (quint32 r = 0; r < rangeCount && in.status() == QDataStream::Ok; ++r) {
            quint64 offset = 0;
            QByteArray bytes;
            in >> offset >> bytes;
            entry.ranges.append({qint64(offset), bytes});
        }
        entries.append(entry);
    }
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return entries;
}

} // namespace

QString journalPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("zackenwelt-import.journal"));
}

void apply(const QString &folder, const QList<PatchedFile> &changes)
{
    const QString path = journalPath(folder);
    writeJournal(path, journalOf(changes));
    syncFolder(folder);
    step("journal-synced");
    try {
        for (const PatchedFile &change : changes) {
            changeFile(change);
            step("file-changed");
        }
    } catch (const EngineError &) {
        recover(folder);
        throw;
    }
    step("files-synced");
    if (!QFile::remove(path))
        fail(path, QStringLiteral("das Journal lässt sich nicht entfernen"));
    syncFolder(folder);
    step("journal-removed");
}

bool recover(const QString &folder)
{
    const QString path = journalPath(folder);
    QFile journalFile(path);
    if (!journalFile.exists())
        return false;
    if (!journalFile.open(QIODevice::ReadOnly))
        fail(path, journalFile.errorString());
    const std::optional<QList<JournalEntry>> entries = parse(journalFile.readAll());
    journalFile.close();
    for (const JournalEntry &entry : entries.value_or(QList<JournalEntry>())) {
        // Only names of files beside the journal: a garbled name must not reach elsewhere.
        if (entry.fileName.isEmpty() || entry.fileName.contains(u'/') || entry.fileName.startsWith(u'.'))
            fail(path, QStringLiteral("ungültiger Dateiname im Journal"));
        QFile file(QDir(folder).filePath(entry.fileName));
        if (!file.open(QIODevice::ReadWrite))
            fail(file.fileName(), file.errorString());
        for (const PatchedFile::Write &range : entry.ranges)
            if (!file.seek(range.offset) || file.write(range.bytes) != range.bytes.size())
                fail(file.fileName(), file.errorString());
        if (!file.resize(qint64(entry.originalSize)))
            fail(file.fileName(), file.errorString());
        syncFile(file);
    }
    if (!QFile::remove(path))
        fail(path, QStringLiteral("das Journal lässt sich nicht entfernen"));
    syncFolder(folder);
    return true;
}

void setStepHook(std::function<void(const char *step)> hook)
{
    stepHook() = std::move(hook);
}

} // namespace SaveJournal
