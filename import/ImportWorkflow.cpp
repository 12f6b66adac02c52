#include "import/ImportWorkflow.h"

#include "import/CommentsToAppend.h"
#include "import/ImportLog.h"
#include "import/MemoText.h"
#include "import/PageText.h"
#include "import/RouteKeys.h"
#include "import/SummitRouteMatching.h"
#include "logbook/Logbook.h"

ImportWorkflow::ImportWorkflow(ImportDisplays &displays, ElementTextSource &page, Logbook &logbook)
    : m_displays(displays)
    , m_page(page)
    , m_logbook(logbook)
{
}

void ImportWorkflow::BitBtn1Click()
{
    ++m_importChanges;
    m_currentREG.clear();
    m_currentRGGNr.clear();
    m_displays.Memo1().clear();
    m_displays.Memo2().clear();
    m_displays.Memo3().clear();
    m_pageLines.clear();

    try {
        const QStringList texts = m_page.ElementTexts(QStringLiteral("body"));
        m_pageLines = PageText::splitLines(PageText::joinElementTexts(texts));
        m_currentREG = ReadRoutePage();
    } catch (...) {
        // The import state is gone; a save now would store the previous page's comments under a
        // new route, so saving waits for the next comparison.
        m_displays.setEnabled(Control::SpeedButton2, false);
        throw;
    }
    CompareEntries();
}

QString ImportWorkflow::ReadRoutePage()
{
    m_displays.setVisible(Control::CheckListBoxWege, false);
    m_displays.setVisible(Control::Label1, false);
    m_displays.setVisible(Control::Label2, false);
    m_displays.setVisible(Control::CheckBox1, false);
    m_displays.Memo1().clear();
    m_displays.Memo2().clear();
    m_displays.Memo3().clear();

    // The displays are filled as far as the page goes: a page too short for line 2 keeps the
    // route name, grade and comments already shown.
    const RouteTitle title = readTitleLine(pageLine(m_pageLines, 0));
    m_displays.LabelWeg().setText(title.routeName);
    m_displays.LabelGrad().setText(title.grade);
    m_displays.Memo2().appendLines(commentLines(m_pageLines));

    const RoutePlace place = readPlaceLine(pageLine(m_pageLines, 2), m_areaNames);
    m_displays.LabelGipfel().setText(place.summitName);
    m_displays.LabelGebiet().setText(place.areaName);

    return MatchSummitAndRoute(place.summitName, title.routeName);
}

QString ImportWorkflow::MatchSummitAndRoute(const QString &summitName, const QString &routeName)
{
    const SummitSearch summit = FindSummit(m_logbook, summitName);
    if (summit.swapped)
        m_displays.LabelGipfel().setText(summit.name);
    if (!summit.found) {
        m_displays.showMessage(MessageKind::Error,
                               QStringLiteral("Gipfel ") + summit.name + QStringLiteral(" nicht gefunden,"));
        return NotFoundMarker;
    }
    m_currentRGGNr = summit.summitKey;

    const RouteSearch route = FindRoute(m_logbook, m_currentRGGNr, routeName);
    switch (route.outcome) {
    case RouteSearch::Outcome::NoRoutes:
        return QString();
    case RouteSearch::Outcome::Found:
        return route.reg;
    case RouteSearch::Outcome::Transliterated:
    case RouteSearch::Outcome::NoMatch:
        break;
    }

    RouteListDisplay &list = m_displays.CheckListBoxWege();
    list.clear();
    for (const QString &name : route.candidates)
        list.addItem(name);
    if (route.outcome == RouteSearch::Outcome::Transliterated) {
        m_displays.LabelWeg().setText(route.storedName);
        return route.reg;
    }

    m_displays.setVisible(Control::CheckListBoxWege, true);
    m_displays.setVisible(Control::Label1, true);
    m_displays.setVisible(Control::Label2, true);
    m_displays.setVisible(Control::CheckBox1, true);
    setCheckBox1Ticked(true);
    return QString();
}

void ImportWorkflow::ResetImport()
{
    ++m_importChanges;
    m_displays.Memo3().clear();
    m_displays.setVisible(Control::CheckListBoxWege, false);
    m_displays.setVisible(Control::CheckBox1, false);
    m_displays.setVisible(Control::Label1, false);
    m_displays.setVisible(Control::Label2, false);
    m_displays.setEnabled(Control::SpeedButton2, false);
    m_displays.LabelREG().setText(QString());
    m_displays.LabelGebiet().setText(QString());
    m_displays.LabelGipfel().setText(QString());
    m_displays.LabelWeg().setText(QString());
    m_displays.LabelGrad().setText(QString());
    m_currentREG.clear();
    m_currentRGGNr.clear();
}

void ImportWorkflow::CheckListBoxWegeClick()
{
    ++m_importChanges;
    setCheckBox1Ticked(false);

    RouteListDisplay &list = m_displays.CheckListBoxWege();
    QString chosenName;
    const int count = list.count();
    for (int i = 0; i < count; ++i) {
        if (!list.isSelected(i))
            continue;
        for (int k = 0; k < count; ++k)
            list.setTicked(k, false);
        list.setTicked(i, true);
        chosenName = list.item(i);
    }

    if (const std::optional<QString> key = FindRouteREG(m_logbook, m_currentRGGNr, chosenName))
        m_currentREG = *key;
    m_displays.LabelREG().setText(m_currentREG);
    CompareEntries();
}

void ImportWorkflow::CheckBox1Click()
{
    if (!m_displays.isCheckBox1Ticked())
        return;
    ++m_importChanges;
    RouteListDisplay &list = m_displays.CheckListBoxWege();
    for (int i = 0, count = list.count(); i < count; ++i)
        list.setTicked(i, false);
    m_currentREG.clear();
    CompareEntries();
}

void ImportWorkflow::setCheckBox1Ticked(bool ticked)
{
    if (m_displays.isCheckBox1Ticked() == ticked)
        return;
    m_displays.setCheckBox1TickedSilently(ticked);
    CheckBox1Click();
}

void ImportWorkflow::CompareEntries()
{
    if (m_currentREG == NotFoundMarker)
        return;

    m_lastComparison = LastComparison{m_currentREG, false, {}};
    try {
        m_displays.setEnabled(Control::SpeedButton2, true);
        m_displays.LabelREG().setText(m_currentREG);
        const QStringList pageLines = m_displays.Memo2().lines();

        m_displays.Memo1().clear();
        m_displays.repaintNow();
        // An empty key finds no route: every stored route has one.
        if (!m_currentREG.isEmpty()) {
            if (const std::optional<QString> stored = m_logbook.storedComments(m_currentREG))
                m_displays.Memo1().setText(*stored);
        }

        m_displays.Memo3().clear();
        Comparison comparison;
        try {
            compareComments(pageLines, m_displays.Memo1().lines(), comparison);
        } catch (...) {
            // The entries found new before the failing stamp stay listed.
            m_displays.Memo3().appendLines(comparison.newLines);
            throw;
        }
        m_displays.Memo3().appendLines(comparison.newLines);
        m_lastComparison.newLines = comparison.newLines;
        m_lastComparison.complete = true;
        m_displays.showMessage(MessageKind::Information, comparisonMessage(m_currentREG.isEmpty(), comparison));

        if (comparison.newCount == 0)
            m_displays.setEnabled(Control::SpeedButton2, false);
    } catch (const Failure &failure) {
        qCWarning(lcImport) << "comparison failed:" << failure.message();
        m_displays.showMessage(MessageKind::Error, QStringLiteral("Keine Übernahme möglich!"));
    } catch (const std::exception &error) {
        qCWarning(lcImport) << "comparison failed:" << error.what();
        m_displays.showMessage(MessageKind::Error, QStringLiteral("Keine Übernahme möglich!"));
    } catch (...) {
        qCWarning(lcImport) << "comparison failed for an unknown reason";
        m_displays.showMessage(MessageKind::Error, QStringLiteral("Keine Übernahme möglich!"));
    }
}

std::optional<QString> ImportWorkflow::NextRouteREG(const QString &summitKey)
{
    const std::optional<QString> key = NextRouteKey(m_logbook, summitKey);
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
    if (m_currentREG.isEmpty())
        saveNewRoute(grades);
    else
        saveKnownRoute();
}

void ImportWorkflow::saveKnownRoute()
{
    const QString reg = m_currentREG;
    const QString pageText = m_displays.Memo2().text();
    const QStringList pageLines = m_displays.Memo2().lines();
    const LastComparison compared = m_lastComparison;

    // What is appended is decided against the comments stored at the moment of the save, so that
    // comments someone stored since the comparison are not stored twice.
    bool comparisonFailed = false;
    Comparison now;
    const bool routeFound = m_logbook.appendComments(reg, [&](const QString &stored) -> QString {
        if (compared.reg != reg || !compared.complete) {
            comparisonFailed = true;
            return QString();
        }
        try {
            return commentsToAppend(stored, pageLines, pageText, now);
        } catch (const Failure &failure) {
            qCWarning(lcImport) << "comparison at saving failed:" << failure.message();
            comparisonFailed = true;
            return QString();
        }
    });
    if (!routeFound)
        return;
    if (comparisonFailed) {
        m_displays.showMessage(MessageKind::Error,
                               QStringLiteral("Der Vergleich mit dem Steigheft ist fehlgeschlagen; es wurde nichts gespeichert."));
        return;
    }
    m_displays.setEnabled(Control::SpeedButton2, false);
    if (now.newLines == compared.newLines)
        return;
    if (now.newCount == 0) {
        m_displays.showMessage(MessageKind::Information,
                               QStringLiteral("Die neuen Einträge sind inzwischen schon im Steigheft gespeichert "
                                              "(letzte Steigheft Eintragung von %1);\res wurde nichts gespeichert.")
                                   .arg(now.newestStored));
        return;
    }
    m_displays.showMessage(MessageKind::Information,
                           QStringLiteral("Das Steigheft wurde inzwischen geändert (letzte Steigheft Eintragung von %1);"
                                          "\rgespeichert wurden nur die %2 Einträge, die neuer sind.")
                               .arg(now.newestStored)
                               .arg(now.newCount));
}

void ImportWorkflow::saveNewRoute(GradeInput &grades)
{
    // What the save stores is taken now: while the dialog is open, other steps may run.
    const NewRouteInputs inputs{m_currentRGGNr, m_displays.LabelWeg().text(), m_displays.Memo2().text(),
                                m_importChanges};
    const QString labelBefore = m_displays.LabelREG().text();
    const std::optional<QString> key = NextRouteREG(inputs.summitKey);
    if (!key)
        return;
    m_currentREG = *key;
    std::optional<QString> stored;
    try {
        grades.showModal();
        if (m_importChanges != inputs.importChange) {
            // The import the save started from is gone; the current one is left as it is.
            m_displays.showMessage(MessageKind::Error,
                                   QStringLiteral("Die Übernahme wurde inzwischen zurückgesetzt; der Weg wurde nicht gespeichert."));
            return;
        }
        const std::optional<QString> grade = grades.grade();
        if (!grade)
            throw Failure(QStringLiteral("Der Weg wurde nicht gespeichert: im Feld „Grad af“ ist kein Grad gewählt"));
        NewRouteRecord record;
        record.name = inputs.name;
        record.summitKey = inputs.summitKey;
        record.grade = *grade;
        record.gradeWithoutSupport = grades.gradeWithoutSupport();
        record.redPointGrade = grades.redPointGrade();
        record.jumpGrade = grades.jumpGrade();
        record.comments = inputs.comments;
        stored = storeNewRouteRow(*key, record);
    } catch (...) {
        // Nothing was stored: the import stays a new route, ready to be saved again.
        m_currentREG.clear();
        m_displays.LabelREG().setText(labelBefore);
        throw;
    }
    if (!stored) {
        m_currentREG.clear();
        m_displays.LabelREG().setText(labelBefore);
        return;
    }
    m_currentREG = *stored;
    m_displays.setEnabled(Control::SpeedButton2, false);
    grades.reset();
}

std::optional<QString> ImportWorkflow::storeNewRouteRow(QString key, NewRouteRecord record)
{
    // Another program may take the key between the allocation and the insert: allocate again.
    constexpr int Attempts = 5;
    for (int attempt = 1;; ++attempt) {
        record.reg = key;
        try {
            m_logbook.storeNewRoute(record);
            return key;
        } catch (const DuplicateRouteKey &taken) {
            qCWarning(lcImport) << "route key taken meanwhile:" << key << taken.message();
            if (attempt == Attempts)
                throw Failure(QStringLiteral("Der Wegschlüssel wurde %1-mal hintereinander von einem anderen Programm "
                                             "vergeben; der Weg wurde nicht gespeichert. Bitte noch einmal speichern")
                                  .arg(Attempts));
        }
        const std::optional<QString> next = NextRouteREG(record.summitKey);
        if (!next)
            return std::nullopt;
        key = *next;
    }
}
