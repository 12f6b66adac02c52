#pragma once

#include "logbook/LogbookTables.h"
#include "paradox/ParadoxContents.h"
#include "paradox/SaveJournal.h"
#include "paradox/TableWriter.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

// Small logbooks in the Paradox format, written by the program's own table writer, for the tests.
namespace ParadoxFixture {

inline QString routeKey(int summit, int route)
{
    return QStringLiteral("SS%1%2").arg(summit, 5, 10, QLatin1Char('0')).arg(route, 3, 10, QLatin1Char('0'));
}

inline QString summitKey(int summit)
{
    return QStringLiteral("SS%1").arg(summit, 5, 10, QLatin1Char('0'));
}

// wege as the logbook program keeps it: REG key, named fields and one field no Part names.
inline LogbookTable wegeTable(int summits, int routesPerSummit, const QString &tipp = QString())
{
    LogbookTable table;
    table.name = QStringLiteral("wege");
    table.keyFields = 1;
    table.fields = {{QStringLiteral("REG"), 'A', 10},     {QStringLiteral("Weg"), 'A', 60},
                    {QStringLiteral("REG_RGGNr"), 'A', 7}, {QStringLiteral("GRD"), 'A', 10},
                    {QStringLiteral("GRDoU"), 'A', 10},    {QStringLiteral("GRDRP"), 'A', 10},
                    {QStringLiteral("GRDSprung"), 'A', 1}, {QStringLiteral("Tipp"), 'M', 40},
                    {QStringLiteral("Begangen"), 'D', 0}};
    for (int s = 1; s <= summits; ++s)
        for (int r = 1; r <= routesPerSummit; ++r)
            table.rows.append({routeKey(s, r * 2), QStringLiteral("Weg %1 am Gipfel %2").arg(r).arg(s), summitKey(s),
                               QStringLiteral("VIIa"), QVariant(), QVariant(), QVariant(),
                               tipp.isEmpty() ? QVariant() : QVariant(tipp), QDate(2001, 5, r % 28 + 1)});
    return table;
}

inline LogbookContents logbook(int summits, int routesPerSummit, const QString &tipp = QString())
{
    LogbookContents contents;
    contents.wege = wegeTable(summits, routesPerSummit, tipp);
    contents.gipfel.name = QStringLiteral("gipfel");
    contents.gipfel.fields = {{QStringLiteral("Gipfel"), 'A', 60}, {QStringLiteral("REG_RGGNr"), 'A', 7},
                              {QStringLiteral("REG_RG"), 'A', 10}};
    for (int s = 1; s <= summits; ++s)
        contents.gipfel.rows.append({QStringLiteral("Gipfel %1").arg(s), summitKey(s), QStringLiteral("SS01")});
    contents.gipfel.rows.append({QStringLiteral("Mönch"), QStringLiteral("SS99999"), QStringLiteral("SS02")});
    contents.grade.name = QStringLiteral("grade");
    contents.grade.fields = {{QStringLiteral("GRD"), 'A', 10}};
    for (const char *grade : {"I", "II", "III", "VIIa", "VIIb"})
        contents.grade.rows.append({QString::fromLatin1(grade)});
    return contents;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The journal of an interrupted save for `route` whose bytes wege.DB no longer holds, neither
// those from before it nor its own: as another program's change after the interruption leaves it.
inline bool writeJournalOverChangedTables(const QString &folder, const RouteBeingSaved &route)
{
    QByteArray entries;
    QDataStream out(&entries, QIODevice::WriteOnly);
    const qint64 size = QFileInfo(QDir(folder).filePath(QStringLiteral("wege.DB"))).size();
    out << quint32(1) << QByteArray("wege.DB") << size << size << quint32(1) << qint64(0) << qint64(4) << QByteArray("xxxx")
        << QByteArray("yyyy");
    QFile journal(SaveJournal::journalPath(folder));
    return journal.open(QIODevice::WriteOnly) && journal.write(SaveJournal::sealed(entries, route)) > 0;
}

// Every file of a folder by name, for comparing a whole logbook byte for byte.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        files.insert(name, readAll(QDir(folder).filePath(name)));
    return files;
}

} // namespace ParadoxFixture
