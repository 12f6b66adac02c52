#pragma once

#include "history/HistoryEntry.h"
#include "history/SeenPages.h"
#include "import/SavedRoute.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The history of saves: an SQLite file of the program's own in the user's data folder (never in a
// logbook), one entry per saved route, newest first, with what undo needs. Its schema has a
// version (PRAGMA user_version).
//
// Opening never fails the program: a missing file (and folder) is made; a file that is damaged
// or from a newer version of the program is set aside under a name that says so, and a new
// history is begun; a file of an earlier version is brought up to this one's schema; a file whose
// owner may not write it is read but not written. notice() tells the user what happened. Every
// other call throws Failure, in German, when the file refuses.
//
// Beside the saves it remembers, per logbook, the route pages matched to a route key (SeenPage).
class History
{
public:
    // The history file of this user: verlauf.sqlite in the data folder of Zackenwelt Import, also
    // when another program (the logbook tool) asks.
    static QString defaultFile();

    // Read only (the tool's listing): a missing file is not made, an unusable one is left where it
    // is and only told of; nothing is written.
    enum class Access { ReadWrite, ReadOnly };
    explicit History(const QString &file, Access access = Access::ReadWrite);
    ~History();
    History(const History &) = delete;
    History &operator=(const History &) = delete;

    const QString &file() const { return m_file; }
    // Entries can be read (and, when writable, written).
    bool isAvailable() const { return m_available; }
    bool isWritable() const { return m_available && m_writable; }
    // What the opening has to tell the user; empty when the history opened as it should.
    const QString &notice() const { return m_notice; }

    // Writes the entry of one save; yields its id.
    qint64 record(const SavedRoute &saved);
    // The entries, newest first: of the logbook at that location, or of every logbook.
    QList<HistoryEntry> entries(const std::optional<QString> &logbook = std::nullopt) const;
    // The same entries for a list: id, kind, times, logbook, key, summit and route only, without
    // what they stored (reading that for thousands of entries would cost the list its speed).
    QList<HistoryEntry> listed(const std::optional<QString> &logbook = std::nullopt) const;
    // One entry whole; none when the history has no entry with the id.
    std::optional<HistoryEntry> entry(qint64 id) const;
    // Every logbook the history has entries of, in order of name.
    QStringList logbooks() const;
    // Marks the entry as undone at that time; the entry stays.
    void markUndone(qint64 id, const QDateTime &when);

    // The route pages matched to a route key, of the logbook at that location, in order of address.
    QList<SeenPage> seenPages(const QString &logbook) const;
    // Remembers the page as matched to its route key (state ok), or matched again: a page is kept
    // once per logbook. An empty newest stamp keeps the one remembered, a run of 0 the run.
    void rememberPage(const SeenPage &page);
    // A remembered page answered as `page.state` says (gone, moved) when visited; a page not
    // remembered stays so.
    void markPage(const SeenPage &page);
    // What one visit tells (SeenPages::fromVisit), all of it or nothing: a page in state ok is
    // remembered, one gone or moved is marked.
    void rememberVisit(const QList<SeenPage> &pages);

    // What the program tells a user once per logbook, never again once told.
    enum class Note {
        UnseenRoutes = 1, // routes whose page was never seen, which a run cannot visit
    };
    // Whether the note was told for the logbook at that location (false in a history of an
    // earlier version that could not be brought up to date).
    bool hasTold(const QString &logbook, Note note) const;
    // Remembers that the note was told at `when`; told twice, the first time stays.
    void markTold(const QString &logbook, Note note, const QDateTime &when);

private:
    enum class Check { Usable, Older, Empty, Damaged, Newer };
    void openForReading();
    bool connect(bool create);
    void disconnect();
    Check check();
    void createSchema(const QStringList &statements);
    void setAside(const QString &why, const QString &reason);
    void requireWritable() const;
    void writePage(const SeenPage &page, const QString &statement);

    QString m_file;
    QString m_connection;
    bool m_available = false;
    bool m_writable = false;
    int m_version = 0;
    QString m_notice;
};
