#pragma once

// Faults in the SQLite files of this process (the history, verlauf.sqlite, and its journal): a
// file system below SQLite that passes every call on, and lets a hook see each change of a file
// (write, truncate, sync, delete) first. The hook may end the process there (a kill), or answer
// with an SQLite error code instead of doing the change (an I/O error, a full disk).
//
// install() makes it SQLite's default for the files opened from then on; the Qt driver uses the
// same SQLite library, so a History opened afterwards goes through it. Link SQLite::SQLite3.

#include <QString>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace HistoryFileFaults {

// Given the change ("write", "truncate", "sync", "delete") and the file; 0 lets it happen.
using Hook = std::function<int(const char *operation, const QString &path)>;

namespace detail {

inline Hook &hook()
{
    static Hook current;
    return current;
}

inline sqlite3_vfs *&real()
{
    static sqlite3_vfs *vfs = nullptr;
    return vfs;
}

struct File
{
    sqlite3_file base;
    sqlite3_file *real;
    char path[512];
};

inline sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file)->real;
}

inline int ask(const char *operation, const char *path)
{
    return hook() ? hook()(operation, QString::fromUtf8(path)) : SQLITE_OK;
}

inline int close(sqlite3_file *file)
{
    sqlite3_file *real = realOf(file);
    const int result = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    return result;
}
inline int read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xRead(realOf(file), buffer, amount, offset);
}
inline int write(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (const int fault = ask("write", reinterpret_cast<File *>(file)->path))
        return fault;
    return realOf(file)->pMethods->xWrite(realOf(file), buffer, amount, offset);
}
inline int truncate(sqlite3_file *file, sqlite3_int64 size)
{
    if (const int fault = ask("truncate", reinterpret_cast<File *>(file)->path))
        return fault;
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}
inline int sync(sqlite3_file *file, int flags)
{
    if (const int fault = ask("sync", reinterpret_cast<File *>(file)->path))
        return fault;
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}
inline int fileSize(sqlite3_file *file, sqlite3_int64 *size) { return realOf(file)->pMethods->xFileSize(realOf(file), size); }
inline int lock(sqlite3_file *file, int level) { return realOf(file)->pMethods->xLock(realOf(file), level); }
inline int unlock(sqlite3_file *file, int level) { return realOf(file)->pMethods->xUnlock(realOf(file), level); }
inline int checkReservedLock(sqlite3_file *file, int *out) { return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out); }
inline int fileControl(sqlite3_file *file, int op, void *argument) { return realOf(file)->pMethods->xFileControl(realOf(file), op, argument); }
inline int sectorSize(sqlite3_file *file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); }
inline int deviceCharacteristics(sqlite3_file *file) { return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file)); }
inline int shmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, out);
}
inline int shmLock(sqlite3_file *file, int offset, int n, int flags) { return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags); }
inline void shmBarrier(sqlite3_file *file) { realOf(file)->pMethods->xShmBarrier(realOf(file)); }
inline int shmUnmap(sqlite3_file *file, int deleteFlag) { return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag); }

// Version 2 of the methods: no memory mapping, so that every change goes through write().
inline const sqlite3_io_methods *methods()
{
    static const sqlite3_io_methods table = {
        2,        close,     read,          write,      truncate,        sync,       fileSize,      lock,
        unlock,   checkReservedLock, fileControl, sectorSize, deviceCharacteristics, shmMap, shmLock, shmBarrier,
        shmUnmap, nullptr,   nullptr,
    };
    return &table;
}

inline int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    File *wrapped = reinterpret_cast<File *>(file);
    wrapped->base.pMethods = nullptr;
    wrapped->real = reinterpret_cast<sqlite3_file *>(wrapped + 1);
    std::memset(wrapped->path, 0, sizeof wrapped->path);
    if (name)
        std::strncpy(wrapped->path, name, sizeof wrapped->path - 1);
    const int result = real()->xOpen(real(), name, wrapped->real, flags, outFlags);
    if (wrapped->real->pMethods)
        wrapped->base.pMethods = methods();
    return result;
}

inline int remove(sqlite3_vfs *, const char *path, int syncDirectory)
{
    if (const int fault = ask("delete", path))
        return fault;
    return real()->xDelete(real(), path, syncDirectory);
}
inline int access(sqlite3_vfs *, const char *path, int flags, int *out) { return real()->xAccess(real(), path, flags, out); }
inline int fullPathname(sqlite3_vfs *, const char *path, int size, char *out) { return real()->xFullPathname(real(), path, size, out); }

} // namespace detail

// Makes the faulting file system SQLite's default (once) and sets the hook (none: every call
// passes).
inline void install(Hook hook)
{
    static sqlite3_vfs vfs = [] {
        detail::real() = sqlite3_vfs_find(nullptr);
        sqlite3_vfs made = *detail::real();
        made.iVersion = 1;
        made.zName = "zackenwelt-faults";
        made.pNext = nullptr;
        made.szOsFile = int(sizeof(detail::File)) + detail::real()->szOsFile;
        made.xOpen = detail::open;
        made.xDelete = detail::remove;
        made.xAccess = detail::access;
        made.xFullPathname = detail::fullPathname;
        made.xDlOpen = [](sqlite3_vfs *, const char *path) { return detail::real()->xDlOpen(detail::real(), path); };
        made.xDlError = [](sqlite3_vfs *, int size, char *out) { detail::real()->xDlError(detail::real(), size, out); };
        made.xDlSym = [](sqlite3_vfs *, void *handle, const char *symbol) { return detail::real()->xDlSym(detail::real(), handle, symbol); };
        made.xDlClose = [](sqlite3_vfs *, void *handle) { detail::real()->xDlClose(detail::real(), handle); };
        made.xRandomness = [](sqlite3_vfs *, int size, char *out) { return detail::real()->xRandomness(detail::real(), size, out); };
        made.xSleep = [](sqlite3_vfs *, int microseconds) { return detail::real()->xSleep(detail::real(), microseconds); };
        made.xCurrentTime = [](sqlite3_vfs *, double *out) { return detail::real()->xCurrentTime(detail::real(), out); };
        made.xGetLastError = [](sqlite3_vfs *, int size, char *out) { return detail::real()->xGetLastError(detail::real(), size, out); };
        return made;
    }();
    static const bool registered = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    Q_UNUSED(registered);
    detail::hook() = std::move(hook);
}

// The SQLite error code for an errno of the operation: a full disk or an I/O error.
inline int errorFor(const char *operation, int error)
{
    if (error == ENOSPC && (std::strcmp(operation, "write") == 0 || std::strcmp(operation, "truncate") == 0))
        return SQLITE_FULL;
    if (std::strcmp(operation, "write") == 0)
        return SQLITE_IOERR_WRITE;
    if (std::strcmp(operation, "truncate") == 0)
        return SQLITE_IOERR_TRUNCATE;
    if (std::strcmp(operation, "sync") == 0)
        return SQLITE_IOERR_FSYNC;
    return SQLITE_IOERR_DELETE;
}

} // namespace HistoryFileFaults
