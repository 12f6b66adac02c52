#pragma once

#include <QPointer>
#include <QWebEnginePage>

class QWebEngineView;

// The upper browser's page: every new window that one of its pages asks for (a link with a target,
// a script that opens a window) is loaded into the lower browser instead, replacing what it showed.
class NewWindowRedirectPage : public QWebEnginePage
{
    Q_OBJECT

public:
    NewWindowRedirectPage(QWebEngineProfile *profile, QWebEngineView &newWindowTarget, QObject *parent);

signals:
    // A new window went to the lower browser. Emitted while the browser is still handing the
    // window over: receivers that may open a modal box should be connected queued.
    void newWindowRedirected();

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QPointer<QWebEngineView> m_newWindowTarget;
};
