#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The locks a save holds on the table files it changes. Each file is locked whole for writing
// with an open-file-description lock, which conflicts with the POSIX record locks that Samba and
// Wine turn Windows byte-range locks into. So another program that holds a lock on one of the
// files, or on the engine's lock files of the folder (PDOXUSRS.LCK, PARADOX.LCK, NAME.LCK), makes
// the save refuse before anything changes, and while the save runs another program's lock
// attempt fails. The lock files themselves are only probed, never created, changed or deleted.
// A program that keeps the tables open without any lock cannot be seen from here.
class FamilyLock
{
public:
    // Locks `files` (existing paths). Throws EngineError with a German message when another
    // program holds a lock on one of them or on a lock file of `folder`.
    FamilyLock(const QString &folder, const QStringList &files);
    ~FamilyLock();

    FamilyLock(const FamilyLock &) = delete;
    FamilyLock &operator=(const FamilyLock &) = delete;

private:
    void release();
    QList<int> m_handles;
};
