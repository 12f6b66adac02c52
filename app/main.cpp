#include "app/CommandLine.h"
#include "app/ProgramStart.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Before any application object: --version and --help need no display.
    if (const std::optional<int> exitCode = handleCommandLine(argc, argv))
        return *exitCode;

    // The embedded browsers share the window's graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    nameApplication();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zackenwelt-import.svg")));
    return runProgram();
}
