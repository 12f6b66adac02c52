#include "app/LogbookSetupFlow.h"

#include "app/FirstStartHint.h"
#include "logbook/EngineConfig.h"
#include "logbook/LogbookSchema.h"
#include "logbook/LogbookSetup.h"
#include "logbook/OpenLogbook.h"
#include "logbook/PgPassFile.h"
#include "ui/LogbookSetupDialog.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

using Request = LogbookSetupDialog::Request;

// The demo logbook is made once; a later set-up finds it and uses it as it is.
QString demoLogbook()
{
    const QString path = demoLogbookPath();
    if (QFileInfo::exists(path))
        return path;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw EngineError(QStringLiteral("Der Ordner %1 für das Demo-Logbuch kann nicht angelegt werden.")
                              .arg(QFileInfo(path).absolutePath()));
    LogbookSchema::createDemo(path);
    return path;
}

LogbookSetup::Choice choiceOf(const Request &request)
{
    LogbookSetup::Choice choice;
    switch (request.way) {
    case Request::Way::SqliteFile:
        choice.kind = LogbookSetup::StoreKind::SqliteFile;
        choice.path = QFileInfo(request.path).absoluteFilePath();
        break;
    case Request::Way::ParadoxFolder:
        choice.kind = LogbookSetup::StoreKind::ParadoxFolder;
        choice.path = QFileInfo(request.path).absoluteFilePath();
        break;
    case Request::Way::Demo:
        choice.kind = LogbookSetup::StoreKind::SqliteFile;
        choice.path = demoLogbook();
        break;
    case Request::Way::Server:
        choice.kind = LogbookSetup::StoreKind::Server;
        choice.server.driver = QStringLiteral("postgresql");
        choice.server.host = request.host;
        choice.server.port = request.port;
        choice.server.dbname = request.database;
        choice.server.user = request.user;
        break;
    }
    return choice;
}

OpenedLogbook setUp(const QString &alias, const Request &request)
{
    const LogbookSetup::Choice choice = choiceOf(request);
    LogbookSetup::check(choice, request.password);
    if (choice.kind == LogbookSetup::StoreKind::Server && !request.password.isEmpty())
        PgPassFile::storePassword(request.host, request.port, request.user, request.password);
    OpenedLogbook opened{LogbookSetup::open(choice), {}};
    // What the window's start reads of a logbook: the routes, and the grade dialog's list.
    opened.logbook->storedComments(QString());
    opened.grades = opened.logbook->grades();
    LogbookSetup::registerAlias(alias, choice);
    return opened;
}

} // namespace

std::optional<OpenedLogbook> setUpLogbook(const QString &alias, QWidget *parent)
{
    std::optional<OpenedLogbook> opened;
    LogbookSetupDialog dialog(demoLogbookPath(), [&](const Request &request) { opened = setUp(alias, request); }, parent);
    if (!dialog.run())
        return std::nullopt;
    return opened;
}

std::optional<OpenedLogbook> setUpAtFirstStart(const QString &alias)
{
    const int answer = MessageBoxes::ask(nullptr, QApplication::applicationName(), QMessageBox::Information,
                                         firstStartHint(alias, EngineConfig::configFilePath(), demoLogbookPath()),
                                         {QStringLiteral("Logbuch einrichten …"), QStringLiteral("Abbrechen")});
    if (answer != 0)
        return std::nullopt;
    return setUpLogbook(alias, nullptr);
}
