/*
 * Reads the inner texts of a page's elements by running one script in the page's application
 * world. The blocking elementTexts overloads all funnel into the page overload. That overload runs
 * the script and spins a nested event loop until the answer comes, the page is destroyed, a load
 * starts or the render process ends, and it turns each ending without a usable answer into a
 * Failure naming `where`. readElementTexts runs the same script without waiting and hands the
 * texts, or nothing, to a callback.
 */
#include "ui/PageTextReader.h"

#include "logbook/Failure.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

namespace {

// The script that gives the inner texts of the elements with the tag, as a list.
QString elementTextsScript(const QString &tag)
{
    // "all" means every element; any other text is a tag name. The tag reaches the script as a
    // JSON string, never as script text.
    static const QString script = QStringLiteral(
        "(function (tag) {"
        "  var elements = tag === 'all' ? document.getElementsByTagName('*')"
        "                               : document.getElementsByTagName(tag);"
        "  var texts = [];"
        "  for (var i = 0; i < elements.length; ++i) {"
        "    var text = elements[i].innerText;"
        "    texts.push(typeof text === 'string' ? text : (elements[i].textContent || ''));"
        "  }"
        "  return texts;"
        "})(%1[0])");
    // The tag is wrapped in a one-item JSON array and the script takes item 0: tag td gives
    // ["td"], so %1[0] yields the string 'td'.
    return script.arg(
        QString::fromUtf8(QJsonDocument(QJsonArray{tag}).toJson(QJsonDocument::Compact)));
}

// Each item of the script's list becomes one string, in the order the script pushed them; callers
// pass only answers they have checked to be lists.
QStringList textsOf(const QVariant &texts)
{
    QStringList result;
    for (const QVariant &text : texts.toList())
        result.append(text.toString());
    return result;
}

} // namespace

PageTextReader::PageTextReader(QWebEngineView &browser, QString where)
    : m_browser(browser)
    , m_where(std::move(where))
{
}

QString PageTextReader::address() const
{
    return m_browser.url().toString();
}

QStringList PageTextReader::elementTexts(const QString &tag)
{
    return elementTexts(m_browser, tag, m_where);
}

QStringList PageTextReader::elementTexts(QWebEngineView &browser, const QString &tag, const QString &where)
{
    return elementTexts(browser.page(), tag, where);
}

QStringList PageTextReader::elementTexts(QWebEnginePage *page, const QString &tag, const QString &where)
{
    // No page, or a page with an empty address, fails before any script runs.
    if (!page || page->url().isEmpty())
        throw Failure(QStringLiteral("Im %1 ist keine Seite geöffnet").arg(where));

    const QString call = elementTextsScript(tag);

    struct Answer
    {
        bool arrived = false;
        QVariant texts;
    };
    // The answer is shared with the callback, which can still fire after this function has
    // returned. `waiting` turns null once the loop is gone, so a late answer touches no dead loop.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    bool pageWentAway = false;
    bool otherPageLoading = false;
    // Each watcher has the loop as its context, so it is dropped with the loop and its
    // by-reference captures never outlive this frame.
    QObject::connect(page, &QObject::destroyed, &loop, [&] {
        pageWentAway = true;
        loop.quit();
    });
    QObject::connect(page, &QWebEnginePage::loadStarted, &loop, [&] {
        otherPageLoading = true;
        loop.quit();
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, &loop, [&] {
        pageWentAway = true;
        loop.quit();
    });

    // The page's own scripts cannot reach into the application's script world.
    page->runJavaScript(call, QWebEngineScript::ApplicationWorld, [answer, waiting](const QVariant &texts) {
        answer->arrived = true;
        answer->texts = texts;
        if (waiting)
            waiting->quit();
    });
    // The loop is entered only while no answer has come yet.
    if (!answer->arrived)
        loop.exec();

    // A page that goes away answers pending reads with nothing.
    const bool answered = answer->arrived && answer->texts.typeId() == QMetaType::QVariantList;
    // The causes are checked in this order: page gone, another page loading, loop ended without an
    // answer, and last an answer that is not a list.
    if (!answered) {
        if (pageWentAway)
            throw Failure(QStringLiteral("Die Seite im %1 ist nicht mehr vorhanden").arg(where));
        if (otherPageLoading)
            throw Failure(QStringLiteral("Im %1 wurde während des Lesens eine andere Seite geladen").arg(where));
        if (!answer->arrived)
            throw Failure(QStringLiteral("Das Lesen der Seite im %1 wurde abgebrochen").arg(where));
        throw Failure(QStringLiteral("Der Text der Seite im %1 konnte nicht gelesen werden").arg(where));
    }

    return textsOf(answer->texts);
}

// Unlike elementTexts, this does not check the page's address; `done` gets nullopt for any answer
// that is not a list.
void PageTextReader::readElementTexts(QWebEnginePage &page, const QString &tag,
                                      std::function<void(std::optional<QStringList>)> done)
{
    page.runJavaScript(elementTextsScript(tag), QWebEngineScript::ApplicationWorld,
                       [done = std::move(done)](const QVariant &texts) {
                           if (texts.typeId() != QMetaType::QVariantList)
                               done(std::nullopt);
                           else
                               done(textsOf(texts));
                       });
}
