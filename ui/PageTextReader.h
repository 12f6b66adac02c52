#pragma once

#include "import/ImportWorkflow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWebEnginePage;
class QWebEngineView;

// Reads the text of a browser's current page for the take-over.
class PageTextReader : public ElementTextSource
{
public:
    // `where` names the browser in messages, e.g. "unteren Browser".
    PageTextReader(QWebEngineView &browser, QString where);

    QStringList elementTexts(const QString &tag) override;
    QString address() const override;

    // The inner texts of the elements with the tag ("all": every element) of the browser's current
    // page, in document order, as the page holds them. Waiting window events run meanwhile;
    // a page that goes away or starts loading another page during the read ends it with a Failure.
    static QStringList elementTexts(QWebEngineView &browser, const QString &tag, const QString &where);
    static QStringList elementTexts(QWebEnginePage *page, const QString &tag, const QString &where);

    // The same texts, without waiting: `done` is called with them once the page has answered, or
    // with none when the page answered nothing (it went away or loaded another page). For
    // callers that must not run a nested event loop.
    static void readElementTexts(QWebEnginePage &page, const QString &tag,
                                 std::function<void(std::optional<QStringList>)> done);

private:
    QWebEngineView &m_browser;
    QString m_where;
};
