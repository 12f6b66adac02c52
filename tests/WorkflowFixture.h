#pragma once

#include "DisplayDoubles.h"
#include "LogbookFixture.h"
#include "MatchOutcome.h"

#include <memory>

// A workflow over a real SQLite logbook, with display doubles.
struct WorkflowFixture
{
    LogbookFixture logbook;
    DisplayDoubles displays;
    PageDouble page;
    GradeDouble grades;
    std::unique_ptr<Logbook> store;
    std::unique_ptr<ImportWorkflow> workflow;

    // Call after the logbook holds its rows.
    ImportWorkflow &start()
    {
        store = logbook.open();
        workflow = std::make_unique<ImportWorkflow>(displays, page, *store);
        workflow->fillAreaNames();
        return *workflow;
    }

    // Takes the page over (see setPage) and forgets the messages it showed.
    void takeOver()
    {
        workflow->takeOver();
        displays.messages.clear();
    }

    // A route page in the site's line layout.
    void setPage(const QString &title, const QString &place, const QStringList &comments)
    {
        QStringList lines{title, QStringLiteral("Weginfo"), place, QStringLiteral("Kommentare")};
        lines += comments;
        lines << QStringLiteral("Neuen Kommentar zu diesem Weg schreiben") << QStringLiteral("Impressum");
        page.texts = {lines.join(QStringLiteral("\n"))};
    }

    QList<DisplayDoubles::Message> takeMessages()
    {
        QList<DisplayDoubles::Message> result = displays.messages;
        displays.messages.clear();
        return result;
    }
};
