#pragma once

#include "DisplayDoubles.h"
#include "LogbookFixture.h"

#include "import/ImportWorkflow.h"

#include <memory>

// A workflow over a real SQLite logbook file, through the logbook the program opens, with display
// doubles for the window.
struct ImportFixture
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

    // A route page in the site's line layout.
    void setPage(const QString &title, const QString &place, const QStringList &comments)
    {
        QStringList lines{title, QStringLiteral("Weginfo"), place, QStringLiteral("Kommentare")};
        lines += comments;
        lines << QStringLiteral("Neuen Kommentar zu diesem Weg schreiben") << QStringLiteral("Impressum");
        page.texts = {lines.join(QStringLiteral("\n"))};
    }
};
