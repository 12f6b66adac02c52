/*
 * Builds the first-start guidance as plain text with the alias, the configuration path and the
 * demo paths filled in, and then derives the rich-text form from that text line by line. The plain
 * text is the only source. The HTML form reads lines indented by four spaces as commands and every
 * other non-empty line as a paragraph, so changing the text's indentation changes which lines
 * become commands. The default demo path comes from the user's data directory.
 */
#include "app/FirstStartHint.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QString shellQuoted(const QString &word)
{
    // A word made only of these characters passes unquoted. Anything else is quoted, including an
    // empty word, because the pattern needs at least one character.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./,+:@%=-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Inside single quotes only the quote itself is special, so each ' closes the quoting, is
    // escaped, and reopens it: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

QString firstStartHint(const QString &alias, const QString &configFilePath, const QString &demoLogbookPath)
{
    const QString demoFile = shellQuoted(demoLogbookPath);
    const QString demoFolder = shellQuoted(QFileInfo(demoLogbookPath).absolutePath());
    const QString quotedAlias = shellQuoted(alias);
    // %3 and %5 each appear twice. The multi-argument arg() fills every marker of a number with
    // the same value. The alias in the first sentence stays unquoted, for reading.
    return QStringLiteral(
               "Das Logbuch ist noch nicht eingerichtet: Der Alias %1 fehlt in der Konfiguration %2.\n"
               "\n"
               "Mit „Logbuch einrichten …“ wählen Sie Ihr Logbuch (eine Datei, einen Ordner mit Paradox-Tabellen "
               "oder eine Datenbank auf einem Server) oder legen ein Demo-Logbuch an; das Programm trägt es ein "
               "und startet gleich damit.\n"
               "\n"
               "Im Terminal geht es auch. Ein vorhandenes Logbuch tragen Sie so ein:\n"
               "    zackenwelt-logbook register %3 /pfad/zum/logbuch.sqlite\n"
               "\n"
               "Zum Ausprobieren legen Sie ein Demo-Logbuch an und tragen es ein:\n"
               "    mkdir -p %4\n"
               "    zackenwelt-logbook demo %5\n"
               "    zackenwelt-logbook register %3 %5\n"
               "\n"
               "Danach starten Sie Zackenwelt Import neu. Die Umgebungsvariable LOGBOOK_ENGINE_CONFIG "
               "nennt eine andere Konfigurationsdatei.")
        .arg(alias, configFilePath, quotedAlias, demoFolder, demoFile);
}

QString firstStartHintHtml(const QString &alias, const QString &configFilePath, const QString &demoLogbookPath)
{
    // A box breaks a long line after any '/', which would cut a command in the middle of a path.
    // Commands are set as preformatted lines, never broken by the box; a long one has its path
    // on a line of its own, after the shell's line continuation, so it still copies as one command.
    QString html;
    for (const QString &line : firstStartHint(alias, configFilePath, demoLogbookPath).split(u'\n')) {
        // Empty lines only separate paragraphs in the plain text; here each paragraph is its own
        // <p>.
        if (line.isEmpty())
            continue;
        if (!line.startsWith(QLatin1String("    "))) {
            html += QStringLiteral("<p>") + line.toHtmlEscaped() + QStringLiteral("</p>");
            continue;
        }
        QString command = line.mid(4);
        const qsizetype lastSpace = command.lastIndexOf(u' ');
        // Only a command longer than 48 characters whose last word holds a '/' is split. register
        // ALIAS /home/u/.local/share/... becomes two lines, the first ending in a backslash.
        if (command.size() > 48 && lastSpace > 0 && command.mid(lastSpace + 1).contains(u'/'))
            command = command.left(lastSpace) + QStringLiteral(" \\\n    ") + command.mid(lastSpace + 1);
        // Escaping after the split keeps the inserted backslash and newline as text, and
        // white-space:pre keeps the newline as a line break.
        html += QStringLiteral("<p style=\"white-space:pre; margin:0 0 0 2em\">") + command.toHtmlEscaped()
              + QStringLiteral("</p>");
    }
    return html;
}

QString demoLogbookPath()
{
    // Only the path is computed; no folder is created here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/zackenwelt-import/demo-logbook.sqlite");
}
