/*
 * Builds new SQLite logbook files. Everything happens in one transaction on a scratch file: the
 * schema statements create the three tables and their indexes, the grade table is filled from
 * saxonGrades, and then a fill step adds rows. The scratch file is renamed onto the target only
 * after COMMIT. createEmpty passes a fill that adds nothing. createDemo inserts the invented
 * summits, then the routes, each linked to its summit by the first seven characters of its key.
 * Any failure throws EngineError, and nothing is created at the target path.
 */
#include "sqlite/LogbookSchema.h"

#include "sqlite/SqliteConnection.h"

#include "logbook/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QVariantList>

#include <functional>

namespace LogbookSchema {

namespace {

// Run in array order inside the transaction, so each table exists before the indexes on it.
const char *const schemaStatements[] = {
    // NOT NULL: SQLite would otherwise accept null in a TEXT primary key.
    ("CREATE TABLE wege (REG TEXT NOT NULL PRIMARY KEY, Weg TEXT, REG_RGGNr TEXT, GRD TEXT, GRDoU TEXT,"
     " GRDRP TEXT, GRDSprung TEXT, Tipp TEXT)"),
    "CREATE TABLE gipfel (Gipfel TEXT, REG_RGGNr TEXT, REG_RG TEXT)",
    "CREATE TABLE grade (GRD TEXT)",
    "CREATE INDEX wege_REG_RGGNr ON wege (REG_RGGNr)",
    "CREATE INDEX gipfel_REG_RG ON gipfel (REG_RG)",
    "CREATE INDEX gipfel_Gipfel ON gipfel (Gipfel)",
};

struct DemoSummit
{
    const char *name;
    // The summit key: area code plus a three-digit summit number. Routes refer to it through
    // REG_RGGNr.
    const char *key;
    // The area code, equal to the first four characters of key in every entry.
    const char *regRg;
};

struct DemoRoute
{
    const char *reg;
    const char *weg;
    const char *grd;
    const char *grdOu;
    const char *grdRp;
    const char *grdSprung;
    const char *tipp;
};

// Invented summits, one area after another; the keys are the area code and a summit number.
const DemoSummit demoSummits[] = {
    {"Zackenwächter", "SSBI001", "SSBI"},
    {"Mooskegel", "SSBI002", "SSBI"},
    {"Kleiner Bär", "SSBI003", "SSBI"},
    {"Rabenzinne", "SSST001", "SSST"},
    {"Nebelnadel", "SSST002", "SSST"},
    {"Krähenturm", "SSSR001", "SSSR"},
    {"Große Eule", "SSSR002", "SSSR"},
    {"Grenzwächter", "SSSM001", "SSSM"},
    {"Schluchtenkopf", "SSRA001", "SSRA"},
    {"Fuchsturm", "SSRA002", "SSRA"},
    {"Wehlener Zwerg", "SSWE001", "SSWE"},
    {"Brandhorn", "SSBR001", "SSBR"},
    {"Zschandnadel", "SSKZ001", "SSKZ"},
    {"Weißer Riese", "SSGZ001", "SSGZ"},
    {"Lärchenturm", "SSAF001", "SSAF"},
    {"Grenzsäule", "SSEG001", "SSEG"},
    {"Wildsteinnadel", "SSWG001", "SSWG"},
    {"Schleusenwart", "SSHH001", "SSHH"},
    // Outside Saxon Switzerland: never offered by the import.
    {"Falkenwacht", "BOEL001", "BOEL"},
    {"Rabenzinne", "BOTI001", "BOTI"},
};

// Each key is the summit key plus a three-digit route number, so SSBI001002 is route 2 on SSBI001.
// Comments use CRLF line ends, and empty strings become nulls through textOrNull.
const DemoRoute demoRoutes[] = {
    {"SSBI001001", "Alter Weg", "III", "", "", "",
     "12.05.2004 18:30 Kletterfex\r\n"
     "Schöner Einstieg, der Ring ist gut zu erreichen.\r\n"
     "28.12.2005 23:59 Bergmaus\r\n"
     "Nach Regen lange nass.\r\n"
     "Abseilen über die Nordseite.\r\n"},
    {"SSBI001002", "Südwand", "VIIa", "VIIb", "", "", ""},
    {"SSBI001003", "Überhang der Träume", "VIIIb", "", "VIIIc", "",
     "05.01.2006 10:00 Sandsteinfloh\r\n"
     "Der Überhang ist griffiger, als er aussieht.\r\n"},
    {"SSBI002001", "Alter Weg", "II", "", "", "", ""},
    {"SSBI002002", "Moosrinne", "IV", "", "", "", ""},
    {"SSBI003001", "Bärentatze", "VI", "", "", "",
     "03.07.2007 09:15 Kletterfex\r\n"
     "Kurz, aber fein.\r\n"},
    {"SSBI003002", "Großer Riß", "VIIb", "", "VIIc", "", ""},
    {"SSST001001", "Rabenkante", "V", "", "", "", ""},
    {"SSST002001", "Nebelweg", "IV", "", "", "1", ""},
    {"SSSR001001", "Krähennest", "VIIc", "", "", "", ""},
    {"SSSR002001", "Eulenflug", "VIIa", "", "", "2",
     "21.09.2008 17:45 Gipfelstürmer\r\n"
     "Der Sprung ist weiter, als man denkt.\r\n"
     "Gute Sicherung am zweiten Ring.\r\n"},
    {"SSSM001001", "Grenzgang", "III", "", "", "", ""},
    {"SSRA001001", "Schluchtweg", "II", "", "", "", ""},
    {"SSRA001002", "Fußpfad", "I", "", "", "", ""},
    {"SSRA002001", "Fuchsbau", "VI", "", "", "", ""},
    {"SSWE001001", "Zwergenkamin", "V", "", "", "", ""},
    {"SSBR001001", "Hornwand", "VIIIa", "", "", "", ""},
    {"SSKZ001001", "Nadelöhr", "IXa", "IXb", "IXc", "", ""},
    {"SSGZ001001", "Riesenriß", "VIIb", "", "", "", ""},
    {"SSAF001001", "Lärchenweg", "IV", "", "", "", ""},
    {"SSEG001001", "Säulenkante", "VI", "", "", "", ""},
    {"SSWG001001", "Wilde Verschneidung", "VIIa", "", "", "", ""},
    {"BOEL001001", "Falkenweg", "V", "", "", "", ""},
    {"BOTI001001", "Böhmischer Weg", "IV", "", "", "", ""},
};

// An empty demo value stays null, as a field the program never set.
QVariant textOrNull(const char *text)
{
    // Tests only the first byte, so "" gives a null QVariant and "III" gives the text III.
    return *text ? QVariant(QString::fromUtf8(text)) : QVariant();
}

// Builds the logbook in a scratch file beside the target and renames it into place, so that a
// failure leaves no half-made logbook behind.
void buildLogbook(const QString &path, const std::function<void(SqliteConnection &)> &fill)
{
    const QFileInfo target(path);
    if (target.exists())
        throw EngineError(QStringLiteral("Logbuch-Datei %1 existiert bereits").arg(target.absoluteFilePath()));
    if (!target.absoluteDir().exists())
        throw EngineError(QStringLiteral("Verzeichnis %1 existiert nicht").arg(target.absolutePath()));

    // The scratch file lies in the target's own directory, so the final rename never crosses file
    // systems. QTemporaryFile replaces the X's with a unique part.
    QTemporaryFile scratch(target.absolutePath() + QStringLiteral("/.logbook-XXXXXX.sqlite"));
    if (!scratch.open())
        throw EngineError(QStringLiteral("Logbuch-Datei %1 kann nicht angelegt werden: %2")
                              .arg(target.absoluteFilePath(), scratch.errorString()));
    // Closed so that SQLite can open it by name. The scratch object still deletes the file on any
    // exception until setAutoRemove(false).
    scratch.close();
    const QString scratchPath = scratch.fileName();

    {
        // The block ends the connection before the rename, so the file is closed when it is moved.
        SqliteConnection connection(scratchPath);
        // Any throw between here and COMMIT leaves the transaction uncommitted, and the scratch
        // file is removed when scratch goes out of scope.
        connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
        for (const char *statement : schemaStatements)
            connection.exec(QString::fromLatin1(statement));
        // Inserted in list order, so the grade table's rowid order is ascending grade order.
        for (const QString &grade : saxonGrades())
            connection.exec(QStringLiteral("INSERT INTO grade (GRD) VALUES (?)"), {grade});
        // The fill runs inside the same transaction, so its rows appear together with the schema
        // or not at all.
        fill(connection);
        connection.exec(QStringLiteral("COMMIT"));
    }

    // QFile::rename does not overwrite, so a file that appeared at the target since the check
    // above makes this fail rather than be replaced.
    if (!QFile::rename(scratchPath, target.absoluteFilePath()))
        throw EngineError(QStringLiteral("Logbuch-Datei %1 kann nicht angelegt werden").arg(target.absoluteFilePath()));
    // From here the file is the logbook and must not be removed when scratch goes out of scope.
    scratch.setAutoRemove(false);
}

} // namespace

const QStringList &saxonGrades()
{
    static const QStringList grades = {
        QStringLiteral("I"),     QStringLiteral("II"),    QStringLiteral("III"),   QStringLiteral("IV"),
        QStringLiteral("V"),     QStringLiteral("VI"),    QStringLiteral("VIIa"),  QStringLiteral("VIIb"),
        QStringLiteral("VIIc"),  QStringLiteral("VIIIa"), QStringLiteral("VIIIb"), QStringLiteral("VIIIc"),
        QStringLiteral("IXa"),   QStringLiteral("IXb"),   QStringLiteral("IXc"),   QStringLiteral("Xa"),
        QStringLiteral("Xb"),    QStringLiteral("Xc"),    QStringLiteral("XIa"),   QStringLiteral("XIb"),
        QStringLiteral("XIc"),   QStringLiteral("XIIa"),  QStringLiteral("XIIb"),  QStringLiteral("XIIc"),
    };
    return grades;
}

void createEmpty(const QString &path)
{
    // A fill that adds nothing leaves wege and gipfel empty, with only the grades stored.
    buildLogbook(path, [](SqliteConnection &) {});
}

void createDemo(const QString &path)
{
    buildLogbook(path, [](SqliteConnection &connection) {
        // Summits go in first, in array order, so their rowid order follows demoSummits.
        for (const DemoSummit &summit : demoSummits)
            connection.exec(QStringLiteral("INSERT INTO gipfel (Gipfel, REG_RGGNr, REG_RG) VALUES (?, ?, ?)"),
                            {QString::fromUtf8(summit.name), QString::fromUtf8(summit.key),
                             QString::fromUtf8(summit.regRg)});
        for (const DemoRoute &route : demoRoutes) {
            // reg.left(7) gives the summit key: SSBI001002 yields SSBI001, which matches the
            // demoSummits entry.
            const QString reg = QString::fromUtf8(route.reg);
            connection.exec(QStringLiteral("INSERT INTO wege (REG, Weg, REG_RGGNr, GRD, GRDoU, GRDRP, GRDSprung, Tipp)"
                                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                            {reg, QString::fromUtf8(route.weg), reg.left(7), textOrNull(route.grd),
                             textOrNull(route.grdOu), textOrNull(route.grdRp), textOrNull(route.grdSprung),
                             textOrNull(route.tipp)});
        }
    });
}

} // namespace LogbookSchema
