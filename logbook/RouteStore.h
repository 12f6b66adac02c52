#pragma once

#include <QString>

#include <optional>

class TableObject;

// Appends text to the stored comments of the route with this key, in one posted change. A stored
// text that does not end in a line break gets CR LF first, so that the first appended header line
// still begins a line. Yields false when no route has the key. A refused change is dropped, never
// left pending, and the failure passed on.
bool appendToTipp(TableObject &wege, const QString &reg, const QString &text);

struct NewRoute
{
    QString weg;
    QString reg;
    QString summitKey;
    QString grade;
    std::optional<QString> gradeWithoutSupport;
    std::optional<QString> redPointGrade;
    QString jumpGrade;
    QString tipp;
};

// Inserts the route row in one posted change; a refused row is dropped and the failure passed on.
void insertRoute(TableObject &wege, const NewRoute &route);
