// libpq's password file as the user may have written it, with the password the set-up dialog
// stores: the first line gives host, port, user and password separated by tabs, the rest is the
// file. An EngineError is an answer, a crash is not; storing the same password twice gives the
// same file, and the new line comes first.

#include "logbook/Failure.h"
#include "postgres/PgPassFile.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineEnd = text.indexOf(u'\n');
    const QStringList fields = (lineEnd < 0 ? text : text.left(lineEnd)).split(u'\t');
    const QString file = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
    const QString host = fields.value(0), port = fields.value(1), user = fields.value(2), password = fields.value(3);

    try {
        const QString once = PgPassFile::withPassword(file, host, port, user, password);
        const QString twice = PgPassFile::withPassword(once, host, port, user, password);
        if (once != twice || !once.endsWith(u'\n'))
            std::abort();
        QString ours = QStringList{PgPassFile::escaped(host), PgPassFile::escaped(port), QStringLiteral("*"),
                                         PgPassFile::escaped(user), PgPassFile::escaped(password)}
                                 .join(u':');
        if (ours.startsWith(u'#'))
            ours.prepend(u'\\');
        if (!once.startsWith(ours + u'\n'))
            std::abort();
    } catch (const EngineError &) {
    }
    return 0;
}
