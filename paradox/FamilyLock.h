#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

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
    static constexpr std::chrono::milliseconds DefaultPatience{4000};

    // Locks `files` (existing paths). Another save holds its locks for a moment only, so a lock
    // held elsewhere is waited for up to `patience` (tried again every 50 ms; on the GUI thread
    // the window's events go on meanwhile, except the user's input). Throws EngineError with a
    // German message when another program still holds a lock on one of the files or on a lock
    // file of `folder` after that time.
    FamilyLock(const QString &folder, const QStringList &files, std::chrono::milliseconds patience = DefaultPatience);
    ~FamilyLock();

    FamilyLock(const FamilyLock &) = delete;
    FamilyLock &operator=(const FamilyLock &) = delete;

private:
    // Locks every file, or none; the path of the first file locked elsewhere (empty: all locked).
    QString tryLock(const QString &folder, const QStringList &files);
    void release();
    QList<int> m_handles;
};
