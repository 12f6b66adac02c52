#pragma once

#include "logbook/Failure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The logbook as the import sees it: summits, their routes, the routes' stored comments, the
// grade list, and the two changes the import makes (append comments to a route, store a new
// route). Each store (an SQLite file, the Paradox tables, a database server) is one class behind
// this interface; app/ opens exactly one for the whole run.
//
// Every failure is an EngineError whose message says, in German, what failed and where (never a
// password). Every change is all or nothing: a failed change leaves the logbook as it was.
// Values never become part of a statement's text.

// One stored route of a summit.
struct RouteRow
{
    QString reg;  // REG
    QString name; // Weg
};

// The row a new route is stored as. Grades without a value stay empty (null) in the logbook.
struct NewRouteRecord
{
    QString reg;       // REG: the summit key followed by three digits
    QString name;      // Weg
    QString summitKey; // REG_RGGNr
    QString grade;     // GRD
    std::optional<QString> gradeWithoutSupport; // GRDoU
    std::optional<QString> redPointGrade;       // GRDRP
    QString jumpGrade; // GRDSprung
    QString comments;  // Tipp
};

// The key of a new route is stored already (another program, or another save, took it).
class DuplicateRouteKey : public EngineError
{
public:
    using EngineError::EngineError;
};

// What a change made on a condition found. Nothing is written unless it says Done.
enum class ConditionalChange
{
    Done,         // the condition held; the change is stored
    ChangedSince, // the route is there, but no longer as the caller expects it
    RouteGone,    // no route has the key
};

class Logbook
{
public:
    virtual ~Logbook() = default;

    // Where the logbook lives, for messages: a file, a folder or a server's database.
    virtual QString location() const = 0;

    // The key (REG_RGGNr) of the first summit, in the logbook's own row order, whose region code
    // REG_RG begins with "SS" (with case, no wildcards) and whose name (Gipfel) equals `name` as a
    // whole without regard to case (Unicode case folding: ä/Ä, ö/Ö, ü/Ü are case pairs). None
    // when no such summit exists.
    virtual std::optional<QString> findSummit(const QString &name) = 0;

    // Every stored route of the summit (REG_RGGNr equal with case), in key order (code point
    // order of REG).
    virtual QList<RouteRow> routesOfSummit(const QString &summitKey) = 0;

    // The keys of the summit's routes whose name equals `name` exactly, with case, in key order.
    virtual QStringList routeKeysNamed(const QString &summitKey, const QString &name) = 0;

    // Every route key (REG) of the logbook, in key order (code point order). A store that cannot
    // list its routes throws Failure; the program then goes without what needs the list.
    virtual QStringList routeKeys()
    {
        throw Failure(QStringLiteral("Dieses Logbuch kann seine Wege nicht aufzählen"));
    }

    // The stored comments (Tipp) of the route whose key equals `reg` exactly; none when no route
    // has the key. A field without a value (NULL) is a null text, a field holding the empty text an
    // empty one that is not null; a store that cannot tell them apart (the Paradox tables) gives a
    // null text for both. appendComments and replaceComments pass the stored comments so too.
    virtual std::optional<QString> storedComments(const QString &reg) = 0;

    // Appends to the stored comments of the route whose key equals `reg` exactly, as one
    // all-or-nothing change. `decide` is given the comments stored at this moment, while no other
    // writer can change them until the change is done, and returns the text to append directly
    // after them (empty: nothing is written). Yields false, without calling `decide`, when no
    // route has the key. A failure in `decide` or in the store writes nothing and is passed on.
    virtual bool appendComments(const QString &reg,
                                const std::function<QString(const QString &stored)> &decide) = 0;

    // The greatest route key, in code point order, among the keys that begin with the summit key
    // (with case, no wildcards); none when the summit has no route.
    virtual std::optional<QString> greatestRouteKey(const QString &summitKey) = 0;

    // Stores the new route row, as one all-or-nothing change. Refuses, before anything is
    // written, a row with an empty key or summit key, and a value the store cannot hold whole
    // (an alpha field too narrow: nothing is cut). A key that is stored already throws
    // DuplicateRouteKey and writes nothing.
    virtual void storeNewRoute(const NewRouteRecord &route) = 0;

    // Every grade value (GRD of the grade table), in the table's own row order.
    virtual QStringList grades() = 0;

    // Replaces the stored comments (Tipp) of the route whose key equals `reg` exactly, as one
    // all-or-nothing change under the store's write lock. `decide` is given the comments stored
    // at this moment (empty text when the field is empty), while no other writer can change them
    // until the change is done, and returns the whole new text, or none to leave the route as it
    // is (ChangedSince). A null new text leaves the field without a value (NULL), an empty one that
    // is not null stores the empty text, where the store tells them apart (the Paradox tables
    // leave their field blank for both, as before the save). RouteGone, without calling
    // `decide`, when no route has the key. A failure in `decide` or in the store writes nothing
    // and is passed on. Undo of an append puts the comments from before it back this way.
    virtual ConditionalChange replaceComments(
        const QString &reg, const std::function<std::optional<QString>(const QString &stored)> &decide) = 0;

    // Deletes the route whose key equals `reg` exactly, as one all-or-nothing change under the
    // store's write lock, when `decide`, given the whole row stored at this moment (the fields of
    // NewRouteRecord; a grade without a value as none or empty, as storeNewRoute takes it), says
    // yes; otherwise ChangedSince and nothing is written. RouteGone, without calling `decide`, when
    // no route has the key. Afterwards the key is free again for greatestRouteKey and
    // storeNewRoute. A failure in `decide` or in the store deletes nothing and is passed on.
    virtual ConditionalChange deleteRoute(const QString &reg,
                                          const std::function<bool(const NewRouteRecord &stored)> &decide) = 0;
};

// A logbook that could not be opened: every call throws the failure of the opening. The program
// runs on with it as without the routes table.
class UnavailableLogbook : public Logbook
{
public:
    explicit UnavailableLogbook(QString failure)
        : m_failure(std::move(failure))
    {
    }

    QString location() const override { return QString(); }
    std::optional<QString> findSummit(const QString &) override { fail(); }
    QList<RouteRow> routesOfSummit(const QString &) override { fail(); }
    QStringList routeKeysNamed(const QString &, const QString &) override { fail(); }
    QStringList routeKeys() override { fail(); }
    std::optional<QString> storedComments(const QString &) override { fail(); }
    bool appendComments(const QString &, const std::function<QString(const QString &)> &) override { fail(); }
    std::optional<QString> greatestRouteKey(const QString &) override { fail(); }
    void storeNewRoute(const NewRouteRecord &) override { fail(); }
    QStringList grades() override { fail(); }
    ConditionalChange replaceComments(const QString &, const std::function<std::optional<QString>(const QString &)> &) override { fail(); }
    ConditionalChange deleteRoute(const QString &, const std::function<bool(const NewRouteRecord &)> &) override { fail(); }

private:
    [[noreturn]] void fail() const { throw EngineError(m_failure); }
    QString m_failure;
};
