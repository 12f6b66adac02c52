/*
 * Reads a Paradox logbook folder's three tables, wege, gipfel and grade, into a LogbookContents,
 * and writes such contents back out through TableWriter. For each table, read finds the file
 * without regard to case and hands its path to readTable. readTable takes the field list and key
 * field count from the header, then decodes every field of every record into one row per record.
 */
#include "paradox/ParadoxContents.h"

#include "logbook/Failure.h"
#include "paradox/ParadoxTable.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace ParadoxContents {

LogbookTable readTable(const QString &dbPath)
{
    const ParadoxTable table(dbPath);
    LogbookTable result;
    for (const ParadoxField &field : table.header().fields) {
        // Blob fields are listed with their descriptor size less 10, types 'A', 'Y' and '#' with
        // their descriptor size, and every other type with 0. For example, a blob whose
        // descriptorSize is 15 is listed with size 5.
        const bool sized = field.letter == 'A' || field.letter == 'Y' || field.letter == '#';
        result.fields.append({field.name, field.letter,
                              field.isBlob() ? field.descriptorSize - 10 : sized ? field.descriptorSize : 0});
    }
    result.keyFields = table.header().keyFields;
    // allRecords fails when the block chain holds a different number of records than the header
    // names, so a table returned here is whole.
    const QList<QByteArray> records = table.allRecords();
    for (int r = 0; r < records.size(); ++r) {
        QVariantList row;
        for (int f = 0; f < result.fields.size(); ++f) {
            // value throws for a text field of a table without a code page, which aborts the whole
            // read.
            const QVariant value = table.value(records[r], f);
            // A stored date or time beyond any calendar (or any day) is not passed on as something else.
            const bool lost = (value.typeId() == QMetaType::QDate && !value.toDate().isValid())
                || (value.typeId() == QMetaType::QDateTime && !value.toDateTime().isValid())
                || (value.typeId() == QMetaType::QTime && !value.toTime().isValid());
            // Any invalid date, datetime or time ends the read with no partial result. The row
            // number is counted from 1, so the first record is reported as row 1.
            if (lost)
                throw EngineError(QStringLiteral("Tabelle %1, Zeile %2, Feld %3: der gespeicherte Zeitwert liegt außerhalb jedes "
                                                 "Kalenders oder Tages und wird nicht übertragen.")
                                      .arg(dbPath)
                                      .arg(r + 1)
                                      .arg(result.fields[f].name));
            row.append(value);
        }
        result.rows.append(row);
    }
    return result;
}

LogbookContents read(const QString &folder)
{
    LogbookContents contents;
    // The file is matched without case, so "wege.db" also finds WEGE.DB. readTable does not set
    // the table's name, so it is set afterwards to the name asked for.
    const auto load = [&folder](LogbookTable &table, const QString &name) {
        const QString path = findTableFile(folder, name + QStringLiteral(".db"));
        if (path.isEmpty())
            throw EngineError(QStringLiteral("Die Tabelle %1.DB fehlt im Ordner %2.").arg(name, folder));
        table = readTable(path);
        table.name = name;
    };
    load(contents.wege, QStringLiteral("wege"));
    load(contents.gipfel, QStringLiteral("gipfel"));
    load(contents.grade, QStringLiteral("grade"));
    return contents;
}

void write(const QString &folder, const LogbookContents &contents, const TableWriter::Options &options)
{
    // The suffixes differ in case per table: wege and grade are written with "DB", gipfel with
    // "db".
    TableWriter::write(folder, QStringLiteral("wege"), contents.wege, options, QStringLiteral("DB"));
    TableWriter::write(folder, QStringLiteral("gipfel"), contents.gipfel, options, QStringLiteral("db"));
    TableWriter::write(folder, QStringLiteral("grade"), contents.grade, options, QStringLiteral("DB"));
}

} // namespace ParadoxContents
