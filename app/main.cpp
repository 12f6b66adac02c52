#include "app/ProgramStart.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The embedded browsers share the window's graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    nameApplication();
    return runProgram();
}
