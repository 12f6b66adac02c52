// Debian's pxlib as a second opinion: it reads every table this program writes with the rows
// our reader sees. pxlib opens only the .DB files: its memo-file reader crashes on any .MB.
#include "ParadoxFixture.h"

#include "paradox/CodePage.h"
#include "paradox/ParadoxLogbook.h"
#include "paradox/ParadoxTable.h"

#include <QTemporaryDir>
#include <QtTest>

#include <limits>

extern "C" {
#include <paradox.h>
}

namespace {

// One row as text, field by field, for the fields both readers decode the same way.
using Row = QStringList;

// Reads every record of one .DB file through pxlib and turns each value into text by the field
// letters from our own header, in the form rowsByOurReader gives. An empty list means pxlib could
// not open the file.
QList<Row> rowsByPxlib(const QString &dbPath, const QList<ParadoxField> &fields)
{
    QList<Row> rows;
    pxdoc_t *doc = PX_new();
    if (!doc || PX_open_file(doc, QFile::encodeName(dbPath).constData()) < 0)
        return rows;
    // A record pxlib cannot hand over ends the loop, so the row counts then differ and the
    // comparison fails.
    const int records = PX_get_num_records(doc);
    for (int r = 0; r < records; ++r) {
        pxval_t **values = PX_retrieve_record(doc, r);
        if (!values)
            break;
        Row row;
        // The fields come from our header, and pxlib's values are taken by position in that order.
        for (int f = 0; f < fields.size(); ++f) {
            const pxval_t *value = values[f];
            const char letter = fields[f].letter;
            const bool longBlank = (letter == 'D' || letter == 'I' || letter == 'T') && value->value.lval == std::numeric_limits<qint32>::min();
            // Alpha text is compared as the hex of its raw bytes, so neither side's code-page
            // decoding is involved. Doubles are printed with 17 significant digits, so equal
            // values give equal text.
            if (value->isnull || longBlank) // pxlib gives blank D, I and T as the smallest long
                row.append(QStringLiteral("-"));
            else if (letter == 'A')
                row.append(QString::fromLatin1(QByteArray(value->value.str.val, value->value.str.len).toHex()));
            else if (letter == 'N' || letter == '$' || letter == '@')
                row.append(QString::number(value->value.dval, 'g', 17));
            else if (letter == 'S' || letter == 'I' || letter == '+' || letter == 'T' || letter == 'L' || letter == 'D')
                row.append(QString::number(value->value.lval));
            else
                row.append(QStringLiteral("?"));
            // pxlib hands over the text of alpha fields and of memos it read, and the caller frees it.
            const bool textOwned = value->type == pxfAlpha || value->type == pxfMemoBLOb || value->type == pxfFmtMemoBLOb
                || value->type == pxfBLOb || value->type == pxfOLE || value->type == pxfGraphic || value->type == pxfBytes;
            // Each string is freed before the value holding its pointer, and every value before
            // the array that holds them.
            if (textOwned && value->value.str.val)
                doc->free(doc, value->value.str.val);
            doc->free(doc, values[f]);
        }
        doc->free(doc, values);
        rows.append(row);
    }
    PX_close(doc);
    PX_delete(doc);
    return rows;
}

// `indexPath`: the primary index of a secondary index's X file (its Y file).
QList<Row> rowsByOurReader(const QString &dbPath, const QList<ParadoxField> &fields, qint64 dayOffset, const QString &indexPath)
{
    // With an index path the file is an X file, opened with its Y file as primary index; the third
    // argument stays empty.
    const ParadoxTable table = indexPath.isEmpty() ? ParadoxTable(dbPath) : ParadoxTable(dbPath, indexPath, QString());
    QList<Row> rows;
    for (const QByteArray &record : table.allRecords()) {
        Row row;
        for (int f = 0; f < fields.size(); ++f) {
            const QVariant value = table.value(record, f);
            // The letter picks the same text forms as rowsByPxlib. Alpha values are encoded back
            // into the table's code page so their bytes can match pxlib's raw bytes. Dates are
            // shifted by the offset found against pxlib, which is 0 on the first pass.
            const char letter = fields[f].letter;
            bool ok = false;
            if (value.isNull() && (letter == 'N' || letter == '$'))
                row.append(QStringLiteral("0")); // pxlib gives a blank number as 0
            else if (value.isNull() && letter != 'L')
                row.append(QStringLiteral("-"));
            else if (letter == 'A')
                row.append(QString::fromLatin1(CodePage::encode(table.header().codePage, value.toString(), &ok).toHex()));
            else if (letter == 'N' || letter == '$')
                row.append(QString::number(value.toDouble(), 'g', 17));
            else if (letter == '@') {
                const QDateTime stamp = value.toDateTime();
                // A timestamp becomes milliseconds: the day number, from the same base as D
                // fields, times 86400000, plus the milliseconds of the day. A time of 01:02:03
                // adds 3723000.
                const qint64 days = stamp.date().toJulianDay() - 1721425;
                row.append(QString::number(double(days * 86400000 + stamp.time().msecsSinceStartOfDay()), 'g', 17));
            } else if (letter == 'T')
                row.append(QString::number(value.toTime().msecsSinceStartOfDay()));
            else if (letter == 'D')
                row.append(QString::number(value.toDate().toJulianDay() - 1721425 + dayOffset));
            else if (letter == 'L')
                row.append(value.isNull() ? QStringLiteral("-") : QString::number(value.toBool() ? 1 : 0));
            else if (letter == 'S' || letter == 'I' || letter == '+')
                row.append(QString::number(value.toInt()));
            else
                row.append(QStringLiteral("?"));
        }
        rows.append(row);
    }
    return rows;
}

} // namespace

class TestParadoxPxlib : public QObject
{
    Q_OBJECT

private slots:
    // pxlib is started once before all tests and shut down after all of them.
    void initTestCase() { PX_boot(); }
    void cleanupTestCase() { PX_shutdown(); }

    // Each row writes the tables at one file-format level and block size, then changes them
    // through the logbook before pxlib reads them.
    void pxlibReadsOurTables_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("blockKilobytes");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("deletedSummits"); // every route of summits 3, 4, ... deleted, comments of the others put back
        QTest::newRow("level 4, 2 KB") << 4 << 2 << 0 << 0;
        QTest::newRow("level 5, 4 KB") << 5 << 4 << 0 << 0;
        QTest::newRow("level 7, 16 KB") << 7 << 16 << 0 << 0;
        // 1 KB blocks with 60 inserts fill blocks until they split.
        QTest::newRow("level 7, 1 KB, after inserts that split blocks") << 7 << 1 << 60 << 0;
        QTest::newRow("level 7, 2 KB, after deletes that empty a block") << 7 << 2 << 0 << 3;
        QTest::newRow("level 5, 4 KB, after deletes") << 5 << 4 << 0 << 2;
        // Makes 30 inserts after deleting four summits' routes, so that new rows can land in
        // blocks the deletes freed.
        QTest::newRow("level 7, 2 KB, inserts into blocks freed by deletes") << 7 << 2 << 30 << 4;
    }

    void pxlibReadsOurTables()
    {
        QFETCH(int, level);
        QFETCH(int, blockKilobytes);
        QFETCH(int, inserts);
        QFETCH(int, deletedSummits);
        QTemporaryDir dir;
        TableWriter::Options options;
        options.level = level;
        options.blockKilobytes = blockKilobytes;
        LogbookContents contents = ParadoxFixture::logbook(10, 8, QString(700, u'm'));
        // Gives the gipfel table extra numeric fields so that more field types pass through both
        // readers. I, +, L, T and @ are added only from level 5.
        contents.gipfel.fields += {{QStringLiteral("Höhe"), 'N', 0}, {QStringLiteral("Wege"), 'S', 0}, {QStringLiteral("Preis"), '$', 0}};
        if (level >= 5)
            contents.gipfel.fields += {{QStringLiteral("Nummer"), 'I', 0}, {QStringLiteral("Lfd"), '+', 0}, {QStringLiteral("Offen"), 'L', 0},
                                       {QStringLiteral("Uhrzeit"), 'T', 0}, {QStringLiteral("Geändert"), '@', 0}};
        for (int i = 0; i < contents.gipfel.rows.size(); ++i) {
            // Row 2's Höhe stays blank; the other rows get 1.5·i−3, so row 0 holds -3 and row 4
            // holds 3.
            contents.gipfel.rows[i] += {i == 2 ? QVariant() : QVariant(1.5 * i - 3), i, 12.25};
            // Nummer leaves the range of a short from row 1 on: row 3 holds -210000. Each row's
            // timestamp falls on day i+1 of February 2020 at 01:02:03 UTC.
            if (level >= 5)
                contents.gipfel.rows[i] += {-70000 * i, i + 1, i % 2 == 0, QTime(10, i), QDateTime(QDate(2020, 2, i + 1), QTime(1, 2, 3), Qt::UTC)};
        }
        ParadoxContents::write(dir.path(), contents, options);
        TableWriter::SecondaryOptions index;
        index.fields = QStringList{QStringLiteral("REG_RGGNr")};
        index.recordsPerBlock = 7; // several X blocks, which the inserts split
        const auto [x, y] = TableWriter::writeSecondaryIndex(dir.path(), QStringLiteral("wege"), index);
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(dir.path());
        // Every route of summits 3 to 2 + deletedSummits is deleted through the logbook, with a
        // decide that always agrees; each delete must report Done.
        for (int summit = 3; summit < 3 + deletedSummits; ++summit)
            for (const RouteRow &route : logbook->routesOfSummit(ParadoxFixture::summitKey(summit)))
                QCOMPARE(logbook->deleteRoute(route.reg, [](const NewRouteRecord &) { return true; }), ConditionalChange::Done);
        // After deletes, route 2 of summits 1, 8 and 10 gets new comments: 100 'z' for summit 1,
        // "zurück" for the others.
        for (const int summit : deletedSummits > 0 ? QList<int>{1, 8, 10} : QList<int>{})
            QCOMPARE(logbook->replaceComments(ParadoxFixture::routeKey(summit, 2), [summit](const QString &) {
                return summit == 1 ? QString(100, u'z') : QStringLiteral("zurück");
            }), ConditionalChange::Done);
        for (int i = 0; i < inserts; ++i) {
            // Insert i goes to summit 1 + i mod 10 with route number 1 + 2·(i/10): insert 13 is
            // route 3 of summit 4.
            NewRouteRecord route{ParadoxFixture::routeKey(1 + i % 10, 1 + 2 * (i / 10)), QStringLiteral("Neu %1").arg(i), QString(), QStringLiteral("V"),
                                 std::nullopt, std::nullopt, QString(), QString()};
            route.summitKey = route.reg.left(7);
            logbook->storeNewRoute(route);
        }

        // The X file of the secondary index is a keyed table of its own: pxlib reads it as one.
        for (const QString &name : {QStringLiteral("wege.DB"), QStringLiteral("gipfel.db"), QStringLiteral("grade.DB"), QStringLiteral("wege.X03")}) {
            const QString path = dir.filePath(name);
            // Only the file whose path equals the written X path is opened with its Y file.
            const QString indexPath = path == x ? y : QString();
            const QList<ParadoxField> fields = (indexPath.isEmpty() ? ParadoxTable(path) : ParadoxTable(path, indexPath, QString())).header().fields;
            QList<Row> theirs = rowsByPxlib(path, fields);
            QVERIFY2(!theirs.isEmpty(), qPrintable(name));
            // pxlib counts dates from another day; the offset must be the same on every row.
            qint64 dayOffset = 0;
            // A first pass without an offset, made only to learn the offset.
            const QList<Row> unshifted = rowsByOurReader(path, fields, 0, indexPath);
            for (int f = 0; f < fields.size(); ++f)
                for (const Row &row : theirs)
                    if (fields[f].letter == 'D' && row.first() == unshifted.first().first())
                        dayOffset = row[f].toLongLong() - unshifted.first()[f].toLongLong();
            QList<Row> ours = rowsByOurReader(path, fields, dayOffset, indexPath);
            // pxlib reads blocks in file order, ours in chain order: the same rows, maybe not in one order.
            std::sort(theirs.begin(), theirs.end());
            std::sort(ours.begin(), ours.end());
            // Compares the sizes first, then row by row, so a difference shows which row it is in.
            QCOMPARE(theirs.size(), ours.size());
            for (int r = 0; r < ours.size(); ++r)
                QCOMPARE(theirs[r], ours[r]);
        }
    }
};

QTEST_GUILESS_MAIN(TestParadoxPxlib)
#include "tst_paradox_pxlib.moc"
