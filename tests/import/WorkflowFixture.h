#pragma once

#include "DisplayDoubles.h"
#include "LogbookFixture.h"

#include "logbook/DataSet.h"

#include <memory>

// A workflow over a real SQLite logbook, with display doubles and an open routes table.
struct WorkflowFixture
{
    LogbookFixture logbook;
    DisplayDoubles displays;
    PageDouble page;
    GradeDouble grades;
    std::unique_ptr<TableObject> wege;
    std::unique_ptr<QueryObject> q1;
    std::unique_ptr<ImportWorkflow> workflow;

    // Call after the logbook holds its rows.
    ImportWorkflow &start()
    {
        wege = std::make_unique<TableObject>(QStringLiteral("HEFTBASIS"), QStringLiteral("wege"));
        q1 = std::make_unique<QueryObject>(QStringLiteral("HEFTBASIS"));
        wege->Open();
        workflow = std::make_unique<ImportWorkflow>(displays, page, *wege, *q1);
        workflow->fillAreaNames();
        return *workflow;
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
