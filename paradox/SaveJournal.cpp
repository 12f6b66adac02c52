#include "paradox/SaveJournal.h"

#include "paradox/SaveFiles.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>

Q_LOGGING_CATEGORY(saveJournalLog, "zackenwelt.paradox.journal")

namespace SaveJournal {

namespace {

const QByteArray Magic = QByteArrayLiteral("ZWJ3");
// The journal before it named the route: the same ranges, no route.
const QByteArray WithoutRouteMagic = QByteArrayLiteral("ZWJ2");
// Journals of earlier versions held only the old bytes: whether the tables were changed since
// cannot be told from them.
const QByteArray EarlierMagic = QByteArrayLiteral("ZWJ1");
const QByteArray Trailer = QByteArrayLiteral("DONE");
constexpr int HashSize = 8;
constexpr qint64 LargestFile = qint64(1) << 40;
constexpr qint64 LargestJournal = qint64(1) << 30;
// How much longer than twice the new journal a kept journal may be before it is cut.
constexpr qint64 KeptSlack = 64 * 1024;

// One run of bytes a save changes: the bytes there before (those within the old length) and
// after (those within the new length).
struct Range
{
    qint64 offset = 0;
    qint64 length = 0;
    QByteArray before;
    QByteArray after;
};

struct FileEntry
{
    QString fileName;
    qint64 oldSize = 0;
    qint64 newSize = 0;
    QList<Range> ranges;
};

enum class State { Incomplete, Damaged, Complete };

struct Reading
{
    State state = State::Incomplete;
    QList<FileEntry> entries;
    QString damage;
    RouteBeingSaved route;
};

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

void check(int error, const QString &path, const QString &during = QString())
{
    if (error != 0)
        throw EngineError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2%3")
                              .arg(path, SaveFiles::describe(error), during));
}

void checkFolder(int error, const QString &folder)
{
    if (error != 0)
        throw EngineError(QStringLiteral("Der Ordner %1 kann nicht synchronisiert werden: %2").arg(folder, SaveFiles::describe(error)));
}

const QString DuringSync = QStringLiteral(" (beim Synchronisieren)");

// A handle that is closed when it goes out of scope unless it was closed already.
class Handle
{
public:
    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle()
    {
        if (m_handle >= 0)
            SaveFiles::close(m_handle);
    }
    int &get() { return m_handle; }
    int close() { return SaveFiles::close(std::exchange(m_handle, -1)); }

private:
    int m_handle = -1;
};

quint64 hashOf(const QByteArray &bytes)
{
    quint64 hash = 1469598103934665603ULL; // FNV-1a
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

QList<FileEntry> entriesOf(const QList<PatchedFile> &changes)
{
    QList<FileEntry> entries;
    for (const PatchedFile &file : changes) {
        if (!file.isChanged())
            continue;
        FileEntry entry{QFileInfo(file.path()).fileName(), file.originalSize(), file.size(), {}};
        const qint64 limit = qMax(entry.oldSize, entry.newSize);
        QList<std::pair<qint64, qint64>> spans;
        for (const PatchedFile::Write &write : file.writes())
            if (write.offset < qMin(write.offset + write.bytes.size(), limit))
                spans.append({write.offset, qMin(write.offset + write.bytes.size(), limit)});
        if (entry.newSize < entry.oldSize) // the cut-off end is old bytes too
            spans.append({entry.newSize, entry.oldSize});
        std::sort(spans.begin(), spans.end());
        for (const auto &[from, to] : spans) {
            if (!entry.ranges.isEmpty() && from <= entry.ranges.last().offset + entry.ranges.last().length) {
                Range &last = entry.ranges.last();
                last.length = qMax(last.length, to - last.offset);
            } else {
                entry.ranges.append({from, to - from, {}, {}});
            }
        }
        const PatchedFile original(file.path());
        for (Range &range : entry.ranges) {
            range.before = original.read(range.offset, int(qBound<qint64>(0, entry.oldSize - range.offset, range.length)));
            range.after = file.read(range.offset, int(qBound<qint64>(0, entry.newSize - range.offset, range.length)));
        }
        entries.append(entry);
    }
    return entries;
}

// The writes of each change as they go to disk: each with the bytes its place holds after the
// whole save (a later write may cover part of an earlier one) and cut at the new end, so that no
// moment leaves a byte that is neither old nor new, nor the file longer than both lengths.
QList<QList<PatchedFile::Write>> finalWrites(const QList<PatchedFile> &changes)
{
    QList<QList<PatchedFile::Write>> all;
    for (const PatchedFile &change : changes) {
        QList<PatchedFile::Write> writes;
        for (const PatchedFile::Write &write : change.writes()) {
            const qint64 end = qMin(write.offset + write.bytes.size(), change.size());
            if (write.offset < end)
                writes.append({write.offset, change.read(write.offset, int(end - write.offset))});
        }
        all.append(writes);
    }
    return all;
}

QByteArray entriesBytes(const QList<FileEntry> &entries)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(entries.size());
    for (const FileEntry &entry : entries) {
        out << entry.fileName.toUtf8() << entry.oldSize << entry.newSize << quint32(entry.ranges.size());
        for (const Range &range : entry.ranges)
            out << range.offset << range.length << range.before << range.after;
    }
    return bytes;
}

// Only names of files beside the journal: a garbled name must not reach elsewhere.
bool plainName(const QString &name)
{
    return !name.isEmpty() && name.size() <= 255 && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(0)) && !name.startsWith(u'.');
}

QString rangeDamage(const FileEntry &entry, const Range &range)
{
    if (range.offset < 0 || range.length <= 0 || range.offset > LargestFile || range.length > LargestFile
        || range.offset + range.length > qMax(entry.oldSize, entry.newSize))
        return QStringLiteral("beschädigt: ein Bereich von %1 liegt außerhalb der Datei").arg(entry.fileName);
    if (range.before.size() != qBound<qint64>(0, entry.oldSize - range.offset, range.length)
        || range.after.size() != qBound<qint64>(0, entry.newSize - range.offset, range.length))
        return QStringLiteral("beschädigt: ein Bereich von %1 hat nicht seine Länge").arg(entry.fileName);
    return QString();
}

Reading parse(const QByteArray &written)
{
    // A journal written over the one of an earlier save keeps that one's length: zero bytes
    // follow its end mark.
    qsizetype end = written.size();
    while (end > 0 && written[end - 1] == '\0')
        --end;
    const QByteArray journal = written.left(end);
    Reading reading;
    const int tail = HashSize + int(Trailer.size());
    const bool earlier = journal.startsWith(EarlierMagic);
    const bool withRoute = journal.startsWith(Magic);
    if (journal.size() < Magic.size() + tail || !(withRoute || journal.startsWith(WithoutRouteMagic) || earlier)
        || !journal.endsWith(Trailer))
        return reading;
    const QByteArray body = journal.left(journal.size() - tail);
    QDataStream hashIn(journal.mid(body.size(), HashSize));
    quint64 hash = 0;
    hashIn >> hash;
    if (hash != hashOf(body))
        return reading;
    reading.state = State::Damaged;
    if (earlier) {
        reading.damage = QStringLiteral("es stammt von einer früheren Version dieses Programms");
        return reading;
    }
    QDataStream in(body);
    in.skipRawData(int(Magic.size()));
    if (withRoute) {
        QByteArray key, summit, route;
        in >> key >> summit >> route;
        reading.route = {QString::fromUtf8(key), QString::fromUtf8(summit), QString::fromUtf8(route)};
    }
    quint32 fileCount = 0;
    in >> fileCount;
    for (quint32 i = 0; i < fileCount && in.status() == QDataStream::Ok; ++i) {
        FileEntry entry;
        QByteArray name;
        quint32 rangeCount = 0;
        in >> name >> entry.oldSize >> entry.newSize >> rangeCount;
        entry.fileName = QString::fromUtf8(name);
        if (in.status() != QDataStream::Ok)
            break;
        if (!plainName(entry.fileName)) {
            reading.damage = QStringLiteral("beschädigt: ungültiger Dateiname");
            return reading;
        }
        if (entry.oldSize < 0 || entry.newSize < 0 || entry.oldSize > LargestFile || entry.newSize > LargestFile) {
            reading.damage = QStringLiteral("beschädigt: ungültige Länge von %1").arg(entry.fileName);
            return reading;
        }
        for (quint32 r = 0; r < rangeCount && in.status() == QDataStream::Ok; ++r) {
            Range range;
            in >> range.offset >> range.length >> range.before >> range.after;
            if (in.status() != QDataStream::Ok)
                break;
            reading.damage = rangeDamage(entry, range);
            if (!reading.damage.isEmpty())
                return reading;
            entry.ranges.append(range);
        }
        reading.entries.append(entry);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        reading.damage = QStringLiteral("beschädigt: der Inhalt passt nicht zu seiner Länge");
        reading.entries.clear();
        return reading;
    }
    reading.state = State::Complete;
    return reading;
}

Reading readJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Das Journal %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    if (file.size() > LargestJournal)
        return {State::Damaged, {}, QStringLiteral("beschädigt: zu groß"), {}};
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        throw EngineError(QStringLiteral("Das Journal %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    return parse(bytes);
}

// Writes the journal and makes it last. The journal a save before left (made invalid) is written
// over in place, so that only its bytes change and the folder stays as it is; a new one is created
// and the folder synced too (the journal's bytes go to disk meanwhile). Both are done before the
// call returns.
void writeJournal(const QString &folder, const QString &path, const QByteArray &journal)
{
    Handle file;
    int opening = SaveFiles::open(path, O_RDWR | O_CREAT | O_EXCL, file.get());
    const bool created = opening == 0;
    if (opening == EEXIST)
        opening = SaveFiles::open(path, O_RDWR, file.get());
    check(opening, path);
    qint64 size = 0;
    check(SaveFiles::sizeOf(file.get(), size), path);
    QByteArray bytes = journal;
    if (size > 2 * journal.size() + KeptSlack)
        check(SaveFiles::resize(file.get(), journal.size()), path); // not a whole earlier journal of zeros each time
    else if (size > journal.size())
        bytes.append(QByteArray(size - journal.size(), '\0'));
    const qsizetype half = bytes.size() / 2;
    check(SaveFiles::writeAt(file.get(), 0, bytes.left(half)), path);
    step("journal-half-written");
    check(SaveFiles::writeAt(file.get(), half, bytes.mid(half)), path);
    SaveFiles::startWriting(file.get());
    if (created)
        checkFolder(SaveFiles::syncFolder(folder), folder);
    check(SaveFiles::sync(file.get()), path, DuringSync);
    check(file.close(), path);
}

// Whether the journal's first bytes are cleared: made invalid by a save before.
bool isCleared(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.read(Magic.size());
    return start.size() == Magic.size() && start.count('\0') == start.size();
}

// Makes the journal one that changes nothing: its first bytes cleared and synced, then kept for
// the next save to write over, or removed (a removal lost in a power cut leaves an invalid journal,
// so the folder needs no sync). Where it cannot be cleared: removed and the folder synced; else cut
// to nothing and synced. False when none of that worked. Once the clearing is written, the journal
// reads as invalid: that is the commit point, also when its sync fails (then it is removed and the
// folder synced as well, where that can be done). `problem` tells what failed on the way, also
// when the journal is invalid in the end.
bool invalidate(const QString &folder, const QString &path, QString &problem, Invalid invalid = Invalid::Removed)
{
    Handle journal;
    const int opening = SaveFiles::open(path, O_WRONLY, journal.get());
    const int clearing = opening != 0 ? opening : SaveFiles::writeAt(journal.get(), 0, QByteArray(Magic.size(), '\0'));
    if (clearing == 0) {
        int syncing = SaveFiles::sync(journal.get());
        const int closing = journal.close();
        if (syncing == 0 && closing != 0)
            syncing = closing;
        step("journal-cleared");
        if (syncing == 0 && invalid == Invalid::Kept)
            return true;
        const int removal = SaveFiles::remove(path);
        if (syncing == 0) {
            if (removal != 0 && removal != ENOENT)
                problem = QStringLiteral("journal made invalid, but not removed: %1").arg(SaveFiles::describe(removal));
            return true;
        }
        problem = QStringLiteral("journal cleared, but not synced: %1").arg(SaveFiles::describe(syncing));
        if (removal != 0 && removal != ENOENT)
            problem += QStringLiteral("; not removed: %1").arg(SaveFiles::describe(removal));
        else if (const int error = SaveFiles::syncFolder(folder))
            problem += QStringLiteral("; removed, but the folder not synced: %1").arg(SaveFiles::describe(error));
        return true;
    }
    journal.close();
    if (clearing != ENOENT)
        problem = QStringLiteral("journal not cleared: %1; ").arg(SaveFiles::describe(clearing));
    const int removal = SaveFiles::remove(path);
    if (removal == 0 || removal == ENOENT) {
        if (const int error = SaveFiles::syncFolder(folder))
            problem += QStringLiteral("folder not synced after removing the journal: %1").arg(SaveFiles::describe(error));
        return true;
    }
    problem += QStringLiteral("journal not removed: %1").arg(SaveFiles::describe(removal));
    Handle file;
    if (const int error = SaveFiles::open(path, O_WRONLY, file.get())) {
        problem += QStringLiteral("; not opened: %1").arg(SaveFiles::describe(error));
        return false;
    }
    const bool cut = SaveFiles::resize(file.get(), 0) == 0 && SaveFiles::sync(file.get()) == 0;
    const int closing = file.close();
    if (cut && closing == 0) {
        problem += QStringLiteral("; cut to nothing instead");
        return true;
    }
    problem += QStringLiteral("; not cut either");
    return false;
}

// Writes the old bytes back where the files do not hold them, and the old lengths.
void rollBack(const QString &folder, const QList<FileEntry> &entries)
{
    for (const FileEntry &entry : entries) {
        const QString path = QDir(folder).filePath(entry.fileName);
        if (entry.oldSize == 0 && !QFileInfo::exists(path))
            continue; // made by the save, which did not come so far
        Handle file;
        check(SaveFiles::open(path, O_RDWR, file.get()), path);
        bool changed = false;
        for (const Range &range : entry.ranges) {
            if (range.before.isEmpty())
                continue;
            QByteArray now;
            check(SaveFiles::readAt(file.get(), range.offset, range.before.size(), now), path);
            if (now != range.before) {
                check(SaveFiles::writeAt(file.get(), range.offset, range.before), path);
                changed = true;
            }
        }
        qint64 size = 0;
        check(SaveFiles::sizeOf(file.get(), size), path);
        if (size != entry.oldSize) {
            check(SaveFiles::resize(file.get(), entry.oldSize), path);
            changed = true;
        }
        if (changed)
            check(SaveFiles::sync(file.get()), path, DuringSync);
        check(file.close(), path);
    }
}

// Whether `present` (the bytes of a range as the file holds them now, shorter where the file
// ends) is a state the save or its rollback can leave: each byte its old or its new value; past
// the old end also zero (a hole before a later write); past the new end the old value, not cut off
// yet. Where the file ends before the range does, the bytes are not written yet or cut off already:
// the check of the file's length covers those. The offset of the first byte that fits neither, or
// -1.
qint64 foreignByte(const QByteArray &present, const QByteArray &before, const QByteArray &after)
{
    for (qsizetype at = 0; at < present.size(); ++at) {
        const char byte = present[at];
        const bool old = at < before.size() ? byte == before[at] : byte == '\0';
        const bool saved = at < after.size() && byte == after[at];
        if (!old && !saved)
            return at;
    }
    return -1;
}

// Where the files hold a byte or a length that neither the save nor its rollback can have left;
// empty when nowhere.
QString changedSince(const QString &folder, const QList<FileEntry> &entries)
{
    for (const FileEntry &entry : entries) {
        QFile file(QDir(folder).filePath(entry.fileName));
        if (!file.exists() && entry.oldSize == 0)
            continue; // made by the save, which did not come so far
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("%1 fehlt").arg(entry.fileName);
        const qint64 size = file.size();
        if (size < qMin(entry.oldSize, entry.newSize) || size > qMax(entry.oldSize, entry.newSize))
            return QStringLiteral("%1 hat jetzt eine andere Länge").arg(entry.fileName);
        for (const Range &range : entry.ranges) {
            const qint64 expected = qBound<qint64>(0, size - range.offset, range.length);
            QByteArray present;
            if (file.seek(range.offset))
                present = file.read(expected);
            if (present.size() != expected)
                return QStringLiteral("%1 lässt sich nicht lesen").arg(entry.fileName);
            const qint64 foreign = foreignByte(present, range.before, range.after);
            if (foreign >= 0)
                return QStringLiteral("%1 ab Byte %2").arg(entry.fileName).arg(range.offset + foreign);
        }
    }
    return QString();
}

// `what` is for the log; the user's notice names the route and the file.
[[noreturn]] void setAside(const QString &folder, const QString &path, const QString &what, InterruptedSave save)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target;
    for (int n = 1; target.isEmpty() || QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("zackenwelt-import.journal.unterbrochen-%1%2")
                                           .arg(stamp, n > 1 ? QStringLiteral("-%1").arg(n) : QString()));
    qCWarning(saveJournalLog) << "interrupted save in" << folder << "not rolled back:" << what;
    if (const int error = SaveFiles::rename(path, target))
        throw EngineError(QStringLiteral("Ein Speichern in das Logbuch wurde unterbrochen und lässt sich nicht zurücknehmen; die "
                                         "Tabellen bleiben, wie sie sind. Die Datei %1, die das Speichern festhält, lässt sich "
                                         "nicht umbenennen (%2); bitte prüfen, ob der Ordner beschreibbar ist.")
                              .arg(path, SaveFiles::describe(error)));
    if (const int error = SaveFiles::syncFolder(folder))
        qCWarning(saveJournalLog) << "folder not synced after setting the journal aside:" << SaveFiles::describe(error);
    qCWarning(saveJournalLog) << "journal set aside as" << target;
    save.setAsideFile = target;
    throw SetAside(std::move(save));
}

// An error before the commit point: the tables get their old bytes again at once.
[[noreturn]] void undo(const QString &folder, const QString &path, const QList<FileEntry> &entries, const QString &cause,
                       Purpose purpose)
{
    try {
        rollBack(folder, entries);
    } catch (const EngineError &error) {
        // The journal stays: the next opening of the logbook rolls the change back.
        if (purpose == Purpose::TakeBack)
            throw UnfinishedChange(QStringLiteral("%1. Die halb geschriebene Änderung ließ sich nicht gleich zurücknehmen (%2); sie "
                                                  "wird beim nächsten Öffnen des Logbuchs zurückgenommen, dann ist der Weg wieder "
                                                  "wie vorher.")
                                       .arg(cause, error.message()));
        throw UnfinishedChange(QStringLiteral("%1. Das Speichern ließ sich nicht gleich zurücknehmen (%2); es wird beim "
                                              "nächsten Öffnen des Logbuchs zurückgenommen.")
                                   .arg(cause, error.message()));
    }
    QString problem;
    if (!invalidate(folder, path, problem) || !problem.isEmpty())
        qCWarning(saveJournalLog) << "change rolled back;" << problem << "- the journal changes nothing now";
    if (purpose == Purpose::TakeBack)
        throw EngineError(QStringLiteral("%1.").arg(cause));
    throw EngineError(QStringLiteral("%1. Das Speichern wurde zurückgenommen; es wurde nichts gespeichert.").arg(cause));
}

} // namespace

QString journalPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("zackenwelt-import.journal"));
}

QByteArray sealed(const QByteArray &entries, const RouteBeingSaved &route)
{
    QByteArray journal = Magic;
    QDataStream out(&journal, QIODevice::Append);
    out << route.key.toUtf8() << route.summit.toUtf8() << route.route.toUtf8();
    journal += entries;
    QByteArray hash;
    QDataStream(&hash, QIODevice::WriteOnly) << hashOf(journal);
    return journal + hash + Trailer;
}

void apply(const QString &folder, const QList<PatchedFile> &changes, const RouteBeingSaved &route, Purpose purpose)
{
    const QList<FileEntry> entries = entriesOf(changes);
    if (entries.isEmpty())
        return;
    const QList<QList<PatchedFile::Write>> writes = finalWrites(changes);
    const QString path = journalPath(folder);
    try {
        writeJournal(folder, path, sealed(entriesBytes(entries), route));
    } catch (const EngineError &error) {
        QString problem;
        if (!invalidate(folder, path, problem) || !problem.isEmpty())
            qCWarning(saveJournalLog) << "journal of a failed change:" << problem << "- no table was changed";
        if (purpose == Purpose::TakeBack)
            throw EngineError(QStringLiteral("%1.").arg(error.message()));
        throw EngineError(QStringLiteral("%1. Es wurde nichts gespeichert.").arg(error.message()));
    }
    step("journal-synced");
    try {
        // Every file is written and its writing to disk begun before the first sync waits, so
        // the disk works on all of them at once; each one is still synced before the commit.
        std::vector<std::unique_ptr<Handle>> files(size_t(changes.size()));
        for (qsizetype i = 0; i < changes.size(); ++i) {
            const PatchedFile &change = changes[i];
            if (!change.isChanged())
                continue;
            files[size_t(i)] = std::make_unique<Handle>();
            Handle &file = *files[size_t(i)];
            check(SaveFiles::open(change.path(), O_RDWR | O_CREAT, file.get()), change.path());
            for (const PatchedFile::Write &write : writes[i])
                check(SaveFiles::writeAt(file.get(), write.offset, write.bytes), change.path());
            if (change.size() != change.originalSize())
                check(SaveFiles::resize(file.get(), change.size()), change.path());
            SaveFiles::startWriting(file.get());
            step("file-changed");
        }
        for (qsizetype i = 0; i < changes.size(); ++i) {
            if (!files[size_t(i)])
                continue;
            check(SaveFiles::sync(files[size_t(i)]->get()), changes[i].path(), DuringSync);
            check(files[size_t(i)]->close(), changes[i].path());
        }
    } catch (const EngineError &error) {
        undo(folder, path, entries, error.message(), purpose);
    }
    step("files-synced");
    QString problem;
    if (!invalidate(folder, path, problem, Invalid::Kept))
        undo(folder, path, entries, QStringLiteral("Das Journal %1 lässt sich weder entfernen noch ungültig machen").arg(path), purpose);
    // The commit point is passed: the save is done, whatever follows.
    if (!problem.isEmpty())
        qCWarning(saveJournalLog) << "save done, but" << problem;
}

bool recover(const QString &folder, Invalid invalid)
{
    const QString path = journalPath(folder);
    if (!QFileInfo::exists(path))
        return false;
    if (invalid == Invalid::Kept && isCleared(path))
        return false;
    const Reading reading = readJournal(path);
    if (reading.state == State::Incomplete) {
        // Written only in part, or made invalid: no table was changed under it.
        QString problem;
        if (!invalidate(folder, path, problem) || !problem.isEmpty())
            qCWarning(saveJournalLog) << "incomplete journal:" << problem;
        return false;
    }
    if (reading.state == State::Damaged)
        setAside(folder, path, QStringLiteral("journal not usable: %1").arg(reading.damage), {reading.route, {}, true});
    const QString changed = changedSince(folder, reading.entries);
    if (!changed.isEmpty())
        setAside(folder, path, QStringLiteral("tables changed since: %1").arg(changed), {reading.route, {}, false});
    rollBack(folder, reading.entries);
    QString problem;
    if (!invalidate(folder, path, problem) || !problem.isEmpty())
        qCWarning(saveJournalLog) << "interrupted save rolled back;" << problem << "- the journal changes nothing now";
    return true;
}

void removeInvalid(const QString &folder)
{
    const QString path = journalPath(folder);
    if (!QFileInfo::exists(path) || (!isCleared(path) && readJournal(path).state != State::Incomplete))
        return;
    if (const int error = SaveFiles::remove(path); error != 0 && error != ENOENT)
        qCWarning(saveJournalLog) << "journal kept for the next save not removed:" << SaveFiles::describe(error);
    step("journal-removed");
}

bool holdsJournal(const QString &folder)
{
    const QString path = journalPath(folder);
    return QFileInfo::exists(path) && readJournal(path).state != State::Incomplete;
}

void setStepHook(std::function<void(const char *step)> hook)
{
    stepHook() = std::move(hook);
}

} // namespace SaveJournal
