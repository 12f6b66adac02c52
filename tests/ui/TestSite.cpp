#include "TestSite.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// html() recognises this line by its text and renders it as a link, so a comment line with exactly
// this text would become a link too.
const QString NewCommentLine = QStringLiteral("Neuen Kommentar zu diesem Weg schreiben");

QByteArray page(const QString &title, const QString &body)
{
    return (QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>%1</title>"
                           "</head>\n<body>\n%2</body></html>\n")
                .arg(title.toHtmlEscaped(), body))
        .toUtf8();
}

// Escaping keeps characters such as < and & from turning into markup, so the browser shows the
// line exactly as lines() gives it.
QString lineElement(const QString &line)
{
    return QStringLiteral("<div>%1</div>\n").arg(line.toHtmlEscaped());
}

} // namespace

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // A request can arrive over several readyRead signals; answer() collects the pieces
            // and replies once. Each socket is deleted after its connection ends.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool TestHttpServer::listen()
{
    // Port 0 asks the system for a free port. url() reads it back through serverPort(), which
    // stays 0 until this succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void TestHttpServer::setPage(const QString &path, const QByteArray &html)
{
    m_pages.insert(path, html);
}

void TestHttpServer::setStatus(const QString &path, int status)
{
    m_statuses.insert(path, status);
}

// answer() turns any non-empty redirect into a 301, so an empty location has to remove the entry
// rather than be stored.
void TestHttpServer::setRedirect(const QString &path, const QUrl &location)
{
    if (location.isEmpty())
        m_redirects.remove(path);
    else
        m_redirects.insert(path, location);
}

void TestHttpServer::setDelay(const QString &path, int milliseconds)
{
    m_delays.insert(path, milliseconds);
}

QUrl TestHttpServer::url(const QString &path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    url.setPath(path);
    return url;
}

void TestHttpServer::answer(QTcpSocket *socket)
{
    // The request is complete once its header has arrived; GET requests carry no body.
    const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    // The bytes so far are kept as a property of the socket itself, so no per-connection table is
    // needed and they disappear with the socket.
    socket->setProperty("request", request);
    // Nothing is answered before the blank line that ends the header. The answered flag keeps
    // bytes that arrive later, for example during a delay, from producing a second reply.
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);

    // A request line such as 'GET /wege/weg/1?x HTTP/1.1' splits at spaces. Its second part,
    // passed through QUrl::path(), gives '/wege/weg/1', so a query does not affect the lookup.
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() >= 2
                             ? QUrl(QString::fromLatin1(requestLine.at(1))).path()
                             : QString();
    // Every parsed request is logged, including unknown paths and the browser's own favicon
    // request.
    m_requested.append(path);

    const auto found = m_pages.constFind(path);
    // Only GET serves a stored page; any other method gets the not-found body.
    const bool isPage = requestLine.value(0) == "GET" && found != m_pages.constEnd();
    const QByteArray body = isPage ? *found : QByteArray("<!DOCTYPE html><html><body>Not found</body></html>");
    const QUrl redirect = m_redirects.value(path);
    // A redirect always gives 301. Otherwise a status set by setStatus wins, else 200 for a page
    // and 404 for anything else. Example: setStatus(path, 429) on a path without a page answers
    // '429 Error' with the not-found body.
    const int status = !redirect.isEmpty() ? 301 : m_statuses.value(path, isPage ? 200 : 404);
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + (status == 200   ? " OK\r\n"
                                                                   : status == 301 ? " Moved Permanently\r\n"
                                                                   : status == 404 ? " Not Found\r\n"
                                                                                   : " Error\r\n");
    if (!redirect.isEmpty())
        response += "Location: " + redirect.toEncoded() + "\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\n";
    // Content-Length counts UTF-8 bytes, not characters, which matters for bodies with umlauts or
    // emoji.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\n";
    response += "Connection: close\r\n\r\n";
    response += body;
    const int delay = m_delays.value(path);
    if (delay <= 0) {
        socket->write(response);
        socket->disconnectFromHost();
        return;
    }
    // The QPointer turns null when the socket is deleted after the client disconnects, so a timer
    // that fires late skips the write.
    QTimer::singleShot(delay, this, [socket = QPointer<QTcpSocket>(socket), response] {
        if (!socket)
            return;
        socket->write(response);
        socket->disconnectFromHost();
    });
}

QStringList SitePage::lines() const
{
    // Example: name 'Talweg' and grade 'VIIb' give the first line 'Talweg [VIIb]'. Each comment
    // then adds its header and its text lines. A page without comments goes straight from
    // 'Kommentare' to the new-comment line.
    QStringList result{
        QStringLiteral("%1 [%2]").arg(name, grade),
        QStringLiteral("Weg-Details"),
        summitAndArea,
        QStringLiteral("Kommentare"),
    };
    for (const RouteComment &comment : comments) {
        result << comment.header;
        result << comment.text;
    }
    result << NewCommentLine << QStringLiteral("Impressum · Datenschutz");
    return result;
}

QByteArray SitePage::html() const
{
    QString body;
    for (const QString &line : lines()) {
        if (line == NewCommentLine)
            body += QStringLiteral("<div><a href=\"%1/neu\">%2</a></div>\n").arg(path, line.toHtmlEscaped());
        else
            body += lineElement(line);
    }
    return page(QStringLiteral("%1 - zackenwelt.de").arg(name), body);
}

TestSite::TestSite()
{
    m_server.setPage(QStringLiteral("/wege/"), startPageHtml(startPageLinks()));
    for (const SitePage &route : {talweg(), nordwand(), alterWeg()})
        addRoutePage(route);
}

bool TestSite::start()
{
    return m_server.listen();
}

void TestSite::addRoutePage(const SitePage &page)
{
    m_server.setPage(page.path, page.html());
}

SitePage TestSite::talweg()
{
    return SitePage{
        QStringLiteral("/wege/weg/101"),
        QStringLiteral("Talweg"),
        QStringLiteral("VIIb"),
        QStringLiteral("Mönch, Rathener Gebiet"),
        {
            RouteComment{QStringLiteral("03.05.2021 18:22 Jürgen Groß"),
                         {QStringLiteral("Schöne Kletterei, der Riß ist etwas brüchig."),
                          QStringLiteral("Überhang gut gesichert, Ösen für 5 €.")}},
            RouteComment{QStringLiteral("12.06.2022 09:05 Anna Weiß"),
                         {QStringLiteral("Mit Emoji 🧗 und Zeichen ≠ außerhalb der Codepage.")}},
        },
    };
}

SitePage TestSite::nordwand()
{
    return SitePage{
        QStringLiteral("/wege/weg/102"),
        QStringLiteral("Nordwand"),
        QStringLiteral("V"),
        QStringLiteral("Großer Wehlturm, Kleiner Wehlturm, Wehlener Gebiet"),
        {RouteComment{QStringLiteral("24.08.2020 20:15 Bergfreund"), {QStringLiteral("Feucht nach Regen.")}}},
    };
}

SitePage TestSite::alterWeg()
{
    return SitePage{
        QStringLiteral("/wege/weg/103"),
        QStringLiteral("AW"),
        QStringLiteral("III"),
        QStringLiteral("Lokomotive, Esse, Rathener Gebiet"),
        {},
    };
}

QList<StartPageLink> TestSite::startPageLinks()
{
    return {
        StartPageLink{QStringLiteral("talweg-new-window"), talweg().path, LinkOpens::NewWindowByTarget},
        StartPageLink{QStringLiteral("nordwand-new-window"), nordwand().path, LinkOpens::NewWindowByTarget},
        StartPageLink{QStringLiteral("alter-weg-script"), alterWeg().path, LinkOpens::NewWindowByScript},
        StartPageLink{QStringLiteral("talweg-same-window"), talweg().path, LinkOpens::SameWindow},
    };
}

QByteArray TestSite::startPageHtml(const QList<StartPageLink> &links)
{
    QString body = lineElement(QStringLiteral("Wege im Elbsandsteingebirge"));
    for (const StartPageLink &link : links) {
        const QString text = link.id.toHtmlEscaped();
        switch (link.opens) {
        case LinkOpens::NewWindowByTarget:
            // %1 fills both the id attribute and the link text with the escaped id.
            body += QStringLiteral("<div><a id=\"%1\" href=\"%2\" target=\"_blank\">%1</a></div>\n").arg(text, link.path);
            break;
        case LinkOpens::NewWindowByScript:
            // return false keeps the '#' href from navigating, so only window.open loads the route
            // page.
            body += QStringLiteral("<div><a id=\"%1\" href=\"#\" onclick=\"window.open('%2'); return false;\">%1</a>"
                                   "</div>\n")
                        .arg(text, link.path);
            break;
        case LinkOpens::SameWindow:
            body += QStringLiteral("<div><a id=\"%1\" href=\"%2\">%1</a></div>\n").arg(text, link.path);
            break;
        }
    }
    return page(QStringLiteral("Wege - zackenwelt.de"), body);
}
