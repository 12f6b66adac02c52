#pragma once

#include <QString>
#include <QStringList>

// Makes new logbook files: the tables wege, gipfel and grade with their indexes. Only the
// logbook tool and tests make files; the program itself never creates or changes a table.
namespace LogbookSchema {

// The Saxon grades in ascending order, as the grade table lists them.
const QStringList &saxonGrades();

// Writes a new logbook file with empty wege and gipfel and the filled grade table. The file
// appears whole or not at all. Throws EngineError when the file exists or cannot be written.
void createEmpty(const QString &path);

// Like createEmpty, with invented summits of every area, routes and stored comments.
void createDemo(const QString &path);

} // namespace LogbookSchema
