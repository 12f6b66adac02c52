#pragma once

#include "logbook/Failure.h"
#include "logbook/InterruptedSave.h"
#include "paradox/PatchedFile.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

// All-or-nothing changes of the table files in one folder, through a rollback journal beside the
// tables. A save goes:
//   1. the journal is written and synced (and the folder, where the journal is new): for every
//      range that changes, the bytes there now and the bytes the save writes, and each file's old
//      and new length;
//   2. the table files are changed and synced, one after the other;
//   3. the journal is made invalid: its first bytes cleared and synced; where that fails, removed
//      and the folder synced, or else cut to nothing and synced.
// Step 3 done is the commit point. A failure before it undoes the save at once, in the same
// process, and the failure says so; a failure after it is logged, and the save counts as done. A
// journal that was not written whole, or was made invalid, changes nothing.
//
// The invalid journal stays beside the tables while the logbook is open: the next save writes over
// it in place, which spares the disk creating and removing a file, and the folder a sync, at every
// save. Closing the logbook removes it (removeInvalid), and so does the next opening where the
// program ended without closing.
//
// Every write puts the save's final bytes at its place, so that each byte of a range holds its old
// or its new value at every moment, however the writes are split.
//
// A complete journal found later (the process died, or the undo failed) is rolled back: but only
// when every byte it covers holds its old or its new value (past the old end also zero or nothing
// yet; past the new end the old value not cut off yet) and every file's length lies between its
// old and new one: every state the save or an interrupted rollback can leave. Otherwise somebody
// changed the tables since; they are left alone and the journal is renamed (with the time) so
// that no start applies it. The journal names the route the save was for, so that the user can
// be told which one to check.
namespace SaveJournal {

// The journal of an interrupted save was set aside without touching the tables: they were
// changed since, or the journal cannot be used. The message is the user's notice of it; the
// technical detail went to the log.
class SetAside : public EngineError
{
public:
    explicit SetAside(InterruptedSave save)
        : EngineError(interruptedSaveNotice(save))
        , m_save(std::move(save))
    {
    }
    const InterruptedSave &save() const { return m_save; }

private:
    InterruptedSave m_save;
};

QString journalPath(const QString &folder);

// What a change is to the user: a save, or the taking back of one (an undo from the history).
enum class Purpose { Save, TakeBack };

// Applies the changes of all files together. Throws EngineError when the change did not happen:
// a save's message says that nothing was saved; a taking back's message is the cause alone, for
// its caller to say what was not taken back. When the rollback failed too and is left to the
// next opening, it throws UnfinishedChange and says so.
// `route` is kept in the journal: a journal set aside later names it.
void apply(const QString &folder, const QList<PatchedFile> &changes, const RouteBeingSaved &route = {},
           Purpose purpose = Purpose::Save);

// What becomes of a journal that is, or is made, invalid: removed, or kept for the next save.
enum class Invalid { Removed, Kept };

// Rolls back an interrupted save in `folder`; true when there was one. A journal that is not
// complete is removed; one a save made invalid is kept with Invalid::Kept, as before a save. The
// caller holds the table locks. Throws SetAside when the journal cannot be applied (see above),
// EngineError when the rollback cannot be completed (the journal stays).
bool recover(const QString &folder, Invalid invalid = Invalid::Removed);

// Removes the journal the last save made invalid and left for the next one, when the logbook is
// closed. The caller holds the table locks. A failure is logged: the journal changes nothing.
void removeInvalid(const QString &folder);

// True when `folder` holds a complete journal, one that recover() would act on.
bool holdsJournal(const QString &folder);

// A complete journal around `entries` (the serialised ranges of the files): magic, route,
// entries, check sum, end mark. For the fuzz target, which builds journals from arbitrary entries.
QByteArray sealed(const QByteArray &entries, const RouteBeingSaved &route = {});

// Called at each step of apply(): lets the kill test end the process at a chosen point. Only
// test helpers set it.
void setStepHook(std::function<void(const char *step)> hook);

} // namespace SaveJournal
