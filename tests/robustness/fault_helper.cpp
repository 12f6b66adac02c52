// A second program on the same logbook, for the fault tests: it saves through the workflow, as the
// window does, and reports on stdout what the user would see.
//
//   fault_helper append-loop REG...          appends faultChunk(i) to the routes in turn, forever
//   fault_helper append-once REG BYTES       appends one comment of about BYTES bytes
//   fault_helper new-route PLACE TITLE       takes over a page without comments and saves the route
//                                            as new; waits for a line on stdin while the grade
//                                            dialog is open
//
// Output lines: "message <kind> <text>", "saved <i>", "allocated <key>", "stored <key>",
// "done <CurrentREG>".

#include "DisplayDoubles.h"
#include "FaultChunks.h"

#include "import/FailureGuard.h"
#include "logbook/DataSet.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <iostream>
#include <string>

namespace {

const char *kindName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return "Error";
    case MessageKind::Information:
        return "Information";
    case MessageKind::ErrorReport:
        return "ErrorReport";
    }
    return "?";
}

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

struct Helper
{
    Helper()
        : workflow(displays, page, wege, q1)
    {
        displays.onMessage = [](MessageKind kind, const QString &text) {
            say(QStringLiteral("message %1 %2").arg(QLatin1String(kindName(kind)), QString(text).replace(u'\r', u'|')));
        };
        wege.Open();
        workflow.fillAreaNames();
    }

    // One save of the known route; true when it was stored.
    bool save(const QString &reg, const QString &text)
    {
        workflow.CurrentREG = reg;
        displays.memo2.setText(text);
        displays.setEnabled(Control::SpeedButton2, true);
        runGuarded(displays, [&] { workflow.SpeedButton2Click(grades); });
        return !displays.isEnabled(Control::SpeedButton2);
    }

    DisplayDoubles displays;
    PageDouble page;
    GradeDouble grades;
    TableObject wege{QStringLiteral("HEFTBASIS"), QStringLiteral("wege")};
    QueryObject q1{QStringLiteral("HEFTBASIS")};
    ImportWorkflow workflow;
};

int appendLoop(Helper &helper, const QStringList &routes)
{
    for (int i = 0;; ++i) {
        if (!helper.save(routes.at(i % routes.size()), faultChunk(i)))
            return 1;
        say(QStringLiteral("saved %1").arg(i));
    }
}

int appendOnce(Helper &helper, const QString &reg, int bytes)
{
    QString text = QStringLiteral("01.01.2031 12:00 Großer Eintrag\r\n");
    while (text.size() < bytes)
        text += QStringLiteral("Eine lange Zeile über den Weg, die Ringe und die Reibung.\r\n");
    if (helper.save(reg, text))
        say(QStringLiteral("stored %1").arg(reg));
    return 0;
}

int newRoute(Helper &helper, const QString &place, const QString &title)
{
    helper.page.texts = {QStringList{title, QStringLiteral("Weginfo"), place, QStringLiteral("Kommentare"),
                                     QStringLiteral("01.01.2031 12:00 %1").arg(title),
                                     QStringLiteral("Neuen Kommentar zu diesem Weg schreiben")}
                             .join(QLatin1String("\r\n"))};
    runGuarded(helper.displays, [&] { helper.workflow.BitBtn1Click(); });
    helper.grades.answer = [&](GradeDouble &dialog) {
        say(QStringLiteral("allocated %1").arg(helper.displays.labelREG.text()));
        std::string line;
        std::getline(std::cin, line);
        dialog.grd = QStringLiteral("VI");
    };
    runGuarded(helper.displays, [&] { helper.workflow.SpeedButton2Click(helper.grades); });
    if (!helper.displays.isEnabled(Control::SpeedButton2))
        say(QStringLiteral("stored %1").arg(helper.workflow.CurrentREG));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString command = arguments.takeFirst();
    int status = 2;
    {
        std::optional<Helper> helper;
        try {
            helper.emplace();
        } catch (const Failure &failure) {
            say(QStringLiteral("message ErrorReport %1").arg(failure.message()));
            return 1;
        }
        if (command == QLatin1String("append-loop") && !arguments.isEmpty())
            status = appendLoop(*helper, arguments);
        else if (command == QLatin1String("append-once") && arguments.size() == 2)
            status = appendOnce(*helper, arguments.at(0), arguments.at(1).toInt());
        else if (command == QLatin1String("new-route") && arguments.size() == 2)
            status = newRoute(*helper, arguments.at(0), arguments.at(1));
        if (status != 2)
            say(QStringLiteral("done %1").arg(helper->workflow.CurrentREG));
    }
    return status;
}
