/*
 * Saves a take-over in one of two ways. The page's comments are appended to an already matched
 * route, or a new route is stored under a freshly allocated key with the grades the user picks in
 * a modal dialog. CurrentREG, empty while no stored route is matched, chooses between them.
 */
#include "import/ImportWorkflow.h"

#include "logbook/DataSet.h"
#include "logbook/RouteKeys.h"
#include "logbook/RouteStore.h"

// On a full summit the user is told and none is returned. Otherwise the key is shown in LabelREG
// before anything is stored.
std::optional<QString> ImportWorkflow::NextRouteREG(const QString &summitKey)
{
    const std::optional<QString> key = NextRouteKey(m_q1, summitKey);
    if (!key) {
        m_displays.showMessage(
            MessageKind::Error,
            QStringLiteral("Die maximal möglich Anzahl von wegen an diesem Gipfel ist erreicht!"));
        return std::nullopt;
    }
    m_displays.LabelREG().setText(*key);
    return key;
}

void ImportWorkflow::SpeedButton2Click(GradeInput &grades)
{
    if (!CurrentREG.isEmpty()) {
        // Once the stored comments hold a stamp, only the entries the comparison found newer are
        // appended; otherwise every comment of the page is new.
        const bool onlyNewEntries = m_lastComparison.complete && m_lastComparison.reg == CurrentREG
                                    && m_lastComparison.storedStampFound;
        QString text = m_displays.Memo2().text();
        if (onlyNewEntries) {
            text.clear();
            for (const QString &line : m_lastComparison.newLines)
                text += line + QLatin1String("\r\n");
        }
        // After a refused append the button stays enabled, so the user can save again.
        if (!appendToTipp(m_tableWege, CurrentREG, text))
            return;
        m_displays.setEnabled(Control::SpeedButton2, false);
        return;
    }

    // The label is remembered because NextRouteREG overwrites it before the insert is known to
    // succeed.
    const QString labelBefore = m_displays.LabelREG().text();
    const std::optional<QString> key = NextRouteREG(CurrentRGGNr);
    if (!key)
        return;
    CurrentREG = *key;
    // CurrentREG is set before the dialog. Any throw from the dialog, the grade check or the
    // insert resets it and the label, then passes the error on.
    try {
        grades.showModal();
        const std::optional<QString> grade = grades.grade();
        if (!grade)
            throw Failure(QStringLiteral("Der Weg wurde nicht gespeichert: im Feld „Grad af“ ist kein "
                                         "Grad gewählt"));
        NewRoute route;
        route.weg = m_displays.LabelWeg().text();
        route.reg = CurrentREG;
        route.summitKey = CurrentRGGNr;
        route.grade = *grade;
        route.gradeWithoutSupport = grades.gradeWithoutSupport();
        route.redPointGrade = grades.redPointGrade();
        route.jumpGrade = grades.jumpGrade();
        route.tipp = m_displays.Memo2().text();
        insertRoute(m_tableWege, route);
    } catch (...) {
        // Nothing was stored: the import stays a new route, ready to be saved again.
        CurrentREG.clear();
        m_displays.LabelREG().setText(labelBefore);
        throw;
    }
    m_displays.setEnabled(Control::SpeedButton2, false);
    grades.reset();
}
