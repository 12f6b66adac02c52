/*
 * Builds the German texts the history shows the user: a save's time and kind, the full details of
 * one entry, the question asked before undoing several saves, and the result of each undo.
 * undoQuestion splits the chosen entries into standing and already undone ones and lists each
 * group newest first through UndoDecisions::newestFirst. outcome gives one phrase per UndoOutcome,
 * and outcomes puts each phrase after the route's label, one bullet per result. countText picks
 * between the singular and plural wording for a count.
 */
#include "history/HistoryTexts.h"

#include "history/UndoDecisions.h"
#include "import/CountText.h"

namespace HistoryTexts {

namespace {

// For example, summit "A", route "B" and key "7" give "A – B (7)".
QString routeOf(const HistoryEntry &entry)
{
    return QStringLiteral("%1 – %2 (%3)").arg(entry.summitName, entry.routeName, entry.reg);
}

// Only CRLF counts as a line break, and a final CRLF starts no further line: "a\r\nb" and
// "a\r\nb\r\n" both give 2, "a" gives 1, and a lone "\n" does not split a line.
qint64 lineCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    return text.count(QLatin1String("\r\n")) + (text.endsWith(QLatin1String("\r\n")) ? 0 : 1);
}

// An empty value shows as a dash, so that no label is left bare.
QString withoutValue(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("—") : value;
}

} // namespace

// The history keeps times in UTC; they are shown in local time, to the minute.
QString time(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString kind(SavedRoute::Kind kind)
{
    return kind == SavedRoute::Kind::CommentsAppended ? QStringLiteral("Kommentare angehängt") : QStringLiteral("Neuer Weg");
}

// The undo line appears only once the entry is undone. The lines after the blank line depend on
// the kind: the appended text and its line count, or the fields of the stored route, where an
// optional grade without a value shows as a dash.
QString details(const HistoryEntry &entry)
{
    QStringList lines;
    lines << QStringLiteral("%1 am %2").arg(kind(entry.kind), time(entry.savedAt));
    if (entry.undoneAt)
        lines << QStringLiteral("Rückgängig gemacht am %1").arg(time(*entry.undoneAt));
    lines << QStringLiteral("Gipfel: %1").arg(entry.summitName) << QStringLiteral("Weg: %1").arg(entry.routeName)
          << QStringLiteral("Wegschlüssel: %1").arg(entry.reg) << QStringLiteral("Logbuch: %1").arg(entry.logbook)
          << QStringLiteral("Seite: %1").arg(withoutValue(entry.pageAddress));
    if (entry.kind == SavedRoute::Kind::CommentsAppended) {
        lines << QString() << countText(lineCount(entry.appended), QStringLiteral("Angehängt (%n Zeile):"),
                                        QStringLiteral("Angehängt (%n Zeilen):"));
        lines << entry.appended;
    } else {
        const NewRouteRecord &route = entry.newRoute;
        lines << QString() << QStringLiteral("Gespeicherter Weg:") << QStringLiteral("Name: %1").arg(route.name)
              << QStringLiteral("Gipfelschlüssel: %1").arg(route.summitKey)
              << QStringLiteral("Grad: %1").arg(withoutValue(route.grade))
              << QStringLiteral("Grad ohne Unterstützung: %1").arg(withoutValue(route.gradeWithoutSupport.value_or(QString())))
              << QStringLiteral("Rotpunkt: %1").arg(withoutValue(route.redPointGrade.value_or(QString())))
              << QStringLiteral("Sprung: %1").arg(withoutValue(route.jumpGrade)) << QStringLiteral("Kommentare:")
              << route.comments;
    }
    return lines.join(u'\n');
}

// Only the saves that still stand are counted and described as what undoing them will do. Those
// already undone are listed apart with their undo time, so the user sees why they are left out.
QString undoQuestion(const QList<HistoryEntry> &entries)
{
    QList<HistoryEntry> standing;
    QList<HistoryEntry> undone;
    for (const HistoryEntry &entry : entries)
        (entry.undoneAt ? undone : standing).append(entry);
    QStringList lines;
    lines << countText(standing.size(), QStringLiteral("%n Speicherung rückgängig machen?"),
                       QStringLiteral("%n Speicherungen rückgängig machen? Die neueste zuerst, jede für sich:"));
    // The order of these lines matches the heading, which says the newest comes first.
    for (const HistoryEntry &entry : UndoDecisions::newestFirst(standing)) {
        const QString what = entry.kind == SavedRoute::Kind::CommentsAppended
            ? countText(lineCount(entry.appended), QStringLiteral("die angehängte Zeile wird aus den Kommentaren entfernt"),
                        QStringLiteral("die %n angehängten Zeilen werden aus den Kommentaren entfernt"))
            : QStringLiteral("der Weg wird aus dem Logbuch gelöscht, sein Schlüssel ist danach wieder frei");
        lines << QStringLiteral("• %1, %2: %3.").arg(time(entry.savedAt), routeOf(entry), what);
    }
    if (!undone.isEmpty()) {
        lines << QString() << QStringLiteral("Ausgelassen, weil schon rückgängig gemacht:");
        for (const HistoryEntry &entry : UndoDecisions::newestFirst(undone))
            lines << QStringLiteral("• %1, %2: rückgängig gemacht am %3.")
                         .arg(time(entry.savedAt), routeOf(entry), time(*entry.undoneAt));
    }
    // This last line tells the user that a route changed since its save is left alone.
    lines << QString()
          << QStringLiteral("Hat sich der Weg seitdem geändert, bleibt er, wie er ist.");
    return lines.join(u'\n');
}

// The phrase for one result, shown after the route's label. NotMarked and FoundUndone include the
// history's message in detail. A route gone when undoing an append has its own outcome
// (RouteGone); FoundUndone names it only for a new route.
QString outcome(const UndoResult &result)
{
    switch (result.outcome) {
    case UndoOutcome::Undone:
        return QStringLiteral("rückgängig gemacht");
    case UndoOutcome::NotMarked:
        return QStringLiteral("rückgängig gemacht, im Verlauf aber noch nicht vermerkt (%1); das wird beim nächsten Öffnen "
                              "des Verlaufs nachgeholt").arg(result.detail);
    case UndoOutcome::FoundUndone: {
        const QString found = result.entry.kind == SavedRoute::Kind::CommentsAppended
            ? QStringLiteral("bereits rückgängig gemacht: die Kommentare sind schon wieder wie vor dieser Speicherung")
            : QStringLiteral("bereits rückgängig gemacht oder im Logbuchprogramm gelöscht: der Weg ist nicht mehr im Logbuch");
        // An empty detail means the history's mark was written.
        return result.detail.isEmpty() ? QStringLiteral("%1; jetzt auch im Verlauf vermerkt").arg(found)
                                       : QStringLiteral("%1; im Verlauf aber nicht vermerkt (%2)").arg(found, result.detail);
    }
    case UndoOutcome::ChangedSince:
        return result.entry.kind == SavedRoute::Kind::CommentsAppended
            ? QStringLiteral("inzwischen geändert: die Kommentare sind nicht mehr so, wie diese Speicherung sie "
                             "hinterlassen hat; nichts geändert")
            : QStringLiteral("inzwischen geändert: der Weg ist nicht mehr so, wie er gespeichert wurde; nichts geändert");
    case UndoOutcome::RouteGone:
        return QStringLiteral("der Weg ist nicht mehr im Logbuch; nichts geändert");
    case UndoOutcome::LaterSaveFirst:
        // Without laterSavedAt the date is left empty.
        return QStringLiteral("erst die spätere Speicherung dieses Wegs vom %1 rückgängig machen; nichts geändert")
            .arg(result.laterSavedAt ? time(*result.laterSavedAt) : QString());
    case UndoOutcome::OtherLogbook:
        return QStringLiteral("gespeichert in einem anderen Logbuch (%1); nichts geändert").arg(result.entry.logbook);
    case UndoOutcome::AlreadyUndone:
        return QStringLiteral("schon rückgängig gemacht");
    case UndoOutcome::Failed:
        // The stores' and the history's messages say what failed; what it means for the route is said here.
        return result.unfinished ? QStringLiteral("Zurücknehmen fehlgeschlagen: %1").arg(result.detail)
                                 : QStringLiteral("Zurücknehmen fehlgeschlagen, der Weg ist unverändert: %1").arg(result.detail);
    }
    // Reached only for a value outside the enum.
    return QString();
}

QString foundUndone(const QList<UndoResult> &found)
{
    return countText(found.size(), QStringLiteral("%n Speicherung war im Logbuch bereits rückgängig gemacht und ist jetzt im Verlauf so vermerkt."),
                     QStringLiteral("%n Speicherungen waren im Logbuch bereits rückgängig gemacht und sind jetzt im Verlauf so vermerkt."));
}

// One bullet per result, in the order given.
QString outcomes(const QList<UndoResult> &results)
{
    QStringList lines;
    for (const UndoResult &result : results)
        lines << QStringLiteral("• %1: %2").arg(routeOf(result.entry), outcome(result));
    return lines.join(u'\n');
}

} // namespace HistoryTexts
