/*
 * Wraps the POSIX calls a save makes so that each returns 0 or an errno value. Before every
 * operation except reads and size queries, an optional test hook may return an errno instead, and
 * the call is then skipped. Handles opened through `open` are recorded with their path, so
 * operations that take only a handle can still pass the hook a path. `close` removes that record.
 */
#include "paradox/SaveFiles.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SaveFiles {

namespace {

std::function<int(const char *, const QString &)> &faultHook()
{
    // Function-local static, so it exists on first use; it stays empty until `setFaultHook` fills
    // it.
    static std::function<int(const char *, const QString &)> hook;
    return hook;
}

int injected(const char *operation, const QString &path)
{
    // With no hook set this yields 0, and the real operation runs.
    return faultHook() ? faultHook()(operation, path) : 0;
}

// The handles this layer opened, by path, so that the fault hook sees which file a write is for.
QHash<int, QString> &openPaths()
{
    static QHash<int, QString> paths;
    return paths;
}

QString pathOf(int handle)
{
    // A handle not opened through `open` here gives an empty path to the hook.
    return openPaths().value(handle);
}

} // namespace

int open(const QString &path, int flags, int &handle)
{
    if (const int fault = injected("open", path))
        return fault;
    int opened = -1;
    // Retried on EINTR. The mode 0644 only matters when the flags include O_CREAT.
    do
        opened = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0644);
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return errno;
    handle = opened;
    // Recorded only on success, so a failed open leaves no entry.
    openPaths().insert(handle, path);
    return 0;
}

int writeAt(int handle, qint64 offset, const QByteArray &bytes)
{
    if (const int fault = injected("write", pathOf(handle)))
        return fault;
    qint64 done = 0;
    while (done < bytes.size()) {
        // pwrite may write less than asked, so the loop resumes after what is done. For example,
        // 10 bytes with 6 written goes on with 4 bytes at offset + 6.
        const ssize_t written = ::pwrite(handle, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // No progress at all is reported as a full disk rather than looping forever.
        if (written == 0)
            return ENOSPC;
        done += written;
    }
    return 0;
}

int readAt(int handle, qint64 offset, qint64 length, QByteArray &bytes)
{
    bytes.resize(qsizetype(length));
    qint64 done = 0;
    while (done < length) {
        const ssize_t read = ::pread(handle, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return errno;
        // End of file: stop early. The truncate below keeps only what was read, so asking 100
        // bytes where 40 remain gives 40 bytes and returns 0.
        if (read == 0)
            break;
        done += read;
    }
    bytes.truncate(qsizetype(done));
    return 0;
}

int sizeOf(int handle, qint64 &size)
{
    struct stat status = {};
    if (::fstat(handle, &status) != 0)
        return errno;
    size = qint64(status.st_size);
    return 0;
}

int resize(int handle, qint64 size)
{
    if (const int fault = injected("resize", pathOf(handle)))
        return fault;
    return ::ftruncate(handle, off_t(size)) == 0 ? 0 : errno;
}

int sync(int handle)
{
    if (const int fault = injected("sync", pathOf(handle)))
        return fault;
    // The bytes and the length reach the disk; the file's times may follow later.
    return ::fdatasync(handle) == 0 ? 0 : errno;
}

void startWriting(int handle)
{
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)handle;
#endif
}

int close(int handle)
{
    // The hook's answer is taken first, but the handle is still closed and its path dropped, so a
    // reused handle number gets a new entry.
    const int fault = injected("close", pathOf(handle));
    openPaths().remove(handle);
    // Not retried on EINTR: the handle is gone either way on Linux.
    const int result = ::close(handle) == 0 ? 0 : errno;
    // An injected fault takes precedence over the real result.
    return fault ? fault : result;
}

int remove(const QString &path)
{
    if (const int fault = injected("remove", path))
        return fault;
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
}

int rename(const QString &from, const QString &to)
{
    // The hook is given only the source path.
    if (const int fault = injected("rename", from))
        return fault;
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

int syncFolder(const QString &folder)
{
    if (const int fault = injected("sync-folder", folder))
        return fault;
    // The folder is opened read-only just to fsync it. The close result below is not reported.
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    const int result = ::fsync(handle) == 0 ? 0 : errno;
    ::close(handle);
    return result;
}

QString describe(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("kein Platz mehr auf dem Datenträger");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler des Datenträgers");
    case EROFS:
        return QStringLiteral("der Datenträger ist schreibgeschützt");
    case EACCES:
    case EPERM:
        return QStringLiteral("keine Berechtigung");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

void setFaultHook(std::function<int(const char *operation, const QString &path)> hook)
{
    faultHook() = std::move(hook);
}

} // namespace SaveFiles
