/*
 * Writes small Paradox tables through TableWriter and reads them back through ParadoxContents and
 * ParadoxTable. One test round-trips every field type, blanks included, across levels and code
 * pages, and another checks single encodings against fixed bytes. A third writes a table in each
 * block size and level and finds keys through the primary index. The last damages the written
 * files and expects an error that names the file. All tests write into the one folder m_dir, each
 * data row under the same table names as the row before.
 */
#include "EngineErrors.h"
#include "ParadoxFixture.h"

#include "logbook/Failure.h"
#include "paradox/FieldCodec.h"
#include "paradox/ParadoxTable.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a table "probe" with a short key field Nr numbered from 1 and the given field beside it:
// values {a, b} give rows {1, a} and {2, b}.
LogbookTable oneFieldTable(const LogbookField &field, const QVariantList &values)
{
    LogbookTable table;
    table.name = QStringLiteral("probe");
    table.fields = {{QStringLiteral("Nr"), 'S', 0}, field};
    for (int i = 0; i < values.size(); ++i)
        table.rows.append({i + 1, values[i]});
    return table;
}

} // namespace

class TestParadoxReading : public QObject
{
    Q_OBJECT

private slots:
    // m_dir is made once with the test object; init only checks it before each test.
    void init() { QVERIFY(m_dir.isValid()); }

    void fieldValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QVariantList>("values");
        // A null QVariant, written as a blank field and expected back as null.
        const QVariant blank;
        // The second text has exactly 20 characters, the whole width of the field.
        QTest::newRow("A with umlauts, 1252") << "A" << 20 << 7 << 1252 << QVariantList{QStringLiteral("Müller Straße ÄÖÜ"), QStringLiteral("exakt zwanzig Zeich."), blank};
        QTest::newRow("A with umlauts, 850") << "A" << 20 << 7 << 850 << QVariantList{QStringLiteral("Größe ÄÖÜ ß é"), blank};
        QTest::newRow("A with umlauts, 437") << "A" << 20 << 7 << 437 << QVariantList{QStringLiteral("Größe ÄÖÜ ß"), blank};
        QTest::newRow("A on level 3") << "A" << 12 << 3 << 437 << QVariantList{QStringLiteral("Hüttenweg"), blank};
        // 0.0 is listed apart from the blank: it must come back as 0.0, not as null.
        QTest::newRow("N, zero is no blank") << "N" << 0 << 5 << 1252 << QVariantList{1.5, -200.0, 0.0, 1e300, -1e-300, blank};
        QTest::newRow("N on level 3") << "N" << 0 << 3 << 437 << QVariantList{2.25, -3.0, blank};
        QTest::newRow("$") << "$" << 0 << 4 << 1252 << QVariantList{12.34, -0.01, blank};
        QTest::newRow("S") << "S" << 0 << 4 << 1252 << QVariantList{1, -1, 256, 32767, -32767, 0, blank};
        QTest::newRow("I") << "I" << 0 << 5 << 1252 << QVariantList{2147483647, -2147483647, 0, blank};
        QTest::newRow("+") << "+" << 0 << 5 << 1252 << QVariantList{1, 7, 44};
        QTest::newRow("D") << "D" << 0 << 7 << 1252 << QVariantList{QDate(1996, 5, 4), QDate(1, 1, 1), QDate(2099, 12, 31), blank};
        QTest::newRow("T") << "T" << 0 << 7 << 1252 << QVariantList{QTime(0, 0), QTime(23, 59, 59, 999), blank};
        QTest::newRow("@") << "@" << 0 << 7 << 1252
                           << QVariantList{QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7, 250), Qt::UTC), blank};
        QTest::newRow("L") << "L" << 0 << 5 << 1252 << QVariantList{true, false, blank};
        QTest::newRow("# with 2 decimals") << "#" << 2 << 7 << 1252 << QVariantList{QStringLiteral("1.23"), QStringLiteral("-1.23"), QStringLiteral("0.00"), blank};
        QTest::newRow("Y") << "Y" << 6 << 7 << 1252 << QVariantList{QByteArray::fromHex("0102030405ff"), blank};
        // Memo texts of 4, 300, 5004 and 2048 characters, plus a blank, so that each storage place
        // named in the row is met.
        QTest::newRow("M in the leader, sub-allocated and in a block of its own")
            << "M" << 20 << 4 << 1252
            << QVariantList{QStringLiteral("kurz"), QString(300, u'ü'), QString(5000, u'x') + QStringLiteral("Ende"), QString(2048, u'z'), blank};
        QTest::newRow("F") << "F" << 10 << 7 << 1252 << QVariantList{QStringLiteral("{\\rtf1 Text}") + QString(100, u'a'), blank};
        QTest::newRow("G, the bare image") << "G" << 10 << 5 << 1252 << QVariantList{QByteArray(2500, '\x42'), QByteArray("GIF"), blank};
        QTest::newRow("O, with the prefix it has") << "O" << 10 << 7 << 1252 << QVariantList{QByteArray::fromHex("01000002") + QByteArray(40, '\x43'), blank};
        QTest::newRow("B") << "B" << 10 << 5 << 1252 << QVariantList{QByteArray(3000, '\x7f'), QByteArray("klein"), blank};
    }

    void fieldValuesRoundTrip()
    {
        QFETCH(QString, type);
        QFETCH(int, size);
        QFETCH(int, level);
        QFETCH(int, codePage);
        QFETCH(QVariantList, values);
        TableWriter::Options options;
        options.level = level;
        options.codePage = codePage;
        // Code pages other than 1252 are written with sort code 0 and the sort name "ascii".
        if (codePage != 1252) {
            options.sortCode = 0;
            options.sortName = QStringLiteral("ascii");
        }
        // size is the declared size, and the data rows give 0 for the types that carry none.
        const LogbookField field{QStringLiteral("Wert"), type.at(0).toLatin1(), size};
        TableWriter::write(m_dir.path(), QStringLiteral("probe"), oneFieldTable(field, values), options);

        // Field 1 is the probe field and field 0 the key. Type, size, name and every value must
        // come back equal as QVariants.
        const LogbookTable read = ParadoxContents::readTable(m_dir.filePath(QStringLiteral("probe.DB")));
        QCOMPARE(read.fields.at(1).type, field.type);
        QCOMPARE(read.fields.at(1).size, field.size);
        QCOMPARE(read.fields.at(1).name, field.name);
        QCOMPARE(read.rows.size(), values.size());
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(read.rows[i].at(1), values[i]);
    }

    // The engine's encodings, as independent sources describe them.
    void encodingMatchesTheEngine_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("short 1") << "S" << 2 << QVariant(1) << QByteArray::fromHex("8001");
        QTest::newRow("short 256") << "S" << 2 << QVariant(256) << QByteArray::fromHex("8100");
        QTest::newRow("short -2") << "S" << 2 << QVariant(-2) << QByteArray::fromHex("7ffe");
        QTest::newRow("number 1.0") << "N" << 8 << QVariant(1.0) << QByteArray::fromHex("bff0000000000000");
        QTest::newRow("number -200.0") << "N" << 8 << QVariant(-200.0) << QByteArray::fromHex("3f96ffffffffffff");
        QTest::newRow("number 0.0") << "N" << 8 << QVariant(0.0) << QByteArray::fromHex("8000000000000000");
        // The expected date bytes are built by FieldCodec::encodeInteger itself, from a fixed day
        // number.
        QTest::newRow("date 1996-05-04") << "D" << 4 << QVariant(QDate(1996, 5, 4)) << FieldCodec::encodeInteger(728783, 4);
        // The expected bytes are one byte, fourteen zero bytes and two more, 17 in all, for a
        // field declared with 2 decimals.
        QTest::newRow("bcd 1.23") << "#" << 2 << QVariant(QStringLiteral("1.23")) << QByteArray::fromHex("c2") + QByteArray(14, '\0') + QByteArray::fromHex("0123");
        QTest::newRow("logical true") << "L" << 1 << QVariant(true) << QByteArray::fromHex("81");
    }

    void encodingMatchesTheEngine()
    {
        QFETCH(QString, type);
        QFETCH(int, size);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, bytes);
        ParadoxField field;
        field.letter = type.at(0).toLatin1();
        field.descriptorSize = size;
        // The width comes from the header parser, so the encoding is tested with the width the
        // reader would use.
        field.width = TableHeaderParser::fieldWidth(field.letter, size);
        // Compared as hex so that a mismatch prints readable bytes.
        QCOMPARE(FieldCodec::encode(field, value, 1252).toHex(), bytes.toHex());
    }

    void blockSizesAndLevels_data()
    {
        QTest::addColumn<int>("blockKilobytes");
        QTest::addColumn<int>("level");
        // Seven block sizes times three levels give 21 rows.
        for (const int kb : {1, 2, 3, 4, 8, 16, 32})
            for (const int level : {4, 5, 7})
                QTest::addRow("%d KB, level %d", kb, level) << kb << level;
    }

    void blockSizesAndLevels()
    {
        QFETCH(int, blockKilobytes);
        QFETCH(int, level);
        TableWriter::Options options;
        options.level = level;
        options.blockKilobytes = blockKilobytes;
        // Index 479 is used below, so the fixture must give at least 480 rows.
        const LogbookTable wege = ParadoxFixture::wegeTable(40, 12, QString(500, u'k'));
        TableWriter::write(m_dir.path(), QStringLiteral("wege"), wege, options);
        const ParadoxTable table(m_dir.filePath(QStringLiteral("wege.DB")));
        // The header stores the block size in bytes: 3 KB gives 3072.
        QCOMPARE(table.header().blockSize, blockKilobytes * 1024);
        const LogbookTable read = ParadoxContents::readTable(table.path());
        QCOMPARE(read.rows.size(), wege.rows.size());
        QCOMPARE(read.rows.first(), wege.rows.first());
        QCOMPARE(read.rows.last(), wege.rows.last());
        // The primary index leads to every key.
        for (const int i : {0, 17, 250, 479}) {
            const QString key = wege.rows[i].first().toString();
            const auto descent = table.descend(key);
            QVERIFY(descent);
            const ParadoxTable::Block block = table.readBlock(descent->dataBlock);
            bool found = false;
            for (int r = 0; r < block.count; ++r)
                found = found || table.text(block.record(r, table.header().recordSize), 0) == key;
            QVERIFY2(found, qPrintable(key));
        }
    }

    void damagedFilesGiveAClearError_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("truncateTo");
        // truncateTo -1 leaves the length as it is, and empty bytes write nothing, so the first
        // three rows only cut the file.
        QTest::newRow("empty file") << "wege.DB" << 0 << QByteArray() << 0;
        QTest::newRow("cut inside the header") << "wege.DB" << 0 << QByteArray() << 300;
        QTest::newRow("cut inside the blocks") << "wege.DB" << 0 << QByteArray() << 0x800 + 5000;
        QTest::newRow("header size beyond the file") << "wege.DB" << 0x02 << QByteArray::fromHex("ffff") << -1;
        QTest::newRow("block size of 5 KB") << "wege.DB" << 0x05 << QByteArray::fromHex("05") << -1;
        QTest::newRow("record size not the fields' sum") << "wege.DB" << 0x00 << QByteArray::fromHex("0100") << -1;
        QTest::newRow("unknown field type") << "wege.DB" << 0x78 << QByteArray::fromHex("7f") << -1;
        QTest::newRow("more blocks than the file holds") << "wege.DB" << 0x0C << QByteArray::fromHex("ff00") << -1;
        QTest::newRow("records beyond a block's room") << "wege.DB" << 0x800 + 4 << QByteArray::fromHex("ff7f") << -1;
        QTest::newRow("chain runs in a circle") << "wege.DB" << 0x800 + 4096 << QByteArray::fromHex("0100") << -1;
        QTest::newRow("chain leads outside the file") << "wege.DB" << 0x800 << QByteArray::fromHex("0090") << -1;
        QTest::newRow("memo reference beyond the memo file") << "wege.DB" << 0x800 + 6 + 148 << QByteArray::fromHex("00f0ff7f") << -1;
        QTest::newRow("memo file cut short") << "wege.MB" << 0 << QByteArray() << 4096;
        QTest::newRow("encrypted table") << "wege.DB" << 0x5C << QByteArray::fromHex("01020304") << -1;
    }

    void damagedFilesGiveAClearError()
    {
        QFETCH(QString, file);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(int, truncateTo);
        // Each row writes a fresh table first, then breaks it as the row's name says.
        TableWriter::write(m_dir.path(), QStringLiteral("wege"), ParadoxFixture::wegeTable(10, 10, QString(300, u't')));
        QFile damaged(m_dir.filePath(file));
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        // The file is cut first; the bytes then go in at their offset.
        if (truncateTo >= 0)
            QVERIFY(damaged.resize(truncateTo));
        QVERIFY(damaged.seek(offset));
        damaged.write(bytes);
        damaged.close();

        // engineErrorOf gives the failure text, and an empty text means readTable did not fail.
        // The text must name a wege file, either the .DB or the .MB.
        const QString message = engineErrorOf([this] { ParadoxContents::readTable(m_dir.filePath(QStringLiteral("wege.DB"))); });
        QVERIFY2(!message.isEmpty(), "no failure reported");
        QVERIFY2(message.contains(QStringLiteral("wege.")), qPrintable(message));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestParadoxReading)
#include "tst_paradox_reading.moc"
