/*
 * Builds the German notice for a save that was interrupted and kept rather than taken back. It is
 * assembled from three parts, joined in this order: what happened, which route to check, and what
 * the set-aside file is for. The notice is the same for every store; only the record's route and
 * file name vary.
 */
#include "logbook/InterruptedSave.h"

#include <QFileInfo>

QString interruptedSaveNotice(const InterruptedSave &save)
{
    const RouteBeingSaved &route = save.route;
    QString which;
    // An empty key means the record does not name the route. The notice then asks the user to take
    // over the pages of the last routes again, since no single route can be named.
    if (route.key.isEmpty())
        which = QStringLiteral("Für welchen Weg gespeichert wurde, ist nicht mehr zu lesen. Bitte die Seiten der zuletzt "
                               "übernommenen Wege noch einmal übernehmen: so zeigt sich, ob ihre Einträge im Logbuch "
                               "angekommen sind.");
    else
        which = QStringLiteral("Gespeichert wurde für den Weg „%1“ am Gipfel „%2“ (Schlüssel %3). Bitte die Seite dieses "
                               "Weges noch einmal übernehmen: so zeigt sich, ob seine Einträge im Logbuch angekommen sind.")
                    .arg(route.route.isEmpty() ? QStringLiteral("?") : route.route,
                         route.summit.isEmpty() ? QStringLiteral("?") : route.summit, route.key);
    // recordUnusable chooses between the two reasons the save was kept: an unreadable record, or
    // tables changed since. Either way, the logbook stays as it is.
    const QString what = save.recordUnusable
        ? QStringLiteral("Ein Speichern in das Logbuch wurde unterbrochen, und was es zurücknehmen müsste, lässt sich nicht "
                         "mehr lesen. Deshalb wurde es nicht zurückgenommen; das Logbuch bleibt, wie es ist, und lässt "
                         "sich weiter benutzen.")
        : QStringLiteral("Ein Speichern in das Logbuch wurde unterbrochen, und die Tabellen wurden seither geändert, "
                         "wohl vom Logbuch-Programm. Damit diese Änderungen erhalten bleiben, wurde das unterbrochene "
                         "Speichern nicht zurückgenommen; das Logbuch bleibt, wie es ist, und lässt sich weiter "
                         "benutzen.");
    // "\r\r" leaves an empty line between paragraphs. Only the file name of setAsideFile is shown,
    // with no folder, because the sentence already says the file lies in the logbook's folder.
    return QStringLiteral("%1\r\r%2\r\rDie Datei %3 im Ordner des Logbuchs hält fest, was gespeichert werden "
                          "sollte. Sie wird nicht mehr gebraucht und kann gelöscht werden, sobald der Weg geprüft ist.")
        .arg(what, which, QFileInfo(save.setAsideFile).fileName());
}
