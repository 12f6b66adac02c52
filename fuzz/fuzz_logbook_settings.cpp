// Where a logbook is, as the user writes it: a server location on the command line (first line)
// and the engine configuration's INI text (the rest). An EngineError is an answer, a crash is not;
// a password is never taken, whatever the spelling.

#include "logbook/EngineConfig.h"
#include "logbook/Failure.h"
#include "postgres/ServerLocation.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString configFile()
{
    static const QString path = QDir::tempPath() + QStringLiteral("/fuzz-logbook-settings-%1.ini").arg(::getpid());
    static const bool set = [] {
        qputenv("LOGBOOK_ENGINE_CONFIG", QFile::encodeName(path));
        return true;
    }();
    Q_UNUSED(set);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineEnd = text.indexOf(u'\n');
    const QString location = lineEnd < 0 ? text : text.left(lineEnd);

    try {
        const EngineConfig::Alias alias = ServerLocation::parse(location);
        if (alias.dbname.isEmpty())
            std::abort();
    } catch (const EngineError &) {
    }

    QFile file(configFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(lineEnd < 0 ? QByteArray() : text.mid(lineEnd + 1).toUtf8());
    file.close();
    try {
        const EngineConfig::Alias alias = EngineConfig::lookup(QStringLiteral("HEFTBASIS"));
        if (alias.driver.isEmpty())
            std::abort();
        if (EngineConfig::isPostgres(alias) && alias.dbname.isEmpty())
            std::abort();
    } catch (const EngineError &) {
    }
    return 0;
}
