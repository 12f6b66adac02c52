#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The file operations a save makes, on plain POSIX handles, each one checked: every function
// returns 0 or the errno value of the failure. Nothing is buffered, so a sync covers every byte
// written before it. Tests can make any one operation fail (setFaultHook); reads and sizes are
// never made to fail.
namespace SaveFiles {

// Opens `path` with open(2) flags (O_CLOEXEC is added); `handle` is set on success.
int open(const QString &path, int flags, int &handle);
// Writes all of `bytes` at `offset`.
int writeAt(int handle, qint64 offset, const QByteArray &bytes);
// Reads up to `length` bytes at `offset`; fewer at the end of the file.
int readAt(int handle, qint64 offset, qint64 length, QByteArray &bytes);
int sizeOf(int handle, qint64 &size);
int resize(int handle, qint64 size);
// The bytes written and the length reach the disk (fdatasync).
int sync(int handle);
// Lets the system begin writing the file's changed bytes to disk without waiting, so that the
// syncs of several files overlap. Only a hint: a failure shows in the sync that follows.
void startWriting(int handle);
// Closes the handle in every case; a failure is still reported.
int close(int handle);
int remove(const QString &path);
int rename(const QString &from, const QString &to);
// Syncs the folder itself, so that files created, renamed or removed in it stay so.
int syncFolder(const QString &folder);

// The failure in German where it is one a user's disk gives (full, failing, read-only), else
// the system's own text.
QString describe(int error);

// Asked before each operation with its name ("open", "write", "resize", "sync", "close",
// "remove", "rename", "sync-folder") and path (the folder for "sync-folder"); a value other than
// 0 makes the operation fail with that errno value without doing it. Only tests set it.
void setFaultHook(std::function<int(const char *operation, const QString &path)> hook);

} // namespace SaveFiles
