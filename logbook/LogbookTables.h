#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

// A logbook's three tables (wege, gipfel, grade) whole: every field, named by the import or
// not, and every row, in the table's own order. The logbook tool copies logbooks between stores
// (SQLite file, Paradox folder, database server) through this form.
//
// Field types are Paradox's, the richest of the stores; the others keep them so that a round
// trip gives the same table back.
struct LogbookField
{
    QString name;
    // The Paradox field type letter: A alpha, N number, S short, I long, + autoincrement,
    // $ money, D date, T time, @ timestamp, L logical, # BCD, M memo, F formatted memo,
    // B binary, Y bytes, G graphic, O OLE.
    char type = 'A';
    // Width of A fields, leading part of M/F/B/G/O fields, length of Y fields, digits of #.
    int size = 0;
};

// Values: QString (A, M, F), double (N, $), int (S, I, +), QDate (D), QTime (T), QDateTime (@),
// bool (L), QString decimal text (#), QByteArray (B, Y, G, O); a null QVariant for a blank value.
struct LogbookTable
{
    QString name;
    QList<LogbookField> fields;
    // The number of leading fields that form the primary key (0: unkeyed).
    int keyFields = 0;
    QList<QVariantList> rows;
};

struct LogbookContents
{
    LogbookTable wege;
    LogbookTable gipfel;
    LogbookTable grade;
};
