/*
 * Tests the two kinds of DataSet against a fresh logbook from LogbookFixture, which init creates
 * and cleanup destroys around every test slot. QueryObject runs a statement with bound values;
 * TableObject reads one whole table and moves between the Browse, Edit and Insert states. Each
 * test writes rows through the fixture, opens data sets on Heftbasis, moves, locates, edits or
 * inserts, and then checks both the cursor and what the fixture reads back from the file.
 * SetStatement comes before Open, Edit or Insert before SetFieldText, and Post, Locate, Next or
 * Close decide whether a pending row is stored. engineErrorOf turns an EngineError into message
 * text, and WriteLock holds the file's write lock from a separate connection.
 */
#include "LogbookFixture.h"

#include "logbook/CaseSensitivePrefix.h"
#include "logbook/DataSet.h"
#include "logbook/LogbookSchema.h"

#include <QtTest>

#include <functional>
#include <memory>

using DataSetOperation = std::function<void(DataSet &)>;
// Lets QTest::addColumn and QFETCH carry operation lambdas and case sensitivities as data-driven
// test rows.
Q_DECLARE_METATYPE(DataSetOperation)
Q_DECLARE_METATYPE(Qt::CaseSensitivity)

namespace {

// Every QueryObject and TableObject here is built with this name, and the checks through m_logbook
// show that it reaches the fixture's logbook.
const QString Heftbasis = QStringLiteral("HEFTBASIS");

// The message of the EngineError that the call raises; empty when it raises none.
template<typename Call>
QString engineErrorOf(Call &&call)
{
    try {
        call();
    } catch (const EngineError &error) {
        // An error with an empty message becomes a placeholder, so a caller testing isEmpty()
        // still sees that something was raised. Exceptions of other types are not caught and reach
        // QtTest as failures.
        return error.message().isEmpty() ? QStringLiteral("(leere Meldung)") : error.message();
    }
    // An empty result means the call returned normally.
    return QString();
}

// Holds the logbook's write lock through a connection of its own, as another program would.
class WriteLock
{
public:
    // A fresh UUID as connection name keeps this connection apart from any other in Qt's per-name
    // connection registry.
    explicit WriteLock(const QString &path)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        database.setDatabaseName(path);
        database.open();
        // BEGIN IMMEDIATE takes SQLite's write lock at once.
        // lockedLogbookFailsClearlyAndLeavesNoTransaction relies on a Post failing with a "locked"
        // message while it is held.
        QSqlQuery(database).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    // Releases the lock, so a writer blocked by it can go on after the scope that holds the
    // WriteLock ends.
    ~WriteLock()
    {
        {
            // The inner block destroys this handle before removeDatabase runs. Qt warns about a
            // connection that is still in use otherwise.
            QSqlDatabase database = QSqlDatabase::database(m_name, false);
            // Rolling back releases the lock without changing anything in the file.
            QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
            database.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

private:
    // The registry name of this object's connection, which the destructor needs to find and remove
    // it.
    QString m_name;
};

} // namespace

// Each private slot is one QtTest case, and a slot named with _data supplies the rows of the slot
// of the same name. QtTest calls init before every case and cleanup after it.
class TestDataSet : public QObject
{
    Q_OBJECT

private slots:
    // Creates a new fixture, so rows written by one case never appear in another.
    void init();
    // Drops the fixture before the next init builds a new one.
    void cleanup();

    // Query objects
    void queryMovesThroughItsResult();
    void queryBindsValuesWithoutChangingTheStatement();
    void queryLocate_data();
    void queryLocate();
    void queryReadsNullEmptyAndNumbersAsValues();
    void queryReportsEngineErrors();
    void setStatementClosesTheQuery();

    // Case-sensitive prefix test
    void prefixRange_data();
    void prefixRange();
    void prefixRangeIsServedByAnIndex();

    // Table objects
    void tableOpensOnFirstRowInStoredOrder();
    void tableMovesThroughRows();
    void emptyTable();
    void tableLocate_data();
    void tableLocate();
    void tableLocateFailsOnUnknownField();
    void editPostWritesOnlyThatRow();
    void insertPostStoresNewRowAndMakesItCurrent();
    void longTextStaysWhole();
    void pendingChangeRules_data();
    void pendingChangeRules();
    void duplicateKeyIsRefusedAndRowStaysPending();
    void refusedPostInLocateKeepsRowPending();
    void lockedLogbookFailsClearlyAndLeavesNoTransaction();
    void setFieldNeedsEditOrInsert();
    void unknownFieldIsNamed();
    void fieldValuesFeedTheGradeList();

    // Every kind of data set
    void closedDataSetRefuses_data();
    void closedDataSetRefuses();
    void closeTwiceAndReopen();

private:
    // The logbook of the running case. Tests write rows through it and read the stored state back
    // independently of the data set under test.
    std::unique_ptr<LogbookFixture> m_logbook;
};

void TestDataSet::init()
{
    m_logbook = std::make_unique<LogbookFixture>();
}

void TestDataSet::cleanup()
{
    m_logbook.reset();
}

// ---------------------------------------------------------------------------------------------
// Query objects

void TestDataSet::queryMovesThroughItsResult()
{
    // Rows are added out of key order, so the expected order comes from ORDER BY. The optional
    // third argument fills REG_RG, as prefixRange reads it back.
    m_logbook->addSummit(QStringLiteral("Mooskegel"), QStringLiteral("SSBI002"));
    m_logbook->addSummit(QStringLiteral("Zackenwächter"), QStringLiteral("SSBI001"));
    m_logbook->addSummit(QStringLiteral("Rabenzinne"), QStringLiteral("SSST001"), QStringLiteral("SSST"));

    QueryObject q1(Heftbasis);
    q1.SetStatement(QStringLiteral("SELECT Gipfel, REG_RGGNr FROM gipfel ORDER BY REG_RGGNr"));
    q1.Open();
    QVERIFY(q1.Active());
    // Right after Open the whole result is counted and the cursor is on the first row by key,
    // SSBI001.
    QCOMPARE(q1.RecordCount(), 3);
    QVERIFY(!q1.Eof());
    QCOMPARE(q1.FieldAsText(QStringLiteral("REG_RGGNr")), QStringLiteral("SSBI001"));

    q1.Next();
    QCOMPARE(q1.FieldAsText(QStringLiteral("Gipfel")), QStringLiteral("Mooskegel"));
    QVERIFY(!q1.Eof());
    q1.Next();
    QCOMPARE(q1.FieldAsText(QStringLiteral("Gipfel")), QStringLiteral("Rabenzinne"));
    QVERIFY(!q1.Eof());
    // Next at the last row sets end of data and stays there.
    q1.Next();
    QVERIFY(q1.Eof());
    // End of data does not clear the current row: the last row stays readable.
    QCOMPARE(q1.FieldAsText(QStringLiteral("Gipfel")), QStringLiteral("Rabenzinne"));

    q1.First();
    QVERIFY(!q1.Eof());
    QCOMPARE(q1.FieldAsText(QStringLiteral("Gipfel")), QStringLiteral("Zackenwächter"));
    // Last also reports end of data while it stays on the last row.
    q1.Last();
    QVERIFY(q1.Eof());
    QCOMPARE(q1.FieldAsText(QStringLiteral("Gipfel")), QStringLiteral("Rabenzinne"));
}

void TestDataSet::queryBindsValuesWithoutChangingTheStatement()
{
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    // A name with a single quote, double quotes and ß would break a statement that was pasted
    // together. Bound as a value, it matches exactly.
    m_logbook->addRoute(QStringLiteral("SSBI001002"), QStringLiteral("O'Briens \"Riß\""), QStringLiteral("SSBI001"));
    m_logbook->addRoute(QStringLiteral("SSBI002001"), QStringLiteral("Südwand"), QStringLiteral("SSBI002"));

    QueryObject q1(Heftbasis);
    q1.SetStatement(QStringLiteral("SELECT REG FROM wege WHERE REG_RGGNr = ? AND Weg = ?"),
                    {QStringLiteral("SSBI001"), QStringLiteral("O'Briens \"Riß\"")});
    q1.Open();
    QCOMPARE(q1.RecordCount(), 1);
    QCOMPARE(q1.FieldAsText(QStringLiteral("REG")), QStringLiteral("SSBI001002"));

    // A value that would widen a pasted statement matches only itself.
    q1.SetStatement(QStringLiteral("SELECT REG FROM wege WHERE REG_RGGNr = ?"), {QStringLiteral("x' OR '1'='1")});
    q1.Open();
    QCOMPARE(q1.RecordCount(), 0);
    QVERIFY(q1.Eof());
    // All three rows are still there, so the statement ran unchanged.
    QCOMPARE(m_logbook->routeKeys().size(), 3);
}

void TestDataSet::queryLocate_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<Qt::CaseSensitivity>("cs");
    QTest::addColumn<QString>("expectedKey"); // empty: not found, the current row stays

    QTest::newRow("exact") << "Krähenturm" << Qt::CaseSensitive << "SSSR001";
    // With case sensitivity, a differently cased value finds nothing.
    QTest::newRow("other case, with case") << "krähenturm" << Qt::CaseSensitive << "";
    QTest::newRow("other case, without case") << "KRÄHENTURM" << Qt::CaseInsensitive << "SSSR001";
    // Case-insensitive matching has to fold non-ASCII letters in both directions, Ö to ö and ü to
    // Ü.
    QTest::newRow("umlaut case pair ö/Ö") << "öDE KANTE" << Qt::CaseInsensitive << "SSSR002";
    QTest::newRow("umlaut case pair Ü/ü") << "übergang" << Qt::CaseInsensitive << "SSSR003";
    // With two equal names, the one earlier in result order, SSSR004, is found.
    QTest::newRow("first of two equal rows") << "Zwilling" << Qt::CaseSensitive << "SSSR004";
    // Locate compares whole values: a part of a name, a transliteration or a % pattern finds
    // nothing.
    QTest::newRow("part of a name") << "Krähen" << Qt::CaseInsensitive << "";
    QTest::newRow("transliterated is no match") << "Kraehenturm" << Qt::CaseInsensitive << "";
    QTest::newRow("wildcard is no match") << "Kr%" << Qt::CaseInsensitive << "";
}

void TestDataSet::queryLocate()
{
    QFETCH(QString, value);
    QFETCH(Qt::CaseSensitivity, cs);
    QFETCH(QString, expectedKey);

    m_logbook->addSummit(QStringLiteral("Mooskegel"), QStringLiteral("SSSR000"), QStringLiteral("SSSR"));
    m_logbook->addSummit(QStringLiteral("Krähenturm"), QStringLiteral("SSSR001"), QStringLiteral("SSSR"));
    m_logbook->addSummit(QStringLiteral("Öde Kante"), QStringLiteral("SSSR002"), QStringLiteral("SSSR"));
    m_logbook->addSummit(QStringLiteral("Übergang"), QStringLiteral("SSSR003"), QStringLiteral("SSSR"));
    m_logbook->addSummit(QStringLiteral("Zwilling"), QStringLiteral("SSSR004"), QStringLiteral("SSSR"));
    m_logbook->addSummit(QStringLiteral("Zwilling"), QStringLiteral("SSSR005"), QStringLiteral("SSSR"));

    QueryObject q1(Heftbasis);
    q1.SetStatement(QStringLiteral("SELECT Gipfel, REG_RGGNr FROM gipfel ORDER BY REG_RGGNr"));
    q1.Open();
    // The result is ordered by key, so Next moves from SSSR000 to SSSR001. A failed Locate must
    // leave SSSR001 current.
    q1.Next(); // a current row that is not the first
    // The column is Gipfel, so asking for GIPFEL shows that field names are matched without regard
    // to case.
    QCOMPARE(q1.Locate(QStringLiteral("GIPFEL"), value, cs), !expectedKey.isEmpty());
    QCOMPARE(q1.FieldAsText(QStringLiteral("REG_RGGNR")), expectedKey.isEmpty() ? QStringLiteral("SSSR001") : expectedKey);
}

void TestDataSet::queryReadsNullEmptyAndNumbersAsValues()
{
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    m_logbook->addRoute(QStringLiteral("SSBI001007"), QStringLiteral("Südwand"), QStringLiteral("SSBI001"), QStringLiteral("x"));

    QueryObject q1(Heftbasis);
    q1.SetStatement(QStringLiteral("SELECT COUNT(REG) AS \"COUNT OF REG\", MAX(REG) AS \"MAX OF REG\" FROM wege WHERE REG_RGGNr = ?"),
                    {QStringLiteral("SSBI001")});
    q1.Open();
    // Column labels are matched without regard to case: "count of reg" finds the quoted alias
    // "COUNT OF REG".
    QCOMPARE(q1.ColumnValue(QStringLiteral("count of reg")).toInt(), 2);
    // The integer 2 is read as the text "2".
    QCOMPARE(q1.FieldAsText(QStringLiteral("COUNT OF REG")), QStringLiteral("2"));
    QCOMPARE(q1.ColumnValue(QStringLiteral("MAX OF REG")).toString(), QStringLiteral("SSBI001007"));

    q1.SetStatement(QStringLiteral("SELECT COUNT(REG) AS \"COUNT OF REG\", MAX(REG) AS \"MAX OF REG\" FROM wege WHERE REG_RGGNr = ?"),
                    {QStringLiteral("SSBI999")});
    // An aggregate over no rows still yields one row, with COUNT 0 and MAX NULL.
    q1.Open();
    QCOMPARE(q1.ColumnValue(QStringLiteral("COUNT OF REG")).toInt(), 0);
    QVERIFY(q1.ColumnValue(QStringLiteral("MAX OF REG")).isNull());
    // A null reads as empty text rather than raising.
    QCOMPARE(q1.FieldAsText(QStringLiteral("MAX OF REG")), QString());

    q1.SetStatement(QStringLiteral("SELECT Tipp FROM wege ORDER BY REG"));
    q1.Open();
    // Ordered by REG, the first row is SSBI001001, which got no Tipp, so its value is null.
    QVERIFY(q1.ColumnValue(QStringLiteral("Tipp")).isNull());
    QCOMPARE(q1.FieldAsText(QStringLiteral("Tipp")), QString());
    // An empty value finds the null field that reads as empty.
    q1.Next();
    // Next moved to SSBI001007 (Tipp "x"). The empty value finds SSBI001001, whose null Tipp reads
    // as empty, so Locate looks through the whole result rather than only forward.
    QVERIFY(q1.Locate(QStringLiteral("Tipp"), QString(), Qt::CaseInsensitive));
    QVERIFY(!q1.Eof());
}

void TestDataSet::queryReportsEngineErrors()
{
    QueryObject q1(Heftbasis);
    // A quoted "wege.db" is a table name that does not exist, and the engine's own "no such table"
    // text comes through.
    q1.SetStatement(QStringLiteral("SELECT REG FROM \"wege.db\""));
    const QString missingTable = engineErrorOf([&] { q1.Open(); });
    QVERIFY2(missingTable.contains(QStringLiteral("no such table")), qPrintable(missingTable));
    // A failed Open leaves the query closed.
    QVERIFY(!q1.Active());

    q1.SetStatement(QStringLiteral("SELECT Gipfelname FROM gipfel"));
    const QString missingColumn = engineErrorOf([&] { q1.Open(); });
    QVERIFY2(missingColumn.contains(QStringLiteral("Gipfelname")), qPrintable(missingColumn));

    q1.SetStatement(QStringLiteral("SELECT REG FROM wege"));
    q1.Open();
    // On an open query, an unknown column raises an error whose message names it.
    const QString unknownField = engineErrorOf([&] { q1.FieldAsText(QStringLiteral("Weg")); });
    QVERIFY2(unknownField.contains(QStringLiteral("Weg")), qPrintable(unknownField));
    // Locate on an unknown column raises as well, instead of returning false.
    QVERIFY(!engineErrorOf([&] { q1.Locate(QStringLiteral("Weg"), QStringLiteral("x"), Qt::CaseInsensitive); }).isEmpty());
}

void TestDataSet::setStatementClosesTheQuery()
{
    m_logbook->addSummit(QStringLiteral("Mooskegel"), QStringLiteral("SSBI002"));
    QueryObject q1(Heftbasis);
    q1.SetStatement(QStringLiteral("SELECT Gipfel FROM gipfel"));
    q1.Open();
    q1.SetStatement(QStringLiteral("SELECT REG FROM wege"));
    // Setting a new statement closes the query.
    QVERIFY(!q1.Active());
    // The result of the old statement is gone: the new one runs on the next Open.
    q1.Open();
    // The new statement runs against wege, which is empty here, so the count is 0 and not the one
    // summit.
    QCOMPARE(q1.RecordCount(), 0);
    // The old result's column Gipfel is gone with it.
    QVERIFY(!engineErrorOf([&] { q1.FieldAsText(QStringLiteral("Gipfel")); }).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Case-sensitive prefix test

void TestDataSet::prefixRange_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("expected");

    // Rows mix case and a literal %. prefixRange orders by rowid, so each expected list keeps this
    // stored order.
    const QStringList regions = {"SSBI", "ssbi", "SsBI", "S", "ST", "SR", "BOEL", "SS", "SSZ", "SS%"};
    // "SS" matches SSBI, SS, SSZ and SS%. The shorter "S", the other regions, and "ssbi" and
    // "SsBI" in other case are left out, so the comparison is by character code.
    QTest::newRow("SS keeps case") << "SS" << regions << QStringList{"SSBI", "SS", "SSZ", "SS%"};
    QTest::newRow("ss keeps case") << "ss" << regions << QStringList{"ssbi"};
    QTest::newRow("whole value") << "SSBI" << regions << QStringList{"SSBI"};

    const QStringList keys = {"SS%BI01001", "SSABI01001", "SS_BI01001", "SSxBI01001", "SS%BI02001", "SS%BI01999"};
    // % and _ are ordinary characters in the range: "SS%BI01" matches neither SSABI01001 nor
    // SS%BI02001.
    QTest::newRow("% is no wildcard") << "SS%BI01" << keys << QStringList{"SS%BI01001", "SS%BI01999"};
    QTest::newRow("_ is no wildcard") << "SS_BI01" << keys << QStringList{"SS_BI01001"};

    // "Ä" followed by U+00FF still falls in the range, while äb, Ab and Ü do not.
    const QStringList umlauts = {"Äb", "äb", "Ab", "Ü", "Ä", "Ä\u00ff"};
    QTest::newRow("umlaut keeps case") << "Ä" << umlauts << QStringList{"Äb", "Ä", "Ä\u00ff"};

    // The prefix ends in U+10FFFF, the highest code point, which cannot be raised. Its
    // continuations must still be found, and "b" must stay out.
    const QString highest = QString::fromUcs4(U"a\U0010FFFF");
    const QString emoji = QString::fromUcs4(U"x\U0001F600");
    const QStringList edges = {QStringLiteral("a"), highest, highest + QStringLiteral("z"), QStringLiteral("b"), emoji,
                               emoji + QStringLiteral("1"), QString::fromUcs4(U"x\U0001F601"), QStringLiteral("x\uFFFC")};
    QTest::newRow("last character cannot be raised") << highest << edges << QStringList{highest, highest + QStringLiteral("z")};
    QTest::newRow("character beyond the basic plane") << emoji << edges << QStringList{emoji, emoji + QStringLiteral("1")};
    // An empty prefix gives bounds that take in every stored text.
    QTest::newRow("empty prefix takes every text") << "" << edges << edges;
}

void TestDataSet::prefixRange()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);

    // Summit keys are zero-padded to six digits, so i = 3 gives "K000003". stored[i] goes into
    // REG_RG.
    for (int i = 0; i < stored.size(); ++i)
        m_logbook->addSummit(QStringLiteral("Gipfel %1").arg(i), QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0')), stored[i]);

    QueryObject q1(Heftbasis);
    // ORDER BY rowid keeps insertion order, which the expected lists follow.
    q1.SetStatement(QStringLiteral("SELECT REG_RG FROM gipfel WHERE REG_RG >= ? AND REG_RG < ? ORDER BY rowid"),
                    CaseSensitivePrefix::bounds(prefix));
    q1.Open();
    QStringList found;
    for (q1.First(); !q1.Eof(); q1.Next())
        found.append(q1.FieldAsText(QStringLiteral("REG_RG")));
    QCOMPARE(found, expected);
}

void TestDataSet::prefixRangeIsServedByAnIndex()
{
    // Thousands of routes: the prefix test must search the key index, not scan the table.
    QueryObject q1(Heftbasis);
    // EXPLAIN QUERY PLAN returns SQLite's plan as rows, with its text in the "detail" column.
    q1.SetStatement(QStringLiteral("EXPLAIN QUERY PLAN SELECT REG FROM wege WHERE REG >= ? AND REG < ?"),
                    CaseSensitivePrefix::bounds(QStringLiteral("SSBI001")));
    q1.Open();
    const QString plan = q1.FieldAsText(QStringLiteral("detail"));
    // A plan that starts with SEARCH and names an INDEX uses the key index for the range instead
    // of a full scan.
    QVERIFY2(plan.startsWith(QStringLiteral("SEARCH")) && plan.contains(QStringLiteral("INDEX")), qPrintable(plan));

    q1.SetStatement(QStringLiteral("EXPLAIN QUERY PLAN SELECT Gipfel FROM gipfel WHERE REG_RG >= ? AND REG_RG < ?"),
                    CaseSensitivePrefix::bounds(QString()));
    q1.Open();
    const QString unboundedPlan = q1.FieldAsText(QStringLiteral("detail"));
    QVERIFY2(unboundedPlan.contains(QStringLiteral("INDEX gipfel_REG_RG")), qPrintable(unboundedPlan));
}

// ---------------------------------------------------------------------------------------------
// Table objects

void TestDataSet::tableOpensOnFirstRowInStoredOrder()
{
    // Stored order, not key order.
    m_logbook->addRoute(QStringLiteral("SSBI002001"), QStringLiteral("Südwand"), QStringLiteral("SSBI002"));
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));

    // A TableObject reads all rows and columns of the named table.
    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    QVERIFY(wege.Active());
    // Open puts the table in Browse state on its first row.
    QCOMPARE(wege.state(), TableObject::State::Browse);
    QVERIFY(!wege.Eof());
    QCOMPARE(wege.FieldAsText(QStringLiteral("REG")), QStringLiteral("SSBI002001"));
    // The field name is matched without regard to case: "weg" reads the Weg column.
    QCOMPARE(wege.FieldAsText(QStringLiteral("weg")), QStringLiteral("Südwand"));
    QCOMPARE(wege.RecordCount(), 2);

    // A row written by someone else is counted at once.
    m_logbook->addRoute(QStringLiteral("SSBI001002"), QStringLiteral("Nordweg"), QStringLiteral("SSBI001"));
    // The count is not kept from Open.
    QCOMPARE(wege.RecordCount(), 3);
}

void TestDataSet::tableMovesThroughRows()
{
    m_logbook->addRoute(QStringLiteral("SSBI001003"), QStringLiteral("C"), QStringLiteral("SSBI001"));
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("A"), QStringLiteral("SSBI001"));
    m_logbook->addRoute(QStringLiteral("SSBI001002"), QStringLiteral("B"), QStringLiteral("SSBI001"));

    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    QStringList walked;
    for (wege.First(); !wege.Eof(); wege.Next())
        walked.append(wege.FieldAsText(QStringLiteral("Weg")));
    // Rows come in the order they were added, C, A, B, not in key order.
    QCOMPARE(walked, (QStringList{"C", "A", "B"}));
    // Next at the last row stays there.
    QCOMPARE(wege.FieldAsText(QStringLiteral("Weg")), QStringLiteral("B"));

    wege.First();
    QCOMPARE(wege.FieldAsText(QStringLiteral("Weg")), QStringLiteral("C"));
    // As with a query, Last sets end of data and keeps the last row readable.
    wege.Last();
    QVERIFY(wege.Eof());
    QCOMPARE(wege.FieldAsText(QStringLiteral("Weg")), QStringLiteral("B"));
}

void TestDataSet::emptyTable()
{
    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    // An empty table is at end of data as soon as it opens.
    QVERIFY(wege.Eof());
    QCOMPARE(wege.RecordCount(), 0);
    // A known field with no current row reads as empty text and raises nothing.
    QCOMPARE(wege.FieldAsText(QStringLiteral("Tipp")), QString());
    // Moving through an empty table raises nothing.
    wege.Next();
    wege.Last();
    QVERIFY(wege.Eof());
    QVERIFY(!wege.Locate(QStringLiteral("REG"), QStringLiteral("SSBI001001"), Qt::CaseSensitive));
    // Edit needs a current row. When refused, the state stays Browse.
    QVERIFY(!engineErrorOf([&] { wege.Edit(); }).isEmpty());
    QCOMPARE(wege.state(), TableObject::State::Browse);
}

void TestDataSet::tableLocate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<Qt::CaseSensitivity>("cs");
    QTest::addColumn<QString>("expectedKey"); // empty: not found, the current row stays

    QTest::newRow("key, exact") << "REG" << "SSBI001002" << Qt::CaseSensitive << "SSBI001002";
    QTest::newRow("key, other case") << "REG" << "ssbi001002" << Qt::CaseSensitive << "";
    QTest::newRow("key, unknown") << "REG" << "SSBI009009" << Qt::CaseSensitive << "";
    // Every stored key is set, so an empty value finds no key.
    QTest::newRow("key, empty") << "REG" << "" << Qt::CaseSensitive << "";
    // _ is compared literally, not as a one-character wildcard.
    QTest::newRow("key, wildcard") << "REG" << "SSBI00100_" << Qt::CaseSensitive << "";
    QTest::newRow("field name in other case") << "reg_rggnr" << "SSBI002" << Qt::CaseSensitive << "SSBI002001";
    // Two rows have region SSBI001. SSBI001009 was added first, so stored order wins over the
    // smaller key SSBI001001.
    QTest::newRow("first in stored order") << "REG_RGGNr" << "SSBI001" << Qt::CaseSensitive << "SSBI001009";
    QTest::newRow("name without case") << "Weg" << "südWAND" << Qt::CaseInsensitive << "SSBI001002";
    QTest::newRow("umlaut case pair") << "Weg" << "ÜBERHANG" << Qt::CaseInsensitive << "SSBI002001";
    QTest::newRow("umlaut with case") << "Weg" << "ÜBERHANG" << Qt::CaseSensitive << "";
    // Only SSBI001009 was added without a Tipp, so its null is what an empty value finds.
    QTest::newRow("empty finds null") << "Tipp" << "" << Qt::CaseSensitive << "SSBI001009";
    // The empty GRD is set on SSBI001002 alone. All other rows have "V".
    QTest::newRow("empty finds empty") << "GRD" << "" << Qt::CaseSensitive << "SSBI001002";
}

void TestDataSet::tableLocate()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(Qt::CaseSensitivity, cs);
    QFETCH(QString, expectedKey);

    m_logbook->addRoute(QStringLiteral("SSBI001009"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    m_logbook->addRoute(QStringLiteral("SSBI001002"), QStringLiteral("Südwand"), QStringLiteral("SSBI001"), QStringLiteral("t"));
    m_logbook->addRoute(QStringLiteral("SSBI002001"), QStringLiteral("Überhang"), QStringLiteral("SSBI002"), QStringLiteral("t"));
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Nordweg"), QStringLiteral("SSBI001"), QStringLiteral("t"));
    // Every row gets grade V first, then one row gets the empty text, so null and empty can be
    // told apart.
    m_logbook->exec(QStringLiteral("UPDATE wege SET GRD = 'V'"));
    m_logbook->exec(QStringLiteral("UPDATE wege SET GRD = '' WHERE REG = 'SSBI001002'"));

    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    wege.Last(); // a current row that is not the first
    QCOMPARE(wege.Locate(field, value, cs), !expectedKey.isEmpty());
    // The last row in stored order is SSBI001001, and it stays current when nothing is found.
    QCOMPARE(wege.FieldAsText(QStringLiteral("REG")), expectedKey.isEmpty() ? QStringLiteral("SSBI001001") : expectedKey);
    if (!expectedKey.isEmpty())
        QVERIFY(!wege.Eof());
}

void TestDataSet::tableLocateFailsOnUnknownField()
{
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    const QString message = engineErrorOf([&] { wege.Locate(QStringLiteral("Routenname"), QStringLiteral("x"), Qt::CaseSensitive); });
    QVERIFY2(message.contains(QStringLiteral("Routenname")), qPrintable(message));
    // A name from outside never reaches the statement text.
    const QString injected = engineErrorOf(
        [&] { wege.Locate(QStringLiteral("REG\" = REG OR \"REG"), QStringLiteral("x"), Qt::CaseSensitive); });
    QVERIFY2(!injected.isEmpty(), "an unchecked field name reached the statement");
}

void TestDataSet::editPostWritesOnlyThatRow()
{
    // The Tipp text uses CRLF line ends, which must survive the round trip unchanged.
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"),
                        QStringLiteral("01.01.2001 10:00 A\r\nalt\r\n"));
    m_logbook->addRoute(QStringLiteral("SSBI001002"), QStringLiteral("Südwand"), QStringLiteral("SSBI001"),
                        QStringLiteral("unberührt\r\n"));
    m_logbook->exec(QStringLiteral("UPDATE wege SET GRD = 'V' WHERE REG = 'SSBI001001'"));

    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    QVERIFY(wege.Locate(QStringLiteral("REG"), QStringLiteral("SSBI001001"), Qt::CaseSensitive));
    wege.Edit();
    QCOMPARE(wege.state(), TableObject::State::Edit);
    // The new entry is appended to the current text, as a logbook comment is added.
    const QString appended = wege.FieldAsText(QStringLiteral("Tipp")) + QStringLiteral("02.02.2002 11:00 B\r\nneu\r\n");
    // The name in upper case still finds the Tipp column.
    wege.SetFieldText(QStringLiteral("TIPP"), appended);
    // The pending value reads back before Post; nothing is stored yet.
    QCOMPARE(wege.FieldAsText(QStringLiteral("Tipp")), appended);
    // Until Post runs, the file holds the old text.
    QCOMPARE(m_logbook->tipp(QStringLiteral("SSBI001001")), QStringLiteral("01.01.2001 10:00 A\r\nalt\r\n"));
    wege.Post();

    QCOMPARE(wege.state(), TableObject::State::Browse);
    QCOMPARE(wege.FieldAsText(QStringLiteral("REG")), QStringLiteral("SSBI001001"));
    QCOMPARE(wege.FieldAsText(QStringLiteral("Tipp")), appended);
    const QVariantMap row = m_logbook->route(QStringLiteral("SSBI001001"));
    QCOMPARE(row.value(QStringLiteral("Tipp")).toString(), appended);
    // Columns not set during Edit keep their stored values.
    QCOMPARE(row.value(QStringLiteral("GRD")).toString(), QStringLiteral("V"));
    QCOMPARE(row.value(QStringLiteral("Weg")).toString(), QStringLiteral("Alter Weg"));
    // Post writes only the edited row. The other row's Tipp is unchanged.
    QCOMPARE(m_logbook->tipp(QStringLiteral("SSBI001002")), QStringLiteral("unberührt\r\n"));
}

void TestDataSet::insertPostStoresNewRowAndMakesItCurrent()
{
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));

    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    // Insert starts a blank row, so REG reads empty until it is set.
    wege.Insert();
    QCOMPARE(wege.state(), TableObject::State::Insert);
    QCOMPARE(wege.FieldAsText(QStringLiteral("REG")), QString());
    wege.SetFieldText(QStringLiteral("Weg"), QStringLiteral("Großer Riß"));
    wege.SetFieldText(QStringLiteral("REG"), QStringLiteral("SSBI001002"));
    wege.SetFieldText(QStringLiteral("REG_RGGNr"), QStringLiteral("SSBI001"));
    wege.SetFieldText(QStringLiteral("GRD"), QStringLiteral("VIIb"));
    wege.SetFieldText(QStringLiteral("GRDSprung"), QString());
    wege.SetFieldText(QStringLiteral("Tipp"), QString() + QStringLiteral("05.01.2006 10:00 C\r\n"));
    wege.Post();

    QCOMPARE(wege.state(), TableObject::State::Browse);
    QCOMPARE(wege.FieldAsText(QStringLiteral("REG")), QStringLiteral("SSBI001002"));
    // The posted row is counted right away.
    QCOMPARE(wege.RecordCount(), 2);
    const QVariantMap row = m_logbook->route(QStringLiteral("SSBI001002"));
    QCOMPARE(row.value(QStringLiteral("Weg")).toString(), QStringLiteral("Großer Riß"));
    QCOMPARE(row.value(QStringLiteral("GRD")).toString(), QStringLiteral("VIIb"));
    QCOMPARE(row.value(QStringLiteral("Tipp")).toString(), QStringLiteral("05.01.2006 10:00 C\r\n"));
    // Set to the empty text: stored empty. Never set: left null.
    QVERIFY(!row.value(QStringLiteral("GRDSprung")).isNull());
    QCOMPARE(row.value(QStringLiteral("GRDSprung")).toString(), QString());
    // GRDoU and GRDRP were never set and stay null.
    QVERIFY(row.value(QStringLiteral("GRDoU")).isNull());
    QVERIFY(row.value(QStringLiteral("GRDRP")).isNull());

    // The new row is last in stored order.
    wege.First();
    wege.Next();
    QCOMPARE(wege.FieldAsText(QStringLiteral("REG")), QStringLiteral("SSBI001002"));
}

void TestDataSet::longTextStaysWhole()
{
    QString longText;
    // 20000 entries of 39 characters each make 780,000 UTF-16 units. i % 28 + 1 keeps the day
    // between 01 and 28, so i = 29 gives "02".
    for (int i = 0; i < 20000; ++i)
        longText += QStringLiteral("%1.01.2005 10:00 Ä\r\nZeile mit ß und ü\r\n").arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"), longText);

    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    QCOMPARE(wege.FieldAsText(QStringLiteral("Tipp")), longText);
    wege.Edit();
    // The doubled text, about 1.56 million units, must go through Post and come back whole through
    // both the fixture and a query.
    wege.SetFieldText(QStringLiteral("Tipp"), longText + longText);
    wege.Post();
    QCOMPARE(m_logbook->tipp(QStringLiteral("SSBI001001")), longText + longText);

    QueryObject q1(Heftbasis);
    q1.SetStatement(QStringLiteral("SELECT Tipp FROM wege"));
    q1.Open();
    QCOMPARE(q1.FieldAsText(QStringLiteral("Tipp")), longText + longText);
}

void TestDataSet::pendingChangeRules_data()
{
    QTest::addColumn<DataSetOperation>("begin");
    QTest::addColumn<DataSetOperation>("leave");
    QTest::addColumn<QStringList>("expectedKeys");
    QTest::addColumn<QString>("expectedTipp"); // of SSBI001001 afterwards

    const DataSetOperation editModified = [](DataSet &set) {
        // The cast holds because pendingChangeRules always passes a TableObject.
        auto &table = static_cast<TableObject &>(set);
        table.Edit();
        table.SetFieldText(QStringLiteral("Tipp"), QStringLiteral("geändert"));
    };
    const DataSetOperation editUnmodified = [](DataSet &set) { static_cast<TableObject &>(set).Edit(); };
    const DataSetOperation insertModified = [](DataSet &set) {
        auto &table = static_cast<TableObject &>(set);
        table.Insert();
        // Setting a field makes the insert modified, which decides whether leaving the row stores
        // it.
        table.SetFieldText(QStringLiteral("REG"), QStringLiteral("SSBI001005"));
        table.SetFieldText(QStringLiteral("REG_RGGNr"), QStringLiteral("SSBI001"));
    };
    const DataSetOperation insertUnmodified = [](DataSet &set) { static_cast<TableObject &>(set).Insert(); };
    const DataSetOperation locate = [](DataSet &set) {
        set.Locate(QStringLiteral("REG"), QStringLiteral("SSBI001002"), Qt::CaseSensitive);
    };
    // Close drops whatever is pending, even a modified row.
    const DataSetOperation close = [](DataSet &set) { set.Close(); };
    const DataSetOperation next = [](DataSet &set) { set.Next(); };

    const QStringList stored = {"SSBI001001", "SSBI001002"};
    const QStringList withNew = {"SSBI001001", "SSBI001002", "SSBI001005"};
    // Locate stores a modified pending row, whether edited or inserted, before it searches, and it
    // drops an unmodified one.
    QTest::newRow("locate posts modified edit") << editModified << locate << stored << "geändert";
    QTest::newRow("locate drops unmodified edit") << editUnmodified << locate << stored << "alt";
    QTest::newRow("locate posts modified insert") << insertModified << locate << withNew << "alt";
    QTest::newRow("locate drops unmodified insert") << insertUnmodified << locate << stored << "alt";
    // Close drops even modified rows, so neither "geändert" nor SSBI001005 reaches the file.
    QTest::newRow("close drops modified edit") << editModified << close << stored << "alt";
    QTest::newRow("close drops modified insert") << insertModified << close << stored << "alt";
    // Moving on with Next stores a modified edit the way Locate does.
    QTest::newRow("moving on posts modified edit") << editModified << next << stored << "geändert";
}

void TestDataSet::pendingChangeRules()
{
    QFETCH(DataSetOperation, begin);
    QFETCH(DataSetOperation, leave);
    QFETCH(QStringList, expectedKeys);
    QFETCH(QString, expectedTipp);

    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"), QStringLiteral("alt"));
    m_logbook->addRoute(QStringLiteral("SSBI001002"), QStringLiteral("Südwand"), QStringLiteral("SSBI001"));

    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    begin(wege);
    leave(wege);
    // Whatever the rule stored or dropped, the table ends up back in Browse.
    QCOMPARE(wege.state(), TableObject::State::Browse);
    QCOMPARE(m_logbook->routeKeys(), expectedKeys);
    QCOMPARE(m_logbook->tipp(QStringLiteral("SSBI001001")), expectedTipp);
}

void TestDataSet::duplicateKeyIsRefusedAndRowStaysPending()
{
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"), QStringLiteral("alt"));
    m_logbook->addRoute(QStringLiteral("SSBI001002"), QStringLiteral("Südwand"), QStringLiteral("SSBI001"));

    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    // SSBI001002 is current before Insert, and Cancel later returns to that row.
    QVERIFY(wege.Locate(QStringLiteral("REG"), QStringLiteral("SSBI001002"), Qt::CaseSensitive));
    wege.Insert();
    wege.SetFieldText(QStringLiteral("Weg"), QStringLiteral("Doppelt"));
    wege.SetFieldText(QStringLiteral("REG"), QStringLiteral("SSBI001001"));
    wege.SetFieldText(QStringLiteral("REG_RGGNr"), QStringLiteral("SSBI001"));
    // The duplicate key SSBI001001 makes the engine refuse the row. Its UNIQUE message names the
    // wege table.
    const QString message = engineErrorOf([&] { wege.Post(); });
    QVERIFY2(message.contains(QStringLiteral("UNIQUE")) && message.contains(QStringLiteral("wege")), qPrintable(message));

    // A refused Post keeps the Insert state and the values that were set, so the row can be
    // mended.
    QCOMPARE(wege.state(), TableObject::State::Insert);
    QCOMPARE(wege.FieldAsText(QStringLiteral("Weg")), QStringLiteral("Doppelt"));
    QCOMPARE(m_logbook->routeKeys(), (QStringList{"SSBI001001", "SSBI001002"}));
    // The stored row with that key is untouched.
    QCOMPARE(m_logbook->route(QStringLiteral("SSBI001001")).value(QStringLiteral("Weg")).toString(), QStringLiteral("Alter Weg"));

    // No transaction is left open: another writer gets through at once, and so does a mended row.
    m_logbook->addRoute(QStringLiteral("SSBI001003"), QStringLiteral("Nordweg"), QStringLiteral("SSBI001"));
    // With a free key, the same pending row is stored.
    wege.SetFieldText(QStringLiteral("REG"), QStringLiteral("SSBI001004"));
    wege.Post();
    QCOMPARE(m_logbook->routeKeys(), (QStringList{"SSBI001001", "SSBI001002", "SSBI001003", "SSBI001004"}));

    // Cancel after a refused Post goes back to the row that was current before Insert.
    wege.Locate(QStringLiteral("REG"), QStringLiteral("SSBI001002"), Qt::CaseSensitive);
    wege.Insert();
    wege.SetFieldText(QStringLiteral("REG"), QStringLiteral("SSBI001001"));
    QVERIFY(!engineErrorOf([&] { wege.Post(); }).isEmpty());
    // Cancel after a refused Post drops the pending row.
    wege.Cancel();
    QCOMPARE(wege.state(), TableObject::State::Browse);
    QCOMPARE(wege.FieldAsText(QStringLiteral("REG")), QStringLiteral("SSBI001002"));
    // The refused row was never stored, so four keys remain.
    QCOMPARE(m_logbook->routeKeys().size(), 4);
}

void TestDataSet::refusedPostInLocateKeepsRowPending()
{
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    wege.Insert();
    wege.SetFieldText(QStringLiteral("REG"), QStringLiteral("SSBI001001"));
    // Locate first tries to store the modified insert. That Post fails on the duplicate key, and
    // the error comes out of Locate.
    const QString message = engineErrorOf([&] { wege.Locate(QStringLiteral("REG"), QStringLiteral("SSBI001001"), Qt::CaseSensitive); });
    QVERIFY2(message.contains(QStringLiteral("UNIQUE")), qPrintable(message));
    QCOMPARE(wege.state(), TableObject::State::Insert);
    // Neither a new row nor a second SSBI001001 was stored.
    QCOMPARE(m_logbook->routeKeys(), QStringList{"SSBI001001"});
}

void TestDataSet::lockedLogbookFailsClearlyAndLeavesNoTransaction()
{
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"), QStringLiteral("alt"));
    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    wege.Edit();
    wege.SetFieldText(QStringLiteral("Tipp"), QStringLiteral("neu"));
    {
        // WriteLock holds the write lock only inside this block.
        WriteLock otherProgram(m_logbook->path());
        const QString message = engineErrorOf([&] { wege.Post(); });
        // The engine's "locked" text comes through, and the Edit state is kept.
        QVERIFY2(message.contains(QStringLiteral("locked")), qPrintable(message));
        QCOMPARE(wege.state(), TableObject::State::Edit);
    }
    // Once the lock is released, the same pending change can be posted. A failed attempt must not
    // leave a transaction that blocks it.
    wege.Post();
    QCOMPARE(m_logbook->tipp(QStringLiteral("SSBI001001")), QStringLiteral("neu"));
}

void TestDataSet::setFieldNeedsEditOrInsert()
{
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    // In Browse state, SetFieldText raises instead of changing the row.
    QVERIFY(!engineErrorOf([&] { wege.SetFieldText(QStringLiteral("Weg"), QStringLiteral("x")); }).isEmpty());
    // Post and Cancel without a pending change do nothing.
    wege.Post();
    wege.Cancel();
    QCOMPARE(m_logbook->route(QStringLiteral("SSBI001001")).value(QStringLiteral("Weg")).toString(), QStringLiteral("Alter Weg"));

    // A separate query still reads the row as stored, so nothing was left pending in the file.
    QueryObject q1(Heftbasis);
    q1.SetStatement(QStringLiteral("SELECT REG FROM wege"));
    q1.Open();
    QCOMPARE(q1.FieldAsText(QStringLiteral("REG")), QStringLiteral("SSBI001001"));
}

void TestDataSet::unknownFieldIsNamed()
{
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    TableObject wege(Heftbasis, QStringLiteral("wege"));
    wege.Open();
    wege.Edit();
    wege.SetFieldText(QStringLiteral("Tipp"), QStringLiteral("neu"));
    // The same unknown name goes through all four field accessors while an edit is pending.
    for (const auto &call : std::initializer_list<std::function<void()>>{
             [&] { wege.FieldAsText(QStringLiteral("Kommentar")); },
             [&] { wege.ColumnValue(QStringLiteral("Kommentar")); },
             [&] { wege.SetFieldText(QStringLiteral("Kommentar"), QStringLiteral("x")); },
             [&] { wege.FieldValues(QStringLiteral("Kommentar")); },
         }) {
        const QString message = engineErrorOf(call);
        // Each message names both the field and the table.
        QVERIFY2(message.contains(QStringLiteral("Kommentar")) && message.contains(QStringLiteral("wege")), qPrintable(message));
    }
    // What was set before stays pending.
    QCOMPARE(wege.state(), TableObject::State::Edit);
    QCOMPARE(wege.FieldAsText(QStringLiteral("Tipp")), QStringLiteral("neu"));
}

void TestDataSet::fieldValuesFeedTheGradeList()
{
    // The grade table is read as a TableObject like any other.
    TableObject grades(Heftbasis, QStringLiteral("grade"));
    grades.Open();
    // FieldValues gives the column's values over all rows, compared in order with
    // LogbookSchema::saxonGrades().
    QCOMPARE(grades.FieldValues(QStringLiteral("grd")), LogbookSchema::saxonGrades());
    // The table opens on its first row, which holds "I".
    QCOMPARE(grades.FieldAsText(QStringLiteral("GRD")), QStringLiteral("I"));
}

// ---------------------------------------------------------------------------------------------
// Every kind of data set

void TestDataSet::closedDataSetRefuses_data()
{
    QTest::addColumn<bool>("table");
    QTest::addColumn<DataSetOperation>("operation");

    // These operations exist on every DataSet, so each is tried on a query and on a table.
    const QList<std::pair<const char *, DataSetOperation>> operations = {
        {"Locate", [](DataSet &set) { set.Locate(QStringLiteral("REG"), QStringLiteral("x"), Qt::CaseSensitive); }},
        {"FieldAsText", [](DataSet &set) { set.FieldAsText(QStringLiteral("REG")); }},
        {"ColumnValue", [](DataSet &set) { set.ColumnValue(QStringLiteral("REG")); }},
        {"RecordCount", [](DataSet &set) { set.RecordCount(); }},
        {"First", [](DataSet &set) { set.First(); }},
        {"Next", [](DataSet &set) { set.Next(); }},
        {"Last", [](DataSet &set) { set.Last(); }},
        {"Eof", [](DataSet &set) { set.Eof(); }},
    };
    for (const auto &[name, operation] : operations) {
        // Every operation gets a "query" row and a "table" row, and the bool decides which kind
        // closedDataSetRefuses builds.
        QTest::addRow("query %s", name) << false << operation;
        QTest::addRow("table %s", name) << true << operation;
    }
    // Edit, Insert, SetFieldText, Post and FieldValues exist only on tables, and the cast holds
    // because these rows set table to true.
    QTest::newRow("table Edit") << true << DataSetOperation([](DataSet &set) { static_cast<TableObject &>(set).Edit(); });
    QTest::newRow("table Insert") << true << DataSetOperation([](DataSet &set) { static_cast<TableObject &>(set).Insert(); });
    QTest::newRow("table SetFieldText") << true << DataSetOperation([](DataSet &set) {
        static_cast<TableObject &>(set).SetFieldText(QStringLiteral("REG"), QStringLiteral("x"));
    });
    QTest::newRow("table Post") << true << DataSetOperation([](DataSet &set) { static_cast<TableObject &>(set).Post(); });
    QTest::newRow("table FieldValues") << true << DataSetOperation([](DataSet &set) {
        static_cast<TableObject &>(set).FieldValues(QStringLiteral("REG"));
    });
}

void TestDataSet::closedDataSetRefuses()
{
    QFETCH(bool, table);
    QFETCH(DataSetOperation, operation);

    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    // Held through the base class, so each operation runs through DataSet as it would in code that
    // takes any data set.
    std::unique_ptr<DataSet> set;
    if (table) {
        set = std::make_unique<TableObject>(Heftbasis, QStringLiteral("wege"));
    } else {
        auto query = std::make_unique<QueryObject>(Heftbasis);
        query->SetStatement(QStringLiteral("SELECT REG FROM wege"));
        set = std::move(query);
    }
    // Never opened, and opened then closed.
    QVERIFY(!engineErrorOf([&] { operation(*set); }).isEmpty());
    set->Open();
    set->Close();
    const QString message = engineErrorOf([&] { operation(*set); });
    // After Close, the error says "nicht geöffnet".
    QVERIFY2(message.contains(QStringLiteral("nicht geöffnet")), qPrintable(message));
    // A refused operation writes nothing.
    QCOMPARE(m_logbook->routeKeys(), QStringList{"SSBI001001"});
}

void TestDataSet::closeTwiceAndReopen()
{
    m_logbook->addRoute(QStringLiteral("SSBI001001"), QStringLiteral("Alter Weg"), QStringLiteral("SSBI001"));
    TableObject wege(Heftbasis, QStringLiteral("wege"));
    // Close on a data set that was never opened does nothing and raises nothing.
    wege.Close();
    wege.Open();
    wege.Open(); // opening an open data set changes nothing
    wege.Close();
    // A second Close is harmless as well.
    wege.Close();
    QVERIFY(!wege.Active());
    wege.Open();
    // Reopening starts again on the first row, in Browse state.
    QCOMPARE(wege.FieldAsText(QStringLiteral("REG")), QStringLiteral("SSBI001001"));
    QCOMPARE(wege.state(), TableObject::State::Browse);
}

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because
// TestDataSet, with Q_OBJECT, is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
