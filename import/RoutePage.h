#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <utility>

// A route page's text as the site lays it out, line by line:
//   0  "<route name> [<grade>]"
//   2  "<summit>, <area>" (the summit may itself be "<part>, <part>")
//   4… the comment lines, up to the line that holds the end marker.
// Lines 1 and 3 are never read.

// The site's area names and the logbook's shorter ones, in the site's order.
using AreaNameTable = std::array<std::pair<QString, QString>, 13>;
const AreaNameTable &areaNames();

struct RouteTitle
{
    QString routeName; // "AW" is read as "Alter Weg"
    QString grade;
};

struct RoutePlace
{
    QString summitName;
    QString areaName; // the logbook's name where the table has one
};

struct RoutePage
{
    RouteTitle title;
    RoutePlace place;
    QStringList commentLines;
};

// Line `index` of the page; a page too short for it fails with the list's index error.
const QString &pageLine(const QStringList &pageLines, int index);

RouteTitle readTitleLine(const QString &line);
// Lines 4 up to, not including, the first line that holds the end marker.
QStringList commentLines(const QStringList &pageLines);
RoutePlace readPlaceLine(const QString &line, const AreaNameTable &areas);

// The whole page in the order the take-over reads it; fails on a page of fewer than three lines.
RoutePage readRoutePage(const QStringList &pageLines, const AreaNameTable &areas = areaNames());
