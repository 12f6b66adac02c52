#pragma once

#include "logbook/Failure.h"
#include "paradox/PatchedFile.h"

#include <QList>
#include <QString>

#include <functional>

// All-or-nothing changes of the table files in one folder, through a rollback journal beside the
// tables. A save goes:
//   1. the journal is written and synced, then the folder: for every range that changes, the
//      bytes there now and the bytes the save writes, and each file's old and new length;
//   2. the table files are changed and synced, one after the other;
//   3. the journal is made invalid: removed (and the folder synced), or, where removing fails,
//      cut to nothing or its first bytes cleared, and synced.
// Step 3 done is the commit point. A failure before it undoes the save at once, in the same
// process, and the failure says so; a failure after it (the folder sync after the removal) is
// logged, and the save counts as done. A journal that was not written whole, or was made
// invalid, changes nothing.
//
// A complete journal found later (the process died, or the undo failed) is rolled back: but only
// when every range it covers holds either the old bytes or the save's own new bytes and every
// file's length lies between its old and new one. Otherwise somebody changed the tables since;
// they are left alone and the journal is renamed (with the time) so that no start applies it.
namespace SaveJournal {

// The journal of an interrupted save was set aside without touching the tables: they were
// changed since, or the journal is damaged. The message says so and where it now lies.
class SetAside : public EngineError
{
public:
    using EngineError::EngineError;
};

QString journalPath(const QString &folder);

// Applies the changes of all files together. Throws EngineError when the save did not happen;
// the message says whether the tables are as before, or whether the undo failed too and is
// left to the next opening.
void apply(const QString &folder, const QList<PatchedFile> &changes);

// Rolls back an interrupted save in `folder`; true when there was one. A journal that is not
// complete is removed. The caller holds the table locks. Throws SetAside when the journal cannot
// be applied (see above), EngineError when the rollback cannot be completed (the journal stays).
bool recover(const QString &folder);

// True when `folder` holds a complete journal, one that recover() would act on.
bool holdsJournal(const QString &folder);

// A complete journal around `entries` (the serialised ranges of the files): magic, entries,
// check sum, end mark. For the fuzz target, which builds journals from arbitrary entries.
QByteArray sealed(const QByteArray &entries);

// Called at each step of apply(): lets the kill test end the process at a chosen point. Only
// test helpers set it.
void setStepHook(std::function<void(const char *step)> hook);

} // namespace SaveJournal
