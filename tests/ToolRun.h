#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One run of a built program: its exit code (-1 when it crashed or hung) and what it printed.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program in the folder, with this process's environment, and waits for it to end.
inline ToolRun runTool(const QString &program, const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.start(program, arguments);
    ToolRun result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
