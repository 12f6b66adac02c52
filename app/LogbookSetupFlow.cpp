/*
 * Turns the set-up dialog's choice into an alias entry, checks and opens that logbook, and writes
 * the alias only at the end. This runs as the dialog's callback, so a choice that throws is never
 * registered. setUp fixes the order: build the entry, check it, store a server password, open and
 * read the logbook, register. The first start reaches the same dialog only after the user accepts
 * a message box.
 */
#include "app/LogbookSetupFlow.h"

#include "app/FirstStartHint.h"
#include "logbook/EngineConfig.h"
#include "stores/LogbookSetup.h"
#include "stores/LogbookStores.h"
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
    // mkpath also succeeds when the folder already exists; only a failure to create it throws,
    // naming the folder.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw EngineError(QStringLiteral("Der Ordner %1 für das Demo-Logbuch kann nicht angelegt werden.")
                              .arg(QFileInfo(path).absolutePath()));
    LogbookStores::createFile(path, LogbookStores::NewLogbook::Demo);
    return path;
}

// The alias entry for what the user chose; the driver decides the store.
EngineConfig::Alias entryFor(const QString &alias, const Request &request)
{
    EngineConfig::Alias entry;
    entry.name = alias;
    switch (request.way) {
    case Request::Way::SqliteFile:
        entry.driver = LogbookStores::driverName(StoreKind::Sqlite);
        // A relative path from the dialog is made absolute against the current directory, so the
        // registered alias does not depend on where the program starts next time.
        entry.path = QFileInfo(request.path).absoluteFilePath();
        break;
    case Request::Way::ParadoxFolder:
        entry.driver = LogbookStores::driverName(StoreKind::Paradox);
        entry.path = QFileInfo(request.path).absoluteFilePath();
        break;
    case Request::Way::Demo:
        entry.driver = LogbookStores::driverName(StoreKind::Sqlite);
        // The Demo way may create the file here, before the check; if a later step fails, the file
        // stays and the next demo choice reuses it.
        entry.path = demoLogbook();
        break;
    // A server entry has no path. The password is not part of the entry; it goes to check and
    // storePassword separately.
    case Request::Way::Server:
        entry.driver = LogbookStores::driverName(StoreKind::Postgres);
        entry.host = request.host;
        entry.port = request.port;
        entry.dbname = request.database;
        entry.user = request.user;
        break;
    }
    return entry;
}

OpenedLogbook setUp(const QString &alias, const Request &request)
{
    const EngineConfig::Alias entry = entryFor(alias, request);
    LogbookSetup::check(entry, request.password);
    // An empty password writes nothing to the password file.
    if (request.way == Request::Way::Server && !request.password.isEmpty())
        LogbookSetup::storePassword(entry, request.password);
    OpenedLogbook opened;
    opened.logbook = LogbookSetup::open(entry, &opened.setAside);
    // What the window's start reads of a logbook: the routes, and the grade dialog's list.
    opened.logbook->storedComments(QString());
    opened.grades = opened.logbook->grades();
    // Written last: a throw in any step above leaves the configuration unchanged.
    LogbookSetup::registerAlias(entry);
    return opened;
}

} // namespace

std::optional<OpenedLogbook> setUpLogbook(const QString &alias, QWidget *parent, const std::optional<QString> &currentLogbook)
{
    std::optional<OpenedLogbook> opened;
    const LogbookSetupDialog::Setting setting{demoLogbookPath(), LogbookSetup::passwordFile(), currentLogbook};
    // The callback assigns to opened by reference, so opened holds a logbook only after a setUp
    // that returned without throwing.
    LogbookSetupDialog dialog(setting, [&](const Request &request) { opened = setUp(alias, request); }, parent);
    if (!dialog.run())
        return std::nullopt;
    return opened;
}

std::optional<OpenedLogbook> setUpAtFirstStart(const QString &alias)
{
    const int answer = MessageBoxes::askRichText(
        nullptr, QApplication::applicationName(), QMessageBox::Information,
        firstStartHintHtml(alias, EngineConfig::configFilePath(), demoLogbookPath()),
        {QStringLiteral("Logbuch &einrichten …"), QStringLiteral("&Abbrechen")});
    // Answer 0 is the first button, "Logbuch einrichten"; any other answer declines.
    if (answer != 0)
        return std::nullopt;
    // No parent, because the main window does not exist yet at the first start.
    return setUpLogbook(alias, nullptr);
}
