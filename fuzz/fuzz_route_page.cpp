// Line splitting and ReadRoutePage on any page text. The matching is answered by a double, so no
// logbook is needed; every display is a recording double.

#include "DisplayDoubles.h"
#include "import/ImportWorkflow.h"
#include "import/PageText.h"
#include "import/Windows1252.h"
#include "logbook/DataSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class MatchingDouble : public ImportWorkflow
{
public:
    MatchingDouble(ImportDisplays &displays, ElementTextSource &page)
        : ImportWorkflow(displays, page, m_wege, m_q1)
    {
        fillAreaNames();
    }

    // Shows the candidates for some names, as the matching does when no stored route matches.
    QString MatchSummitAndRoute(const QString &summitName, const QString &routeName) override
    {
        if (summitName.size() % 3 == 0) {
            displays().setVisible(Control::CheckListBoxWege, true);
            setCheckBox1Ticked(true);
            return QString();
        }
        return routeName.isEmpty() ? NotFoundMarker : QString();
    }
    // ReadRoutePage never compares; a tick of CheckBox1 does, and has no logbook here.
    void CompareEntries() override {}

private:
    TableObject m_wege{QStringLiteral("FUZZ"), QStringLiteral("wege")};
    QueryObject m_q1{QStringLiteral("FUZZ")};
};

// The input: element texts separated by byte 0x1E, each in UTF-8 (invalid sequences decode to
// U+FFFD), as the browser hands them over after the Windows-1252 conversion.
QStringList elementTexts(const uint8_t *data, size_t size)
{
    QStringList texts;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &part : bytes.split('\x1e'))
        texts.append(Windows1252::fromUnicode(QString::fromUtf8(part)));
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DisplayDoubles displays;
    PageDouble page;
    MatchingDouble workflow(displays, page);

    const QString joined = PageText::joinElementTexts(elementTexts(data, size));
    workflow.PageLines = PageText::splitLines(joined);

    // Every line is free of line breaks and NUL, and the lines never hold more than the text.
    qsizetype characters = 0;
    for (const QString &line : workflow.PageLines) {
        if (line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar(0)))
            std::abort();
        characters += line.size();
    }
    if (characters > joined.size())
        std::abort();

    try {
        workflow.CurrentREG = workflow.ReadRoutePage();
    } catch (const Failure &) {
        // A page of fewer than three lines: the take-over reports it.
        if (workflow.PageLines.size() >= 3)
            std::abort();
        return 0;
    }
    // The comment lines are the page's lines from line 4 on, unchanged.
    const QStringList comments = displays.memo2.lines();
    if (comments.size() > std::max<qsizetype>(0, workflow.PageLines.size() - 4))
        std::abort();
    for (qsizetype i = 0; i < comments.size(); ++i)
        if (comments.at(i) != workflow.PageLines.at(i + 4))
            std::abort();
    return 0;
}
