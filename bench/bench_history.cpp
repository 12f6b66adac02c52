// The window "Verlauf" opened on a history of 10,000 saves: built, filled and shown until the
// first events are handled, as "Verlauf …" opens it (the history file is open from start-up).
// Medians of 5 rounds after one to warm up. Target: under 100 ms. Exits 1 when it is missed.
// Run by scripts/bench.sh with QT_QPA_PLATFORM=offscreen.
#include "LogbookDouble.h"

#include "history/History.h"
#include "ui/HistoryWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Entries = 10000;
constexpr int Rounds = 5;

// One save recorded as the program records it, then copied in one statement, each copy another
// route of another summit, a minute later.
void fill(const QString &file, const QString &logbook)
{
    {
        History history(file);
        SavedRoute saved;
        saved.kind = SavedRoute::Kind::CommentsAppended;
        saved.savedAt = QDateTime::currentDateTimeUtc().addDays(-30);
        saved.logbook = logbook;
        saved.reg = QStringLiteral("SSBI000000");
        saved.summitName = QStringLiteral("Gipfel");
        saved.routeName = QStringLiteral("Weg");
        saved.pageAddress = QStringLiteral("https://zackenwelt.test/wege/weg/1");
        saved.commentsBefore = QStringLiteral("01.05.2021 10:00 Anna\r\nalt\r\n");
        saved.appended = QStringLiteral("02.06.2022 09:05 Bert\r\nEin Kommentar mit Umlauten: Größe, Überhang, Riß.\r\n");
        history.record(saved);
    }
    const QString name = QStringLiteral("bench-fill");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("history not opened");
        QSqlQuery query(db);
        const QString copies = QStringLiteral(
            "INSERT INTO saves (saved_at, logbook, kind, reg, summit, route, page, appended, length_before, hash_before)"
            " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
            " SELECT s.saved_at + i * 60000, s.logbook, s.kind, 'SSBI' || printf('%06d', i), 'Gipfel ' || (i / 10),"
            " 'Weg ' || i, s.page, s.appended, s.length_before, s.hash_before FROM saves s, n WHERE s.id = 1")
                                   .arg(Entries - 1);
        if (!query.exec(copies))
            qFatal("history not filled: %s", qPrintable(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double openWindow(History &history, Logbook &logbook)
{
    QElapsedTimer clock;
    clock.start();
    HistoryWindow window(history, logbook);
    window.show();
    QApplication::processEvents();
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    if (window.findChild<QObject *>(QStringLiteral("HistoryList")) == nullptr)
        qFatal("no list in the window");
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    LogbookDouble logbook;
    const QString file = dir.filePath(QStringLiteral("verlauf.sqlite"));
    fill(file, logbook.location());
    History history(file);
    if (history.entries(logbook.location()).size() != Entries)
        qFatal("the history does not hold %d entries", Entries);

    openWindow(history, logbook);
    QList<double> rounds;
    for (int round = 0; round < Rounds; ++round)
        rounds << openWindow(history, logbook);
    const double opened = median(rounds);
    std::printf("HistoryWindow%dEntries    %8.1f ms\n", Entries, opened);
    std::printf("target: Verlauf opens %.1f ms (limit 100)%s\n", opened, opened < 100 ? "" : "  MISSED");
    return opened < 100 ? 0 : 1;
}
