// A second program on the same logbook, for the fault tests: it opens the logbook that HEFTBASIS
// names, takes over route pages and saves through the workflow, as the window does, and reports on
// stdout what the user would see.
//
//   fault_helper append-loop PLACE REG...    appends faultChunk(i) to the routes in turn, forever
//   fault_helper append-once PLACE REG BYTES appends one comment of about BYTES bytes
//   fault_helper new-route PLACE TITLE       takes over a page without comments and saves the route
//                                            as new; waits for a line on stdin while the grade
//                                            dialog is open
//
// Output lines: "message <kind> <text>", "saved <i>", "allocated <key>", "stored <key>",
// "done <current route key>".

#include "DisplayDoubles.h"
#include "FaultChunks.h"

#include "import/FailureGuard.h"
#include "logbook/EngineConfig.h"
#include "sqlite/SqliteLogbook.h"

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
        : logbook(EngineConfig::lookup(QStringLiteral("HEFTBASIS")).path)
        , workflow(displays, page, logbook)
    {
        displays.onMessage = [](MessageKind kind, const QString &text) {
            say(QStringLiteral("message %1 %2").arg(QLatin1String(kindName(kind)), QString(text).replace(u'\r', u'|')));
        };
        workflow.fillAreaNames();
    }

    void showPage(const QString &title, const QString &place, const QStringList &comments)
    {
        page.texts = {(QStringList{title, QStringLiteral("Weginfo"), place, QStringLiteral("Kommentare")} + comments
                       + QStringList{QStringLiteral("Neuen Kommentar zu diesem Weg schreiben")})
                          .join(QLatin1String("\r\n"))};
    }

    // Takes over the stored route's page with the text as its new comments and saves them; true
    // when they were stored.
    bool save(const QString &place, const QString &reg, const QString &text)
    {
        QString name;
        for (const RouteRow &route : logbook.routesOfSummit(reg.chopped(3))) {
            if (route.reg == reg)
                name = route.name;
        }
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (lines.last().isEmpty())
            lines.removeLast();
        showPage(name + QStringLiteral(" [VI]"), place, lines);
        runGuarded(displays, [&] { workflow.BitBtn1Click(); });
        if (workflow.currentREG() != reg || !displays.isEnabled(Control::SpeedButton2))
            return false;
        runGuarded(displays, [&] { workflow.SpeedButton2Click(grades); });
        return !displays.isEnabled(Control::SpeedButton2);
    }

    DisplayDoubles displays;
    PageDouble page;
    GradeDouble grades;
    SqliteLogbook logbook;
    ImportWorkflow workflow;
};

int appendLoop(Helper &helper, const QString &place, const QStringList &routes)
{
    for (int i = 0;; ++i) {
        if (!helper.save(place, routes.at(i % routes.size()), faultChunk(i)))
            return 1;
        say(QStringLiteral("saved %1").arg(i));
    }
}

int appendOnce(Helper &helper, const QString &place, const QString &reg, int bytes)
{
    QString text = QStringLiteral("01.01.2031 12:00 Großer Eintrag\r\n");
    while (text.size() < bytes)
        text += QStringLiteral("Eine lange Zeile über den Weg, die Ringe und die Reibung.\r\n");
    if (helper.save(place, reg, text))
        say(QStringLiteral("stored %1").arg(reg));
    return 0;
}

int newRoute(Helper &helper, const QString &place, const QString &title)
{
    helper.showPage(title, place, {QStringLiteral("01.01.2031 12:00 %1").arg(title)});
    runGuarded(helper.displays, [&] { helper.workflow.BitBtn1Click(); });
    helper.grades.answer = [&](GradeDouble &dialog) {
        say(QStringLiteral("allocated %1").arg(helper.displays.labelREG.text()));
        std::string line;
        std::getline(std::cin, line);
        dialog.grd = QStringLiteral("VI");
    };
    runGuarded(helper.displays, [&] { helper.workflow.SpeedButton2Click(helper.grades); });
    if (!helper.displays.isEnabled(Control::SpeedButton2))
        say(QStringLiteral("stored %1").arg(helper.workflow.currentREG()));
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
        if (command == QLatin1String("append-loop") && arguments.size() >= 2)
            status = appendLoop(*helper, arguments.first(), arguments.mid(1));
        else if (command == QLatin1String("append-once") && arguments.size() == 3)
            status = appendOnce(*helper, arguments.at(0), arguments.at(1), arguments.at(2).toInt());
        else if (command == QLatin1String("new-route") && arguments.size() == 2)
            status = newRoute(*helper, arguments.at(0), arguments.at(1));
        if (status != 2)
            say(QStringLiteral("done %1").arg(helper->workflow.currentREG()));
    }
    return status;
}
