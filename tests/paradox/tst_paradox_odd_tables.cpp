/*
 * Tests how the Paradox reader, writer, field codec and command-line tool handle tables that are
 * odd but readable. Most tests first build a table with the fixture or TableWriter, then damage it
 * on disk by truncating, patching or deleting a file. They then check that reads still give the
 * rows written earlier, or that the engine error names the file, row or field involved. Saves
 * through a Logbook are checked for leaving every file unchanged when they are refused or fail,
 * compared by fixture snapshots. Each test function runs against the same temporary directory,
 * which is emptied before each one.
 */
#include "EngineErrors.h"
#include "ParadoxChecks.h"
#include "ParadoxFixture.h"

#include "logbook/Failure.h"
#include "paradox/FieldCodec.h"
#include "paradox/ParadoxBytes.h"
#include "paradox/ParadoxLogbook.h"
#include "paradox/ParadoxTable.h"
#include "paradox/SaveJournal.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// Tables as the engine and other programs leave them, odd but readable: files that end inside
// their last block, a short primary index, graphic values behind their prefix, blank BCD values,
// days before the year 1, level-3 tables and their drivers, a missing memo file.
namespace {

const QString Wege = QStringLiteral("wege.DB");

// Failed checks here end only this helper, not the calling test, so callers see the outcome
// through later comparisons.
void resizeFile(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(size));
}

// Overwrites bytes at an absolute file offset without changing the file length; the tests use it
// to plant bad values in one field of one record.
void patchFile(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The offset just past the last record of the table's last block in the file.
qint64 endOfRecords(const QString &dbPath)
{
    const ParadoxTable table(dbPath);
    const TableHeader &header = table.header();
    const ParadoxTable::Block last = table.readBlock(header.fileBlocks);
    return header.blockOffset(header.fileBlocks) + 6 + qint64(last.count) * header.recordSize;
}

// The first column is a short counter 'S' numbered from 1, so the probe field is always field 1
// and row i reads as {i + 1, values[i]}.
LogbookTable oneFieldTable(const LogbookField &field, const QVariantList &values)
{
    LogbookTable table;
    table.name = QStringLiteral("probe");
    table.fields = {{QStringLiteral("Nr"), 'S', 0}, field};
    for (int i = 0; i < values.size(); ++i)
        table.rows.append({i + 1, values[i]});
    return table;
}

// The summit key is the first 7 characters of the route key, so the new route joins the summit
// that its key names.
NewRouteRecord newRoute(const QString &reg, const QString &comments)
{
    NewRouteRecord route;
    route.reg = reg;
    route.name = QStringLiteral("Neuer Weg");
    route.summitKey = reg.left(7);
    route.grade = QStringLiteral("VIIa");
    route.comments = comments;
    return route;
}

// Waits at most 120000 ms, two minutes; a crash or timeout gives exit code -1. Only standard error
// is returned, because the tests look for the tool's messages there.
QString runTool(const QStringList &arguments, int *exitCode)
{
    QProcess tool;
    tool.start(QStringLiteral(ZW_LOGBOOK_TOOL), arguments);
    tool.waitForFinished(120000);
    *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return QString::fromUtf8(tool.readAllStandardError());
}

} // namespace

class TestParadoxOddTables : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function; m_dir lives as long as the test object, so
    // files left by one test would otherwise be picked up by the next.
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
            QVERIFY(QFile::remove(m_dir.filePath(name)));
    }

    void tableEndingInsideItsLastBlock_data()
    {
        // Positive values keep that many bytes past the last record, and negative ones cut into
        // it; -3 leaves the final record 3 bytes short.
        QTest::addColumn<int>("cut"); // bytes from the end of the last record
        QTest::addColumn<bool>("readable");
        QTest::newRow("just after the last record") << 0 << true;
        QTest::newRow("a few bytes after the last record") << 7 << true;
        QTest::newRow("inside the last record") << -3 << false;
    }

    void tableEndingInsideItsLastBlock()
    {
        QFETCH(int, cut);
        QFETCH(bool, readable);
        // Ten summits with seven routes each give enough records to fill more than one block, all
        // with the comment "alt".
        ParadoxContents::write(m_dir.path(), ParadoxFixture::logbook(10, 7, QStringLiteral("alt")));
        const QString path = m_dir.filePath(Wege);
        // The rows are read before the file is cut, so the later reads are compared with what the
        // whole file held.
        const LogbookTable whole = ParadoxContents::readTable(path);
        resizeFile(path, endOfRecords(path) + cut);
        if (!readable) {
            const QString message = engineErrorOf([&] { ParadoxContents::readTable(path); });
            QVERIFY2(message.contains(Wege) && message.contains(QStringLiteral("abgeschnitten")), qPrintable(message));
            return;
        }
        QCOMPARE(ParadoxContents::readTable(path).rows, whole.rows);

        // A save completes the last block within its change, then writes as usual; a save that
        // fails after changing the table leaves the file as short as it was.
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(m_dir.path());
        const QString last = whole.rows.last().first().toString();
        const auto before = ParadoxFixture::snapshot(m_dir.path());
        // Throwing at the "file-changed" step makes the save fail after the table has already been
        // touched, which tests the rollback rather than an early refusal.
        SaveJournal::setStepHook([](const char *step) {
            if (qstrcmp(step, "file-changed") == 0)
                throw EngineError(QStringLiteral("Schreibfehler"));
        });
        const QString failure = engineErrorOf([&] { logbook->appendComments(last, [](const QString &) { return QStringLiteral(" neu"); }); });
        // The hook is global, so it is cleared at once, before the retry, which must succeed.
        SaveJournal::setStepHook({});
        QVERIFY2(failure.startsWith(QStringLiteral("Schreibfehler")) && failure.contains(QStringLiteral("nichts gespeichert")),
                 qPrintable(failure));
        QCOMPARE(ParadoxFixture::snapshot(m_dir.path()), before);
        QVERIFY(logbook->appendComments(last, [](const QString &) { return QStringLiteral(" neu"); }));
        const ParadoxTable table(path);
        // After a save the file ends at the start of the block after the last one, so the short
        // last block has been written out to full length.
        QCOMPARE(QFileInfo(path).size(), table.header().blockOffset(table.header().fileBlocks + 1));
        QCOMPARE(logbook->storedComments(last), std::optional<QString>(QStringLiteral("alt neu")));
        // The table is cut again so that storing a new route also starts from a short last block,
        // and the key check afterwards covers the file as that save leaves it.
        resizeFile(path, endOfRecords(path) + cut);
        logbook->storeNewRoute(newRoute(ParadoxFixture::routeKey(10, 15), QStringLiteral("Zustieg links")));
        QCOMPARE(logbook->storedComments(ParadoxFixture::routeKey(10, 15)), std::optional<QString>(QStringLiteral("Zustieg links")));
        ParadoxChecks::verifyKeyedTable(path);
    }

    void primaryIndexShorterThanItsHeaderSays_data()
    {
        // 0x800 keeps only the header, as the row name says; -1 truncates to 3 bytes past the
        // start of the last index block.
        QTest::addColumn<int>("indexLength"); // -1: cut inside its last block's header
        QTest::newRow("header only") << 0x800;
        QTest::newRow("inside the last index block") << -1;
    }

    void primaryIndexShorterThanItsHeaderSays()
    {
        QFETCH(int, indexLength);
        TableWriter::Options options;
        // One-kilobyte data and index blocks make 480 records span many index blocks, which the
        // check at 162 requires.
        options.blockKilobytes = 1;
        options.indexBlockKilobytes = 1;
        ParadoxContents::write(m_dir.path(), ParadoxFixture::logbook(60, 8, QStringLiteral("alt")), options);
        const QString indexPath = m_dir.filePath(QStringLiteral("wege.PX"));
        const QString path = m_dir.filePath(Wege);
        const LogbookTable whole = ParadoxContents::readTable(path);
        {
            const ParadoxTable table(path);
            QVERIFY(table.indexHeader().fileBlocks > 1);
            resizeFile(indexPath, indexLength > 0 ? indexLength : table.indexHeader().blockOffset(table.indexHeader().fileBlocks) + 3);
        }
        // Must be set before the table is opened again, since the constructor is where the warning
        // is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("without its primary index.*wege\\.PX")));
        const ParadoxTable table(path);
        QVERIFY(table.indexProblem().contains(QStringLiteral("wege.PX")));
        // Without the index the data file alone still yields every row.
        QCOMPARE(ParadoxContents::readTable(path).rows, whole.rows);

        const auto before = ParadoxFixture::snapshot(m_dir.path());
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(m_dir.path());
        const QString reg = ParadoxFixture::routeKey(33, 6);
        // Lookups that only read still work without the index, giving all 8 routes of summit 33
        // and its greatest key.
        QCOMPARE(logbook->routesOfSummit(ParadoxFixture::summitKey(33)).size(), 8);
        QCOMPARE(logbook->greatestRouteKey(ParadoxFixture::summitKey(33)), std::optional<QString>(ParadoxFixture::routeKey(33, 16)));
        // Adding a record is refused because the short index cannot be kept up to date; the
        // message names wege.PX and says it is shorter, and the snapshot proves nothing was
        // written.
        const QString refusal = engineErrorOf([&] { logbook->storeNewRoute(newRoute(ParadoxFixture::routeKey(33, 17), QString())); });
        QVERIFY2(refusal.contains(QStringLiteral("wege.PX")) && refusal.contains(QStringLiteral("kürzer")), qPrintable(refusal));
        QCOMPARE(ParadoxFixture::snapshot(m_dir.path()), before);
        // Changing a field of an existing record is still allowed: "alt" plus "neu" gives
        // "altneu".
        QVERIFY(logbook->appendComments(reg, [](const QString &) { return QStringLiteral("neu"); }));
        QCOMPARE(logbook->storedComments(reg), std::optional<QString>(QStringLiteral("altneu")));
    }

    void graphicsAreReadAndWrittenWithoutTheirPrefix()
    {
        // 8 leading bytes plus 3000 filler bytes give 3008 bytes, too many for the 20-byte field,
        // so this value must go to the memo file, while the 6-byte one stays in the record.
        const QByteArray image = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(3000, '\x11');
        const QByteArray small = QByteArrayLiteral("GIF89a");
        TableWriter::write(m_dir.path(), QStringLiteral("probe"),
                           oneFieldTable({QStringLiteral("Bild"), 'G', 20}, {image, small, QVariant()}));
        const QString path = m_dir.filePath(QStringLiteral("probe.DB"));
        const LogbookTable read = ParadoxContents::readTable(path);
        QCOMPARE(read.rows.at(0).at(1), QVariant(image));
        QCOMPARE(read.rows.at(1).at(1), QVariant(small));
        QVERIFY(read.rows.at(2).at(1).isNull());

        // On disk each value has the engine's prefix, and the length in the record counts it.
        const ParadoxTable table(path);
        const QList<QByteArray> records = table.allRecords();
        const QByteArray field = table.rawField(records.at(1), 1);
        // The stored form is the 4 prefix bytes, a 4-byte little-endian length, then the data, 4 +
        // 4 + 6 = 14 bytes for the small value.
        const QByteArray stored = QByteArray::fromHex("01000001") + ParadoxBytes::le32(quint32(small.size())) + small;
        QCOMPARE(field.left(14), stored);
        QCOMPARE(ParadoxBytes::u32(field, 20 + 4), quint32(stored.size())); // the tail follows the 20-byte leader
        // The large value's stored form, with prefix and length, appears in probe.MB, checked here
        // through its first 20 data bytes.
        QVERIFY(ParadoxFixture::readAll(m_dir.filePath(QStringLiteral("probe.MB")))
                    .contains(QByteArray::fromHex("01000001") + ParadoxBytes::le32(quint32(image.size())) + image.left(20)));

        // A graphic without the prefix is not passed on as an image.
        patchFile(path, table.header().blockOffset(1) + 6 + table.header().recordSize + 2, QByteArrayLiteral("XX"));
        const QString message = engineErrorOf([&] { ParadoxContents::readTable(path); });
        QVERIFY2(message.contains(QStringLiteral("Vorspann")) && message.contains(QStringLiteral("Bild")), qPrintable(message));
    }

    void bcdValues_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariant>("value");
        // 14 zero bytes followed by 01 23 hold the digits 0123, which with 2 decimals read as
        // 1.23.
        const QByteArray digits = QByteArray(14, '\0') + QByteArray::fromHex("0123");
        // Blank is told apart by the 0x40 bit: 0x82 has the 0x80 sign bit and 2 decimals but not
        // 0x40, so it decodes to null like all zeros.
        QTest::newRow("all zero") << QByteArray(17, '\0') << QVariant();
        QTest::newRow("sign bit without the non-blank bit") << QByteArray::fromHex("82") + digits << QVariant();
        QTest::newRow("decimals only") << QByteArray::fromHex("02") + QByteArray(16, '\0') << QVariant();
        QTest::newRow("1.23") << QByteArray::fromHex("c2") + digits << QVariant(QStringLiteral("1.23"));
        // A negative value clears the 0x80 bit and complements every digit byte: 0x01 becomes 0xfe
        // and 0x23 becomes 0xdc, while 0xff stands for the zero digits.
        QTest::newRow("-1.23") << QByteArray::fromHex("42") + QByteArray(14, '\xff') + QByteArray::fromHex("fedc") << QVariant(QStringLiteral("-1.23"));
        // 0xc2 with zero digits is a real zero, kept with its two decimals, unlike the blank rows.
        QTest::newRow("0.00") << QByteArray::fromHex("c2") + QByteArray(16, '\0') << QVariant(QStringLiteral("0.00"));
    }

    void bcdValues()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariant, value);
        ParadoxField field;
        field.letter = '#';
        // The descriptor size of 2 is taken here as the number of decimals, matching the low bits
        // of the leading byte in the data rows.
        field.descriptorSize = 2;
        field.width = 17;
        QCOMPARE(FieldCodec::decode(field, bytes.constData(), 1252), value);
    }

    void daysBeforeTheYearOne_data()
    {
        QTest::addColumn<qint64>("dayCount");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("day 1, midnight") << qint64(1) << 0;
        QTest::newRow("day 0, noon") << qint64(0) << 43200000;
        QTest::newRow("day -1, one in the morning") << qint64(-1) << 3600000;
        QTest::newRow("day -1, just before midnight") << qint64(-1) << 86399999;
        QTest::newRow("a year before, midnight") << qint64(-365) << 0;
        // -1000000 days lies far before the year 1; the 1 ms checks that the time of day survives
        // at that size.
        QTest::newRow("far back") << qint64(-1000000) << 1;
    }

    void daysBeforeTheYearOne()
    {
        QFETCH(qint64, dayCount);
        QFETCH(int, milliseconds);
        ParadoxField date;
        date.letter = 'D';
        date.descriptorSize = date.width = 4;
        ParadoxField stamp;
        stamp.letter = '@';
        stamp.descriptorSize = stamp.width = 8;
        const QByteArray dateBytes = FieldCodec::encodeInteger(dayCount, 4);
        // The timestamp holds milliseconds as a double; day -1 at 3600000 ms gives -86400000 +
        // 3600000 = -82800000.
        const double stored = double(dayCount) * 86400000.0 + milliseconds;
        QByteArray stampBytes(8, '\0');
        {
            quint64 bits = 0;
            std::memcpy(&bits, &stored, sizeof bits);
            // The double's bits are written most significant byte first, as the stamp field
            // expects.
            for (int i = 0; i < 8; ++i)
                stampBytes[i] = char((bits >> (56 - 8 * i)) & 0xFF);
            // Negative values have every byte complemented, while non-negative ones only get the
            // top bit set, so the stored bytes sort in the same order as the values.
            if (stampBytes[0] & 0x80)
                for (char &byte : stampBytes)
                    byte = char(~byte);
            else
                stampBytes[0] = char(stampBytes[0] | 0x80);
        }
        const QDate day = FieldCodec::decode(date, dateBytes.constData(), 1252).toDate();
        const QDateTime moment = FieldCodec::decode(stamp, stampBytes.constData(), 1252).toDateTime();
        QVERIFY(day.isValid() && moment.isValid());
        // The date field and the timestamp must name the same day for each day count, including
        // negative ones.
        QCOMPARE(moment.date(), day);
        QCOMPARE(moment.time(), QTime::fromMSecsSinceStartOfDay(milliseconds));
        // Encoding back must give the same bytes, so dates before the year 1 round-trip in both
        // field types.
        QCOMPARE(FieldCodec::encode(date, day, 1252).toHex(), dateBytes.toHex());
        QCOMPARE(FieldCodec::encode(stamp, moment, 1252).toHex(), stampBytes.toHex());
    }

    void convertCarriesOrStopsOnDaysBeforeTheYearOne()
    {
        LogbookContents contents = ParadoxFixture::logbook(2, 2);
        // Row 1 is "Zeile 2" in the tool's message below, and column 8 is the field it names as
        // Begangen.
        contents.wege.rows[1][8] = QDate(-5, 3, 1);
        contents.gipfel.fields.append({QStringLiteral("Vermessen"), '@', 0});
        for (QVariantList &row : contents.gipfel.rows)
            row.append(QDateTime(QDate(1890, 6, 1), QTime(12, 0), Qt::UTC));
        // The gipfel table had 3 columns before, so index 3 is the appended Vermessen timestamp;
        // this puts a moment in the year -1 into the third summit row.
        contents.gipfel.rows[2][3] = QDateTime(QDate(-1, 12, 31), QTime(23, 0), Qt::UTC);
        const QString source = m_dir.filePath(QStringLiteral("quelle"));
        QVERIFY(QDir().mkpath(source));
        ParadoxContents::write(source, contents);
        const LogbookContents read = ParadoxContents::read(source);
        QCOMPARE(read.wege.rows, contents.wege.rows);
        QCOMPARE(read.gipfel.rows, contents.gipfel.rows);

        int exitCode = 0;
        // The trailing slash marks a directory target, so this conversion writes Paradox tables
        // again and must carry the early dates.
        const QString copy = m_dir.filePath(QStringLiteral("kopie")) + u'/';
        QString output = runTool({QStringLiteral("convert"), source, copy}, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(output));
        QCOMPARE(ParadoxContents::read(copy).wege.rows, contents.wege.rows);
        QCOMPARE(ParadoxContents::read(copy).gipfel.rows, contents.gipfel.rows);

        const QString file = m_dir.filePath(QStringLiteral("logbuch.sqlite"));
        // The same source converted into a .sqlite file must stop, exit non-zero, report the first
        // bad value by table, row and field, and leave no file behind.
        output = runTool({QStringLiteral("convert"), source, file}, &exitCode);
        QVERIFY(exitCode != 0);
        QVERIFY2(output.contains(QStringLiteral("Tabelle wege, Zeile 2, Feld Begangen")), qPrintable(output));
        QVERIFY(!QFileInfo::exists(file));
    }

    void convertStopsOnATimeBeyondAnyCalendar_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("stored");
        // Each row first writes a valid value of the field type, then plants the stored bytes over
        // the second record.
        QTest::newRow("timestamp of infinity") << "@" << QVariant(QDateTime(QDate(2020, 1, 1), QTime(1, 0), Qt::UTC))
                                                << QByteArray::fromHex("fff0000000000000");
        // 90000000 ms exceeds the 86400000 ms in a day.
        QTest::newRow("time of day beyond the day") << "T" << QVariant(QTime(1, 0)) << FieldCodec::encodeInteger(90000000, 4);
        QTest::newRow("time of day below zero") << "T" << QVariant(QTime(1, 0)) << FieldCodec::encodeInteger(-5, 4);
    }

    void convertStopsOnATimeBeyondAnyCalendar()
    {
        QFETCH(QString, type);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, stored);
        TableWriter::write(m_dir.path(), QStringLiteral("probe"), oneFieldTable({QStringLiteral("Zeitpunkt"), type.at(0).toLatin1(), 0}, {value, value}));
        const QString path = m_dir.filePath(QStringLiteral("probe.DB"));
        const ParadoxTable written(path);
        // Same offset as in the graphics test: field 1 of the second record, after the two-byte Nr
        // field.
        patchFile(path, written.header().blockOffset(1) + 6 + written.header().recordSize + 2, stored);
        const QString message = engineErrorOf([&] { ParadoxContents::readTable(path); });
        QVERIFY2(message.contains(QStringLiteral("probe.DB, Zeile 2, Feld Zeitpunkt")), qPrintable(message));
    }

    void levelThreeCodePageFromTheDriver_data()
    {
        QTest::addColumn<int>("sortCode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        // Row names give the expected code page; each text uses characters outside plain ASCII, so
        // a read only matches if the driver's code page was applied.
        QTest::newRow("ascii: 437") << 0x00 << QStringLiteral("Größe ½") << true;
        QTest::newRow("intl: 437") << 0xB7 << QStringLiteral("Hüttenweg ß") << true;
        QTest::newRow("Cyrillic driver: 866") << 0xC0 << QStringLiteral("Эльбрус Ёё") << true;
        QTest::newRow("a driver not known on level 3") << 0x62 << QStringLiteral("Weg") << false;
    }

    void levelThreeCodePageFromTheDriver()
    {
        QFETCH(int, sortCode);
        QFETCH(QString, text);
        QFETCH(bool, known);
        TableWriter::Options options;
        options.level = 3;
        options.sortCode = quint8(sortCode);
        TableWriter::write(m_dir.path(), QStringLiteral("probe"), oneFieldTable({QStringLiteral("Name"), 'A', 20}, {text}), options);
        const QString path = m_dir.filePath(QStringLiteral("probe.DB"));
        if (known) {
            const LogbookTable read = ParadoxContents::readTable(path);
            QCOMPARE(read.rows.at(0).at(1), QVariant(text));
            return;
        }
        const ParadoxTable table(path);
        // Field 0 is the numeric Nr column, which needs no code page, so the raw table still gives
        // 1 while reading text fails.
        QCOMPARE(table.value(table.allRecords().at(0), 0), QVariant(1)); // numbers still read
        const QString message = engineErrorOf([&] { ParadoxContents::readTable(path); });
        // The message must name the file and the sort code in hex, so the unknown driver can be
        // identified.
        QVERIFY2(message.contains(QStringLiteral("probe.DB")) && message.contains(QStringLiteral("0x62")), qPrintable(message));
    }

    void missingMemoFileIsNamed()
    {
        LogbookContents contents = ParadoxFixture::logbook(3, 3, QStringLiteral("kurz"));
        // 300 characters do not fit in the record's part of the memo field, so this row's comment
        // has to go to wege.MB; the other rows keep "kurz" in their records.
        contents.wege.rows[4][7] = QString(300, u'l');
        ParadoxContents::write(m_dir.path(), contents);
        QVERIFY(QFile::remove(m_dir.filePath(QStringLiteral("wege.MB"))));
        const QString message = engineErrorOf([&] { ParadoxContents::readTable(m_dir.filePath(Wege)); });
        QVERIFY2(message.contains(QStringLiteral("wege.MB")) && message.contains(QStringLiteral("fehlt")), qPrintable(message));
        // A missing memo file must be reported as missing, not as a damaged table.
        QVERIFY2(!message.contains(QStringLiteral("beschädigt")), qPrintable(message));

        // The logbook opens without the memo file; only values that live in it fail, naming
        // wege.MB.
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(m_dir.path());
        const QString inMemoFile = contents.wege.rows[4][0].toString();
        const QString inRecord = contents.wege.rows[0][0].toString();
        QCOMPARE(logbook->storedComments(inRecord), std::optional<QString>(QStringLiteral("kurz")));
        QVERIFY(engineErrorOf([&] { logbook->storedComments(inMemoFile); }).contains(QStringLiteral("wege.MB")));
    }

    // A memo field written while the table has no memo file: what fits in the record is written
    // there; anything that would need the memo file is refused, naming it.
    void memoWrittenWithoutMemoFile()
    {
        ParadoxContents::write(m_dir.path(), ParadoxFixture::logbook(3, 3, QStringLiteral("kurz")));
        QVERIFY(QFile::remove(m_dir.filePath(QStringLiteral("wege.MB"))));
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(m_dir.path());
        const QString reg = ParadoxFixture::routeKey(2, 4);
        // " und mehr" added to "kurz" still fits in the record, so no memo file is needed.
        QVERIFY(logbook->appendComments(reg, [](const QString &) { return QStringLiteral(" und mehr"); }));
        QCOMPARE(logbook->storedComments(reg), std::optional<QString>(QStringLiteral("kurz und mehr")));
        logbook->storeNewRoute(newRoute(ParadoxFixture::routeKey(2, 9), QStringLiteral("passt in den Satz")));
        QCOMPARE(logbook->storedComments(ParadoxFixture::routeKey(2, 9)), std::optional<QString>(QStringLiteral("passt in den Satz")));
        // An empty comment is stored as an empty string, not as a missing value.
        logbook->storeNewRoute(newRoute(ParadoxFixture::routeKey(2, 11), QString()));
        QCOMPARE(logbook->storedComments(ParadoxFixture::routeKey(2, 11)), std::optional<QString>(QString()));

        const auto before = ParadoxFixture::snapshot(m_dir.path());
        // Each of these two saves needs 100 characters, which is more than the record holds; both
        // must be refused naming wege.MB, and together they must leave every file unchanged.
        for (const auto &save : std::initializer_list<std::function<void()>>{
                 [&] { logbook->appendComments(reg, [](const QString &) { return QString(100, u'x'); }); },
                 [&] { logbook->storeNewRoute(newRoute(ParadoxFixture::routeKey(2, 13), QString(100, u'y'))); }}) {
            const QString message = engineErrorOf(save);
            QVERIFY2(message.contains(QStringLiteral("wege.MB")) && message.contains(QStringLiteral("fehlt")), qPrintable(message));
        }
        QCOMPARE(ParadoxFixture::snapshot(m_dir.path()), before);
        // The checks that follow the refused saves confirm that the table and its keys are still
        // consistent.
        ParadoxChecks::verifyKeyedTable(m_dir.filePath(Wege));
    }

private:
    // Created once for the whole test object; init() empties it between test functions.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestParadoxOddTables)
#include "tst_paradox_odd_tables.moc"
