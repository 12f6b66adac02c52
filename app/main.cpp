#include "app/CommandLine.h"
#include "app/ProgramStart.h"
#include "app/QtTranslations.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

int main(int argc, char *argv[])
{
    // Before any application object: --version and --help need no display.
    if (const std::optional<int> exitCode = handleCommandLine(argc, argv))
        return *exitCode;

    // The embedded browsers share the window's graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The program speaks German whatever the desktop's language: the browser takes its own texts
    // and the language it asks websites for from the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication application(argc, argv);
    installGermanQtTranslations(application);
    nameApplication();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zackenwelt-import.svg")));
    return runProgram();
}
