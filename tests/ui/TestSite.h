#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

// A tiny HTTP server on 127.0.0.1 for tests: answers GET requests from a map path -> body, as
// text/html in UTF-8, and 404 for anything else. One request per connection.
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit TestHttpServer(QObject *parent = nullptr);

    // Listens on a free port of 127.0.0.1.
    bool listen();
    void setPage(const QString &path, const QByteArray &html);
    // The page at `path` is answered with this HTTP status (and the page's body, if any).
    void setStatus(const QString &path, int status);
    // The page at `path` answers with a redirect (301) to `location`, an address on this server or
    // elsewhere; an empty location ends the redirect.
    void setRedirect(const QString &path, const QUrl &location);
    // The answer for `path` is sent only after this many milliseconds.
    void setDelay(const QString &path, int milliseconds);
    QUrl url(const QString &path) const;
    // Paths in the order they were asked for.
    const QStringList &requestedPaths() const { return m_requested; }

private:
    void answer(class QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, QByteArray> m_pages;
    QHash<QString, int> m_statuses;
    QHash<QString, int> m_delays;
    QHash<QString, QUrl> m_redirects;
    QStringList m_requested;
};

// A comment on a route page: its header line "dd.mm.yyyy hh:mm Name" and its text lines.
struct RouteComment
{
    QString header;
    QStringList text;
};

// A route page of the website, in the line layout its body text has: route name and grade, a
// line, "Summit, Area", a line, the comments, the line that invites a new comment, the rest.
struct SitePage
{
    QString path;
    QString name;
    QString grade;
    QString summitAndArea;
    QList<RouteComment> comments;

    // The page's body text, line by line, as the browser renders it.
    QStringList lines() const;
    QByteArray html() const;
};

// How a link of the start page opens its target.
enum class LinkOpens { NewWindowByTarget, NewWindowByScript, SameWindow };

struct StartPageLink
{
    QString id;
    QString path;
    LinkOpens opens;
};

// The website under /wege/: a start page whose links open route pages in a new window (by
// target="_blank" and by window.open) or in the same window, and the route pages.
class TestSite
{
public:
    TestSite();

    // Starts serving; false when no port could be had.
    bool start();

    TestHttpServer &server() { return m_server; }
    QUrl startPageUrl() const { return m_server.url(QStringLiteral("/wege/")); }
    QUrl url(const QString &path) const { return m_server.url(path); }

    // Adds or replaces a route page.
    void addRoutePage(const SitePage &page);

    // The pages the site starts with.
    static SitePage talweg();     // "Talweg [VIIb]" on "Mönch, Rathener Gebiet"; umlauts, ß, €, emoji
    static SitePage nordwand();   // "Nordwand [V]" on a two-part summit of the "Wehlener Gebiet"
    static SitePage alterWeg();   // "AW [III]" on "Lokomotive, Esse, Rathener Gebiet"
    static QList<StartPageLink> startPageLinks();

    static QByteArray startPageHtml(const QList<StartPageLink> &links);

private:
    TestHttpServer m_server;
};
