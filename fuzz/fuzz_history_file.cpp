// Reads a history file of arbitrary bytes as the window and the tool read it: opened for reading,
// listed, every listed entry read whole, and the remembered route pages of each logbook ordered
// for a visit. A damaged file must give a clear notice or a Failure,
// never a crash or a read past a buffer.
#include "history/History.h"
#include "history/SeenPages.h"
#include "logbook/Failure.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static const bool quiet = [] { // a skipped entry is logged; not once per input
        QLoggingCategory::setFilterRules(QStringLiteral("zackenwelt.history.warning=false"));
        return true;
    }();
    (void)quiet;
    const QString file = folder.filePath(QStringLiteral("verlauf.sqlite"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    try {
        const History history(file, History::Access::ReadOnly);
        if (!history.isAvailable())
            return 0;
        for (const HistoryEntry &listed : history.listed())
            (void)history.entry(listed.id);
        (void)history.entries();
        for (const QString &logbook : history.logbooks()) {
            (void)SeenPages::visitingOrder(history.seenPages(logbook));
            (void)history.hasTold(logbook, History::Note::UnseenRoutes);
        }
    } catch (const Failure &) {
    }
    return 0;
}
