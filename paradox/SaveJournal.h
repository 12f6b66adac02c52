#pragma once

#include "paradox/PatchedFile.h"

#include <QList>
#include <QString>

#include <functional>

// All-or-nothing changes of the table files in one folder. Before the first byte of a table file
// changes, the bytes about to be overwritten and each file's old length go into a rollback
// journal beside the tables, which is synced to disk; the journal is removed once every file is
// changed and synced. A journal found later (the process died in between) is rolled back: the
// files get their old bytes and lengths again. A journal that was not written whole is ignored,
// since no table file was touched before it was complete.
namespace SaveJournal {

QString journalPath(const QString &folder);

// Applies the changes of all files together. Throws EngineError when a file cannot be written;
// the caller rolls back with recover() (which apply() tries itself first).
void apply(const QString &folder, const QList<PatchedFile> &changes);

// Rolls back an interrupted save in `folder`; true when there was one. The caller holds the
// table locks. Throws EngineError when the rollback cannot be completed (the journal stays).
bool recover(const QString &folder);

// Called at each step of apply(): lets the kill test end the process at a chosen point. Only
// test helpers set it.
void setStepHook(std::function<void(const char *step)> hook);

} // namespace SaveJournal
