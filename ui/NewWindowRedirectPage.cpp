#include "ui/NewWindowRedirectPage.h"

#include <QWebEngineView>

NewWindowRedirectPage::NewWindowRedirectPage(QWebEngineProfile *profile, QWebEngineView &newWindowTarget,
                                             QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_newWindowTarget(&newWindowTarget)
{
}

QWebEnginePage *NewWindowRedirectPage::createWindow(WebWindowType)
{
    if (!m_newWindowTarget)
        return nullptr;
    // The returned page takes over the new window's contents in place of its own.
    emit newWindowRedirected();
    return m_newWindowTarget->page();
}
