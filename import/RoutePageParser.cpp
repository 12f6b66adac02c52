/*
 * Fills the take-over window from PageLines, then hands the summit and route names to
 * MatchSummitAndRoute and returns that function's text. The check list, labels and memos are
 * hidden or cleared first. So the fields of an earlier page never stay beside the new one, also
 * when a short page throws from lineAt.
 */
#include "import/ImportWorkflow.h"

#include "logbook/Failure.h"

namespace {

const QString EndMarker = QStringLiteral("Neuen Kommentar zu diesem Weg schreiben");

// Only the upper end is checked; the indexes passed here are fixed and non-negative.
const QString &lineAt(const QStringList &lines, int index)
{
    if (index >= lines.size())
        throw Failure(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(index));
    return lines.at(index);
}

} // namespace

QString ImportWorkflow::ReadRoutePage()
{
    m_displays.setVisible(Control::CheckListBoxWege, false);
    m_displays.setVisible(Control::Label1, false);
    m_displays.setVisible(Control::Label2, false);
    m_displays.setVisible(Control::CheckBox1, false);
    m_displays.Memo1().clear();
    m_displays.Memo2().clear();
    m_displays.Memo3().clear();

    // Line 0: "<route name> [<grade>]".
    const QString &titleLine = lineAt(PageLines, 0);
    // The name ends before " [", and the abbreviation AW is written out. E.g. "AW [III]" shows
    // "Alter Weg" with the grade "III".
    const qsizetype nameEnd = titleLine.indexOf(QLatin1String(" ["));
    QString routeName = nameEnd < 0 ? QString() : titleLine.left(nameEnd);
    if (routeName == QLatin1String("AW"))
        routeName = QStringLiteral("Alter Weg");
    m_displays.LabelWeg().setText(routeName);

    const qsizetype gradeStart = titleLine.indexOf(u'[');
    const QString afterBracket = gradeStart < 0 ? titleLine : titleLine.mid(gradeStart + 1);
    const qsizetype gradeEnd = afterBracket.indexOf(u']');
    m_displays.LabelGrad().setText(gradeEnd < 0 ? QString() : afterBracket.left(gradeEnd));

    // Lines 4 up to the end marker are the comments.
    QStringList commentLines;
    // With no marker line, every line from 4 to the end counts as a comment.
    for (qsizetype i = 4; i < PageLines.size(); ++i) {
        if (PageLines.at(i).contains(EndMarker))
            break;
        commentLines.append(PageLines.at(i));
    }
    m_displays.Memo2().clear();
    m_displays.Memo2().appendLines(commentLines);

    // Line 2: "<summit>, <area>", where the summit may itself be "<part>, <part>".
    const QString &placeLine = lineAt(PageLines, 2);
    QString summitName = placeLine;
    QString areaName = placeLine;
    const qsizetype commas = placeLine.count(u',');
    const qsizetype lastComma = placeLine.lastIndexOf(u',');
    // One comma splits summit and area. Two commas keep the summit's own comma and cut at the last
    // one. None, or more than two, leave both as the whole line.
    if (commas == 1) {
        const qsizetype separator = placeLine.indexOf(QLatin1String(", "));
        if (separator >= 0) {
            summitName = placeLine.left(separator);
            areaName = placeLine.mid(separator + 2);
        } else {
            // A comma without its blank: cut at the comma itself.
            summitName = placeLine.left(lastComma);
            areaName = placeLine.mid(lastComma + 1);
        }
    } else if (commas == 2) {
        summitName = placeLine.left(lastComma);
        areaName = placeLine.mid(lastComma + 2);
    }

    // The first matching page name gives the logbook's area name; an unknown area is shown as the
    // page spells it.
    for (std::size_t j = 1; j < AreaNamePage.size(); ++j) {
        if (!AreaNamePage[j].isEmpty() && areaName == AreaNamePage[j]) {
            areaName = AreaNameLocal[j];
            break;
        }
    }
    m_displays.LabelGipfel().setText(summitName);
    m_displays.LabelGebiet().setText(areaName);

    // The summit is matched under the name the page gives; only the area was renamed.
    return MatchSummitAndRoute(summitName, routeName);
}
