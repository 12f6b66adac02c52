// The floor of the start-up measurement: a bare window with two empty web views one above the
// other, made the way the program makes its window, reporting through the same hook.

#include "app/StartupMeasurement.h"

#include <QApplication>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);

    QWidget window;
    window.resize(776, 628);
    auto *layout = new QVBoxLayout(&window);
    auto *splitter = new QSplitter(Qt::Vertical, &window);
    auto *upper = new QWebEngineView(splitter);
    upper->setObjectName(QStringLiteral("WebBrowser1"));
    auto *lower = new QWebEngineView(splitter);
    lower->setObjectName(QStringLiteral("WebBrowser2"));
    splitter->addWidget(upper);
    splitter->addWidget(lower);
    layout->addWidget(splitter);

    StartupMeasurement::installIfRequested(window);
    window.show();
    return QApplication::exec();
}
