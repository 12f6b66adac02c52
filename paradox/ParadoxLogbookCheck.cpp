/*
 * Checks a folder chosen for the import in three steps. First the folder must exist, then each of
 * the three table files must be present under any case. Last, each table's header is read through
 * ParadoxTable, and its field names are handed to NeededFields, which judges them. A header that
 * cannot be read is reported with advice to choose another folder.
 */
#include "paradox/ParadoxLogbookCheck.h"

#include "logbook/NeededFields.h"
#include "paradox/ParadoxTable.h"

#include <QDir>
#include <QFileInfo>

void checkParadoxLogbook(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        throw EngineError(QStringLiteral("Den Ordner %1 gibt es nicht. Bitte den Ordner wählen, in dem die "
                                         "Logbuch-Tabellen liegen.").arg(folder));
    // The absolute path is used both to look up the tables and in every message.
    const QString absolute = QDir(folder).absolutePath();
    for (const char *name : {"wege.DB", "gipfel.db", "grade.DB"}) {
        if (findTableFile(absolute, QLatin1String(name)).isEmpty())
            throw EngineError(QStringLiteral("Im Ordner %1 liegt keine Tabelle %2. Bitte den Ordner wählen, in dem "
                                             "wege.DB, gipfel.db und grade.DB liegen.")
                                  .arg(absolute, QLatin1String(name)));
    }
    NeededFields::check(QStringLiteral("Der Ordner %1").arg(absolute), [&](const QString &table) -> std::optional<QStringList> {
        // A name for which no file is found gives an empty path. Its opening then fails and is
        // reported with the same advice as a damaged table.
        const QString file = findTableFile(absolute, table + QStringLiteral(".db"));
        QStringList names;
        try {
            const ParadoxTable opened(file);
            for (const ParadoxField &field : opened.header().fields)
                names.append(field.name);
        } catch (const EngineError &failure) {
            // The reader's own damage message is kept and the advice is added to it.
            throw EngineError(NeededFields::withAdvice(
                failure.message(), QStringLiteral("Bitte einen Ordner mit unbeschädigten Logbuch-Tabellen wählen.")));
        }
        return names;
    });
}
