#include "import/ImportWorkflow.h"

#include "import/PageText.h"
#include "logbook/DataSet.h"
#include "logbook/SummitRouteMatching.h"

ImportWorkflow::ImportWorkflow(ImportDisplays &displays, ElementTextSource &page,
                               TableObject &tableWege, QueryObject &q1)
    : m_displays(displays)
    , m_page(page)
    , m_tableWege(tableWege)
    , m_q1(q1)
{
}

void ImportWorkflow::fillAreaNames()
{
    static const std::array<std::pair<const char16_t *, const char16_t *>, 13> areas{{
        {u"Bielatal", u"Bielatal"},
        {u"Gebiet der Steine", u"Steine"},
        {u"Schrammsteine", u"Schrammsteine"},
        {u"Schmilkaer Gebiet", u"Schmilka"},
        {u"Rathener Gebiet", u"Rathen"},
        {u"Wehlener Gebiet", u"Wehlen"},
        {u"Brandgebiet", u"Brand"},
        {u"Kleiner Zschand", u"Kleiner Zschand"},
        {u"Großer Zschand", u"Großer Zschand"},
        {u"Affensteine", u"Affensteine"},
        {u"Erzgebirgsgrenzgebiet", u"Erzgebirgsgrenzgebiet"},
        {u"Wildensteiner Gebiet", u"Wildensteiner Gebiet"},
        {u"Hinterhermsdorfer Gebiet", u"Hinterhermsdorf"},
    }};
    for (std::size_t j = 1; j <= areas.size(); ++j) {
        AreaNamePage[j] = QString::fromUtf16(areas[j - 1].first);
        AreaNameLocal[j] = QString::fromUtf16(areas[j - 1].second);
    }
}

void ImportWorkflow::BitBtn1Click()
{
    CurrentREG.clear();
    CurrentRGGNr.clear();
    m_displays.Memo1().clear();
    m_displays.Memo2().clear();
    m_displays.Memo3().clear();
    PageLines.clear();

    try {
        const QStringList texts = m_page.ElementTexts(QStringLiteral("body"));
        PageLines = PageText::splitLines(PageText::joinElementTexts(texts));
        CurrentREG = ReadRoutePage();
    } catch (...) {
        // The import state is gone; a save now would store the previous page's comments under a
        // new route, so saving waits for the next comparison.
        m_displays.setEnabled(Control::SpeedButton2, false);
        throw;
    }
    CompareEntries();
}

QString ImportWorkflow::MatchSummitAndRoute(const QString &summitName, const QString &routeName)
{
    const SummitSearch summit = FindSummit(m_q1, summitName);
    if (summit.swapped)
        m_displays.LabelGipfel().setText(summit.name);
    if (!summit.found) {
        m_displays.showMessage(MessageKind::Error,
                               QStringLiteral("Gipfel ") + summit.name + QStringLiteral(" nicht gefunden,"));
        return NotFoundMarker;
    }
    CurrentRGGNr = summit.summitKey;

    const RouteSearch route = FindRoute(m_q1, CurrentRGGNr, routeName);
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
    CurrentREG.clear();
    CurrentRGGNr.clear();
}

void ImportWorkflow::CheckListBoxWegeClick()
{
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

    if (const std::optional<QString> key = FindRouteREG(m_q1, CurrentRGGNr, chosenName))
        CurrentREG = *key;
    m_displays.LabelREG().setText(CurrentREG);
    CompareEntries();
}

void ImportWorkflow::CheckBox1Click()
{
    if (!m_displays.isCheckBox1Ticked())
        return;
    RouteListDisplay &list = m_displays.CheckListBoxWege();
    for (int i = 0, count = list.count(); i < count; ++i)
        list.setTicked(i, false);
    CurrentREG.clear();
    CompareEntries();
}

void ImportWorkflow::setCheckBox1Ticked(bool ticked)
{
    if (m_displays.isCheckBox1Ticked() == ticked)
        return;
    m_displays.setCheckBox1TickedSilently(ticked);
    CheckBox1Click();
}
