#pragma once

#include "logbook/Failure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the import needs of a logbook: the three tables and the fields it reads or writes. A logbook
// is checked against it before it is set up, so that a wrong choice is refused with a message that
// says what is missing instead of failing later, in the middle of an import.
namespace NeededFields {

struct Table
{
    QString name;
    QStringList fields;
};

inline const QList<Table> &tables()
{
    static const QList<Table> needed{
        {QStringLiteral("wege"),
         {QStringLiteral("REG"), QStringLiteral("Weg"), QStringLiteral("REG_RGGNr"), QStringLiteral("GRD"),
          QStringLiteral("GRDoU"), QStringLiteral("GRDRP"), QStringLiteral("GRDSprung"), QStringLiteral("Tipp")}},
        {QStringLiteral("gipfel"), {QStringLiteral("Gipfel"), QStringLiteral("REG_RGGNr"), QStringLiteral("REG_RG")}},
        {QStringLiteral("grade"), {QStringLiteral("GRD")}},
    };
    return needed;
}

// The field names of a table (without regard to case), or none when the logbook has no such table.
using FieldsOf = std::function<std::optional<QStringList>(const QString &table)>;

// Throws EngineError when a table or a field is missing. `logbook` names the logbook at the start of
// a sentence ("Die Datei /home/anna/logbuch.sqlite").
inline void check(const QString &logbook, const FieldsOf &fieldsOf)
{
    for (const Table &table : tables()) {
        const std::optional<QStringList> present = fieldsOf(table.name);
        if (!present)
            throw EngineError(QStringLiteral("%1 ist kein Steigheft-Logbuch: die Tabelle %2 fehlt. Bitte das Logbuch "
                                             "wählen, in dem die Tabellen wege, gipfel und grade liegen.")
                                  .arg(logbook, table.name));
        QStringList missing;
        for (const QString &field : table.fields) {
            if (!present->contains(field, Qt::CaseInsensitive))
                missing.append(field);
        }
        if (!missing.isEmpty())
            throw EngineError(QStringLiteral("%1 passt nicht zum Programm: in der Tabelle %2 fehlen die Felder %3. "
                                             "Bitte ein Steigheft-Logbuch mit allen Feldern wählen.")
                                  .arg(logbook, table.name, missing.join(QStringLiteral(", "))));
    }
}

// A failure's message followed by what the user can do about it, as one text.
inline QString withAdvice(QString message, const QString &advice)
{
    message = message.trimmed();
    if (!message.isEmpty() && !message.endsWith(u'.'))
        message += u'.';
    return message + u' ' + advice;
}

} // namespace NeededFields
