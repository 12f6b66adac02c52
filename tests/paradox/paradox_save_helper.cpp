// Test helper: performs one save on a Paradox logbook in a process of its own, and ends that
// process abruptly at a chosen step of the save (exit 77), or kills itself (SIGKILL) on entry to
// its N-th write call ("write:N"); or holds a lock on a file as another program would, until its
// standard input closes.
//
//   paradox_save_helper append FOLDER REG TEXT [STEP[:N] | write:N]
//   paradox_save_helper insert FOLDER REG [STEP[:N] | write:N]
//   paradox_save_helper put-back FOLDER REG TEXT [STEP[:N] | write:N]  (the route's comments become TEXT)
//   paradox_save_helper delete FOLDER REG [STEP[:N] | write:N]
//   paradox_save_helper open FOLDER [write:N]   (opening rolls back an interrupted save)
//   paradox_save_helper hold-lock FILE
//   paradox_save_helper append-each FOLDER REG MARK COUNT   (COUNT appends of "[MARK i]", each
//                                                           only when the route lacks it)
//   paradox_save_helper undo FOLDER HISTORY [write:N | changes]
//                           (undoes every entry of the history file on the logbook, as the window
//                           does; write:N counts the writes of the tables and the journal and the
//                           changes of the history file and its journal (write, truncate, delete)
//                           together; `changes` prints each of those as "change NAME FILE")
//   paradox_save_helper two-appends FOLDER REG1 LENGTH1 REG2 LENGTH2 [STEP[:N] | write:N]
//                           (LENGTH1 times "e" appended to REG1, then LENGTH2 times "f" to REG2,
//                           in one opening; the kill point counts over both saves)

#include "HistoryFileFaults.h"

#include "history/History.h"
#include "history/HistoryTexts.h"
#include "history/UndoSaves.h"
#include "logbook/Failure.h"
#include "paradox/ParadoxLogbook.h"
#include "paradox/SaveFiles.h"
#include "paradox/SaveJournal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int KilledExit = 77;

void killAt(const QString &killPoint)
{
    if (killPoint.isEmpty())
        return;
    const QString step = killPoint.section(u':', 0, 0);
    const int occurrence = killPoint.contains(u':') ? killPoint.section(u':', 1).toInt() : 1;
    if (step == QLatin1String("write")) {
        SaveFiles::setFaultHook([occurrence, seen = 0](const char *operation, const QString &) mutable {
            if (qstrcmp(operation, "write") == 0 && ++seen == occurrence)
                ::raise(SIGKILL);
            return 0;
        });
        return;
    }
    SaveJournal::setStepHook([step, occurrence, seen = 0](const char *name) mutable {
        if (QString::fromLatin1(name) == step && ++seen == occurrence)
            ::_exit(KilledExit);
    });
}

// The changes of an undo, of the tables and of the history alike: killed at the N-th, or each one
// printed.
void changesOfUndo(const QString &killPoint)
{
    const bool printing = killPoint == QLatin1String("changes");
    const int occurrence = printing ? 0 : killPoint.section(u':', 1).toInt();
    auto seen = std::make_shared<int>(0);
    const auto change = [printing, occurrence, seen](const char *operation, const QString &path) {
        if (printing) {
            std::printf("change %s %s\n", operation, qPrintable(QFileInfo(path).fileName()));
            std::fflush(stdout);
        } else if (++*seen == occurrence) {
            ::raise(SIGKILL);
        }
    };
    SaveFiles::setFaultHook([change](const char *operation, const QString &path) {
        if (qstrcmp(operation, "write") == 0)
            change(operation, path);
        return 0;
    });
    HistoryFileFaults::install([change](const char *operation, const QString &path) {
        if (qstrcmp(operation, "sync") != 0)
            change(operation, path);
        return 0;
    });
}

int holdLock(const QString &path)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (handle < 0 || ::fcntl(handle, F_SETLK, &lock) != 0)
        return 2;
    std::puts("locked");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString mode = arguments.value(1);
    try {
        if (mode == QLatin1String("hold-lock"))
            return holdLock(arguments.value(2));
        if (mode == QLatin1String("open")) {
            killAt(arguments.value(3));
            openParadoxLogbook(arguments.value(2));
            return 0;
        }
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(arguments.value(2));
        if (mode == QLatin1String("undo")) {
            // The history is opened through the faulting file system; opening it writes nothing.
            changesOfUndo(arguments.value(4));
            History history(arguments.value(3));
            const QList<HistoryEntry> entries = history.entries();
            for (const UndoResult &result : undoSaves(*logbook, history, entries, QDateTime::currentDateTimeUtc()))
                std::printf("undo %s\n", qPrintable(HistoryTexts::outcome(result)));
            return 0;
        }
        if (mode == QLatin1String("append")) {
            killAt(arguments.value(5));
            const QString text = arguments.value(4);
            return logbook->appendComments(arguments.value(3), [&text](const QString &) { return text; }) ? 0 : 3;
        }
        if (mode == QLatin1String("two-appends")) {
            killAt(arguments.value(7));
            const QString first(arguments.value(4).toInt(), u'e');
            const QString second(arguments.value(6).toInt(), u'f');
            return logbook->appendComments(arguments.value(3), [&first](const QString &) { return first; })
                    && logbook->appendComments(arguments.value(5), [&second](const QString &) { return second; })
                ? 0
                : 3;
        }
        if (mode == QLatin1String("put-back")) {
            killAt(arguments.value(5));
            const QString text = arguments.value(4);
            return logbook->replaceComments(arguments.value(3), [&text](const QString &) { return text; }) == ConditionalChange::Done ? 0 : 3;
        }
        if (mode == QLatin1String("delete")) {
            killAt(arguments.value(4));
            return logbook->deleteRoute(arguments.value(3), [](const NewRouteRecord &) { return true; }) == ConditionalChange::Done ? 0 : 3;
        }
        if (mode == QLatin1String("append-each")) {
            for (int i = 1; i <= arguments.value(5).toInt(); ++i) {
                const QString piece = QStringLiteral("[%1 %2]").arg(arguments.value(4)).arg(i);
                logbook->appendComments(arguments.value(3), [&piece](const QString &stored) {
                    return stored.contains(piece) ? QString() : piece;
                });
            }
            return 0;
        }
        if (mode == QLatin1String("insert")) {
            killAt(arguments.value(4));
            NewRouteRecord route;
            route.reg = arguments.value(3);
            route.name = QStringLiteral("Neuer Weg");
            route.summitKey = route.reg.left(7);
            route.grade = QStringLiteral("VIIa");
            route.jumpGrade = QStringLiteral("2");
            route.comments = QString(3000, u'n');
            logbook->storeNewRoute(route);
            return 0;
        }
    } catch (const EngineError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 2;
}
