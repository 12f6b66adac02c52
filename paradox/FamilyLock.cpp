#include "paradox/FamilyLock.h"

#include "logbook/Failure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString busyMessage(const QString &path)
{
    return QStringLiteral("Die Tabelle %1 wird gerade von einem anderen Programm benutzt oder ist gesperrt. "
                          "Bitte das andere Programm schließen und es dann noch einmal versuchen.")
        .arg(path);
}

// Whether another open file description holds any lock on the file.
bool lockedElsewhere(const QString &path)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = ::fcntl(handle, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(handle);
    return locked;
}

// A pause between two attempts. On the thread of the application's event loop, the events go on
// meanwhile except the user's input (a click must not start a second save), so the window stays
// drawn; elsewhere the thread just sleeps.
void waitBriefly()
{
    constexpr int PauseMs = 50;
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        QThread::msleep(PauseMs);
        return;
    }
    const QDeadlineTimer pause(PauseMs);
    while (!pause.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, int(pause.remainingTime()));
        QThread::msleep(5);
    }
}

} // namespace

FamilyLock::FamilyLock(const QString &folder, const QStringList &files, std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    for (;;) {
        const QString busy = tryLock(folder, files);
        if (busy.isEmpty())
            return;
        if (deadline.hasExpired())
            throw EngineError(busyMessage(busy));
        waitBriefly();
    }
}

QString FamilyLock::tryLock(const QString &folder, const QStringList &files)
{
    QStringList lockFiles{QStringLiteral("pdoxusrs.lck"), QStringLiteral("paradox.lck")};
    for (const QString &file : files)
        lockFiles.append(QFileInfo(file).completeBaseName().toLower() + QStringLiteral(".lck"));
    const QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : present)
        if (lockFiles.contains(name.toLower()) && lockedElsewhere(QDir(folder).filePath(name)))
            return QDir(folder).filePath(name);
    for (const QString &path : files) {
        const int handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (handle < 0) {
            release();
            throw EngineError(QStringLiteral("Die Tabelle %1 kann nicht zum Schreiben geöffnet werden.").arg(path));
        }
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(handle, F_OFD_SETLK, &lock) != 0) {
            ::close(handle);
            release(); // all or none: another save waiting the same way can then finish
            return path;
        }
        m_handles.append(handle);
    }
    return QString();
}

FamilyLock::~FamilyLock()
{
    release();
}

void FamilyLock::release()
{
    for (const int handle : std::as_const(m_handles))
        ::close(handle); // closing the description drops its lock
    m_handles.clear();
}
