// Taking a save back on the Paradox tables: a route's comments put back, a route deleted. Tables
// built by the program's own writer in 2 KiB and 4 KiB blocks, with secondary indexes and memos;
// after each change the files are checked as a whole (chain, counts, free list, .PX, X/Y files,
// stamps, memo file), and a later insert reuses the freed key.
#include "EngineErrors.h"
#include "ParadoxChecks.h"
#include "ParadoxFixture.h"

#include "logbook/Logbook.h"
#include "paradox/FieldCodec.h"
#include "paradox/ParadoxLogbook.h"
#include "paradox/TableChange.h"

#include <QTemporaryDir>
#include <QtTest>

using ParadoxFixture::routeKey;

namespace {

// The keyed routes table, by the file name the tests open.
const QString Wege = QStringLiteral("wege.DB");

// Builds a complete new route for a key, with the key's first seven characters as summit key.
// gradeWithoutSupport stays unset, which deleteGivesDecideTheStoredRow expects back as none.
NewRouteRecord newRoute(const QString &reg)
{
    NewRouteRecord route;
    route.reg = reg;
    route.name = QStringLiteral("Neuer Weg");
    route.summitKey = reg.left(7);
    route.grade = QStringLiteral("VIIb");
    route.redPointGrade = QStringLiteral("VIIa");
    route.jumpGrade = QStringLiteral("3");
    route.comments = QStringLiteral("01.02.2024 10:00 Erster Kommentar");
    return route;
}

// A decide that agrees with any stored row.
const auto yes = [](const NewRouteRecord &) { return true; };

// The blocks on the free list, each checked to be empty.
int freeBlocks(const QString &dbPath)
{
    // Walks the free list from the header's first free block along each block's next number, and
    // returns -1 if a listed block holds records. Counting stops once it passes the file's block
    // count, so a list that runs in a circle ends with a count above fileBlocks. The result is 0
    // when the header names no free block.
    const ParadoxTable table(dbPath);
    int count = 0;
    for (int number = table.header().firstFreeBlock; number != 0 && count <= table.header().fileBlocks; ++count) {
        const ParadoxTable::Block block = table.readBlock(number);
        if (block.count != 0)
            return -1;
        number = block.next;
    }
    return count;
}

// Drops the rows whose first value is one of the keys; the others keep their order.
QList<QVariantList> withoutKeys(QList<QVariantList> rows, const QStringList &keys)
{
    rows.removeIf([&keys](const QVariantList &row) { return keys.contains(row.first().toString()); });
    return rows;
}

} // namespace

class TestParadoxTakeBack : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test function and data row gets a new empty folder, since emplace destroys the
        // previous folder first.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void deleteKeepsTheFamilyExact_data()
    {
        QTest::addColumn<int>("blockKilobytes");
        QTest::addColumn<int>("recordsPerBlock");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<int>("freed"); // data blocks that leave the chain
        // recordsPerBlock 0 is passed to the writer as given. The rows where blocks empty set a
        // small count, so that a few deletes can empty a block.
        QTest::newRow("2 KB, a record in the middle of a block") << 2 << 0 << QStringList{routeKey(2, 10)} << 0;
        QTest::newRow("2 KB, the smallest key of the table") << 2 << 0 << QStringList{routeKey(1, 2)} << 0;
        QTest::newRow("2 KB, the first record of a later block") << 2 << 0 << QStringList{routeKey(2, 6)} << 0;
        QTest::newRow("4 KB, a block empties onto the free list")
            << 4 << 3 << QStringList{routeKey(1, 10), routeKey(1, 8), routeKey(1, 12)} << 1;
        QTest::newRow("2 KB, the last block empties")
            << 2 << 7 << QStringList{routeKey(6, 16), routeKey(6, 14), routeKey(6, 20), routeKey(6, 18)} << 1;
        QTest::newRow("4 KB, two blocks empty, the free list grows")
            << 4 << 2 << QStringList{routeKey(2, 2), routeKey(2, 4), routeKey(3, 4), routeKey(3, 2)} << 2;
    }

    void deleteKeepsTheFamilyExact()
    {
        QFETCH(int, blockKilobytes);
        QFETCH(int, recordsPerBlock);
        QFETCH(QStringList, deleted);
        QFETCH(int, freed);
        TableWriter::Options options;
        options.blockKilobytes = blockKilobytes;
        options.recordsPerBlock = recordsPerBlock;
        ParadoxContents::write(folder(), ParadoxFixture::logbook(6, 10, QString(300, u's')), options);
        // X blocks of four records, so the deletes also change the X file's blocks.
        const auto [x, y] = summitIndex(4);
        const auto [xg, yg] = gradeAndNameIndex();
        // One route's comments in a memo block of their own, so that one is freed too.
        QVERIFY(openParadoxLogbook(folder())->appendComments(deleted.first(), [](const QString &) { return QString(5000, u'w'); }));
        const LogbookTable before = ParadoxContents::readTable(path(Wege));
        const ParadoxTable table(path(Wege));
        // Size, stamps and counts are taken before the deletes, so each change can be measured
        // against them.
        const quint64 size = QFileInfo(path(Wege)).size();
        const quint8 stamp = ParadoxBytes::u8(table.header().bytes, TableHeader::TableStamp);
        const quint8 xStamp = ParadoxBytes::u8(ParadoxFixture::readAll(x), TableHeader::TableStamp);

        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        for (const QString &reg : deleted) {
            // Deletes one route at a time and checks the whole family of files after each delete.
            QCOMPARE(logbook->deleteRoute(reg, yes), ConditionalChange::Done);
            QCOMPARE(logbook->storedComments(reg), std::nullopt);
            verifyFamily(x, y, xg, yg);
            // A failed QCOMPARE inside verifyFamily only returns from that helper, so this check
            // is what stops the loop at the first failure.
            if (QTest::currentTestFailed())
                return;
        }

        const int n = int(deleted.size());
        // The rows must be the earlier ones without the deleted keys, in the same order.
        QCOMPARE(ParadoxContents::readTable(path(Wege)).rows, withoutKeys(before.rows, deleted));
        const ParadoxTable after(path(Wege));
        QCOMPARE(after.header().recordCount, table.header().recordCount - n);
        // Freed blocks leave the count of used blocks and go on the free list, and the file keeps
        // its size.
        QCOMPARE(after.header().usedBlocks, table.header().usedBlocks - freed);
        QCOMPARE(freeBlocks(path(Wege)), freed);
        QCOMPARE(QFileInfo(path(Wege)).size(), size);
        // The stamps of the table and of the X file must each advance by one step per delete, as
        // addStamp counts them.
        QCOMPARE(ParadoxBytes::u8(after.header().bytes, TableHeader::TableStamp), ParadoxBytes::addStamp(stamp, n));
        QCOMPARE(ParadoxBytes::u8(ParadoxFixture::readAll(x), TableHeader::TableStamp), ParadoxBytes::addStamp(xStamp, n));
        // The summit index must hold exactly as many records as the table.
        QCOMPARE(ParadoxTable(x, y, QString()).header().recordCount, after.header().recordCount);

        // The keys are free again: a new route takes each of them, into the freed blocks where it splits one.
        for (const QString &reg : deleted) {
            // A deleted key must not come back as the summit's greatest key or in its route list.
            QVERIFY(logbook->greatestRouteKey(reg.left(7)) != std::optional<QString>(reg));
            for (const RouteRow &route : logbook->routesOfSummit(reg.left(7)))
                QVERIFY(route.reg != reg);
        }
        for (const QString &reg : deleted) {
            // Storing the same key again must succeed, and the new route's comments must be
            // readable.
            logbook->storeNewRoute(newRoute(reg));
            QCOMPARE(logbook->storedComments(reg), std::optional<QString>(newRoute(reg).comments));
        }
        verifyFamily(x, y, xg, yg);
        // The record count must be as at the start; inserts may take freed blocks but must not add
        // to the free list.
        QCOMPARE(ParadoxTable(path(Wege)).header().recordCount, table.header().recordCount);
        QVERIFY(freeBlocks(path(Wege)) <= freed);
    }

    // Keys typed by hand, in mixed case and with umlauts, under ANSIINTL: each is found and deleted
    // at its place in the driver's order, with the index on REG_RGGNr following.
    void deleteTypedKeys()
    {
        TableWriter::Options options;
        // 1 KB blocks, so that the rows spread over several blocks.
        options.blockKilobytes = 1;
        LogbookContents contents = ParadoxFixture::logbook(6, 10);
        // Keys that differ only by case or by umlaut spelling, such as Müller01 and Mueller01, go
        // in as separate rows.
        const QStringList typed{"aff1001009", "AFF1001005", "Müller01", "Mueller01", "MUELLER02", "ss00003a", "SS00003B", "Ärger"};
        // Each typed key becomes a row with its first seven characters as summit key, blanks in
        // most fields, and a Tipp that names the key.
        for (const QString &key : typed)
            contents.wege.rows.append({key, QStringLiteral("Weg %1").arg(key), key.left(7), QVariant(), QVariant(), QVariant(),
                                       QVariant(), QStringLiteral("Tipp zu %1, länger als der Anfang im Satz").arg(key), QVariant()});
        ParadoxContents::write(folder(), contents, options);
        const auto [x, y] = summitIndex(3);
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        // Deletes four keys one by one, checking the table, the summit index and the memo file
        // after each.
        for (const QString &reg : {QStringLiteral("Müller01"), QStringLiteral("ss00003a"), QStringLiteral("aff1001009"), QStringLiteral("Ärger")}) {
            QCOMPARE(logbook->deleteRoute(reg, yes), ConditionalChange::Done);
            QCOMPARE(logbook->storedComments(reg), std::nullopt);
            ParadoxChecks::verifyKeyedTable(path(Wege));
            ParadoxChecks::verifySecondaryIndex(path(Wege), x, y);
            ParadoxChecks::verifyMemoFile(path(Wege));
        }
        // A key close to a deleted one keeps its row and its comments.
        QCOMPARE(logbook->storedComments(QStringLiteral("Mueller01")), std::optional<QString>(QStringLiteral("Tipp zu Mueller01, länger als der Anfang im Satz")));
        // 64 is the fixture's rows plus the 8 typed rows minus the 4 deleted ones.
        QCOMPARE(ParadoxTable(path(Wege)).header().recordCount, 64u);
    }

    // The stored row as decide sees it is the row as storeNewRoute took it, grades without a value
    // as none; blank fields of another program's row as empty text or none.
    void deleteGivesDecideTheStoredRow()
    {
        ParadoxContents::write(folder(), ParadoxFixture::logbook(3, 5));
        const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
        // A route stored by this program, so decide is expected to see every field as it was
        // stored.
        const NewRouteRecord stored = newRoute(routeKey(2, 3));
        logbook->storeNewRoute(stored);
        NewRouteRecord seen;
        // decide copies the row it is shown and agrees, so the delete is Done.
        QCOMPARE(logbook->deleteRoute(stored.reg, [&seen](const NewRouteRecord &row) {
            seen = row;
            return true;
        }), ConditionalChange::Done);
        QCOMPARE(seen.reg, stored.reg);
        QCOMPARE(seen.name, stored.name);
        QCOMPARE(seen.summitKey, stored.summitKey);
        QCOMPARE(seen.grade, stored.grade);
        // Not set in newRoute, so it comes back as none.
        QCOMPARE(seen.gradeWithoutSupport, std::nullopt);
        QCOMPARE(seen.redPointGrade, stored.redPointGrade);
        QCOMPARE(seen.jumpGrade, stored.jumpGrade);
        QCOMPARE(seen.comments, stored.comments);

        // A refusing decide gives ChangedSince and deletes nothing. The row it is shown is a
        // fixture row, not one taken by storeNewRoute.
        QCOMPARE(logbook->deleteRoute(routeKey(1, 4), [&seen](const NewRouteRecord &row) {
            seen = row;
            return false;
        }), ConditionalChange::ChangedSince);
        QCOMPARE(seen.name, QStringLiteral("Weg 2 am Gipfel 1"));
        // The blank fields of that row: the red-point grade comes back as none, the jump grade and
        // the comments as empty text.
        QCOMPARE(seen.redPointGrade, std::nullopt);
        QCOMPARE(seen.jumpGrade, QString());
        QCOMPARE(seen.comments, QString());
        // After the store and the delete, summit SS00002 holds five routes.
        QCOMPARE(logbook->routesOfSummit(QStringLiteral("SS00002")).size(), 5);
    }

    void putBackTheComments_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("replacement");
        // Each row moves the comments between the places its name gives: inside the record, a
        // shared memo block, or a block of their own.
        QTest::newRow("longer: from the record into a shared block") << QStringLiteral("alt") << QString(500, u'l');
        QTest::newRow("longer: from a shared block into one of its own") << QString(300, u's') << QString(5000, u'g');
        QTest::newRow("shorter: from a block of its own into the record") << QString(5000, u'b') << QStringLiteral("kurz");
        QTest::newRow("shorter: from a block of its own into a shared block") << QString(5000, u'b') << QString(100, u'k');
        QTest::newRow("shorter: umlauts within a shared block") << QString(300, u'ü') << QStringLiteral("Grüße vom Gipfel, über 40 Zeichen lang, ja.");
        QTest::newRow("empty: a shared block's slot freed") << QString(300, u's') << QString();
        QTest::newRow("empty: a block of its own freed") << QString(5000, u'b') << QString();
        QTest::newRow("empty: the record cleared") << QStringLiteral("alt") << QString();
    }

    void putBackTheComments()
    {
        QFETCH(QString, stored);
        QFETCH(QString, replacement);
        // The fixture text `stored` is what decide is expected to be shown for the route below.
        ParadoxContents::write(folder(), ParadoxFixture::logbook(20, 10, stored));
        const auto [x, y] = summitIndex(0);
        const LogbookTable before = ParadoxContents::readTable(path(Wege));
        const QString reg = routeKey(7, 6);

        QString seen;
        // decide gets the current comments and returns the replacement, so the put-back is Done.
        QCOMPARE(openParadoxLogbook(folder())->replaceComments(reg, [&](const QString &current) {
            seen = current;
            return std::optional<QString>(replacement);
        }), ConditionalChange::Done);

        QCOMPARE(seen, stored);
        QCOMPARE(openParadoxLogbook(folder())->storedComments(reg), std::optional<QString>(replacement));
        LogbookTable after = ParadoxContents::readTable(path(Wege));
        // Rows are compared by position, so the row order must stay unchanged. Only field 7 of the
        // changed route, its comments, may differ, and it must be null exactly when the
        // replacement is empty. That field is copied back before the whole table is compared.
        for (int i = 0; i < after.rows.size(); ++i) {
            if (after.rows[i].first() != reg)
                continue;
            QCOMPARE(after.rows[i][7].isNull(), replacement.isEmpty());
            after.rows[i][7] = before.rows[i][7];
        }
        QCOMPARE(after.rows, before.rows);
        if (replacement.isEmpty()) { // a blank memo is all zeros, as the logbook program leaves it
            const ParadoxTable table(path(Wege));
            // The route must still be found here; the location is dereferenced directly.
            const std::optional<TableChange::Location> location = TableChange::locate(table, reg);
            const QByteArray field = table.rawField(location->block.record(location->index, table.header().recordSize), 7);
            QCOMPARE(field.count('\0'), field.size());
        }
        ParadoxChecks::verifyKeyedTable(path(Wege));
        ParadoxChecks::verifySecondaryIndex(path(Wege), x, y);
        ParadoxChecks::verifyMemoFile(path(Wege));

        // And back again: the text from before, as the undo of an undo would make it.
        QCOMPARE(openParadoxLogbook(folder())->replaceComments(reg, [&](const QString &) { return std::optional<QString>(stored); }),
                 ConditionalChange::Done);
        QCOMPARE(ParadoxContents::readTable(path(Wege)).rows, before.rows);
        ParadoxChecks::verifyMemoFile(path(Wege));
    }

    // Nothing is written, byte for byte, where the condition does not hold, the route is gone,
    // decide fails, or the change is refused.
    void conditionsNotHoldingWriteNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("outcome"); // a ConditionalChange; -1: a failure
        QTest::addColumn<QString>("message");
        // The outcomes are stored as ints because the data column holds int. -1 marks a failure
        // whose text must contain message.
        const int changed = int(ConditionalChange::ChangedSince);
        const int gone = int(ConditionalChange::RouteGone);
        QTest::newRow("put back: comments changed since") << "put back" << "changed" << changed << QString();
        QTest::newRow("put back: the route is gone") << "put back" << "gone" << gone << QString();
        QTest::newRow("put back: decide fails") << "put back" << "decide fails" << -1 << "Abgebrochen";
        QTest::newRow("put back: the table needs a rebuild") << "put back" << "rebuild flag" << -1 << "neu aufgebaut";
        QTest::newRow("delete: the row changed since") << "delete" << "changed" << changed << QString();
        QTest::newRow("delete: the route is gone") << "delete" << "gone" << gone << QString();
        QTest::newRow("delete: decide fails") << "delete" << "decide fails" << -1 << "Abgebrochen";
        QTest::newRow("delete: the table needs a rebuild") << "delete" << "rebuild flag" << -1 << "neu aufgebaut";
        QTest::newRow("delete: block 1 would become empty") << "delete" << "one per block" << -1 << "Block 1 würde leer";
        QTest::newRow("delete: the first X block would become empty") << "delete" << "one per X block" << -1 << "Block 1 würde leer";
        QTest::newRow("delete: the table would become empty") << "delete" << "last route" << -1 << "danach wäre sie leer";
        QTest::newRow("delete: validity rules beside the table") << "delete" << "validity" << -1 << "Gültigkeitsregeln";
        QTest::newRow("delete: an X file without its Y file") << "delete" << "lone X" << -1 << "zweite Datei";
        QTest::newRow("delete: the memo file is missing") << "delete" << "no memo file" << -1 << "Memo-Datei";
        QTest::newRow("delete: the index does not match the block") << "delete" << "index count" << -1 << "der Index passt nicht zu Block";
    }

    void conditionsNotHoldingWriteNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, situation);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        TableWriter::Options options;
        options.blockKilobytes = 2;
        // One record per data block, so deleting from block 1 would empty it.
        if (situation == QLatin1String("one per block"))
            options.recordsPerBlock = 1;
        // The fixture for "last route" is the smallest one: the expected message says deleting its
        // route would leave the table empty.
        ParadoxContents::write(folder(), ParadoxFixture::logbook(situation == QLatin1String("last route") ? 1 : 3,
                                                                 situation == QLatin1String("last route") ? 1 : 4, QString(300, u's')),
                               options);
        // One record per X block for "one per X block". For "lone X" the Y file, the pair's second
        // path, is removed.
        if (situation == QLatin1String("one per X block") || situation == QLatin1String("lone X")) {
            TableWriter::SecondaryOptions index;
            index.fields = QStringList{QStringLiteral("REG_RGGNr")};
            index.recordsPerBlock = 1;
            const auto written = TableWriter::writeSecondaryIndex(folder(), QStringLiteral("wege"), index);
            if (situation == QLatin1String("lone X"))
                QVERIFY(QFile::remove(written.second));
        }
        if (situation == QLatin1String("validity"))
            QVERIFY(QFile(path(QStringLiteral("wege.VAL"))).open(QIODevice::WriteOnly));
        if (situation == QLatin1String("no memo file"))
            QVERIFY(QFile::remove(path(QStringLiteral("wege.MB"))));
        if (situation == QLatin1String("rebuild flag")) {
            QFile table(path(Wege));
            // Sets the rebuild flag this situation is named for, as one byte in the table header.
            QVERIFY(table.open(QIODevice::ReadWrite) && table.seek(0x14) && table.putChar(1));
        }
        if (situation == QLatin1String("index count")) { // the first block's count in the .PX one too many
            const ParadoxTable table(path(Wege));
            const TableHeader &index = table.indexHeader();
            QFile file(path(QStringLiteral("wege.PX")));
            // The position of the first block's count is reckoned from the index header's root
            // block. The count written there is block 1's real count plus one, in two bytes.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(index.blockOffset(index.indexRoot) + 6 + index.recordSize - 4));
            QVERIFY(file.write(FieldCodec::encodeInteger(table.readBlock(1).count + 1, 2)) == 2);
        }
        // The snapshot is taken after all setup, so only the operation's own writes can differ.
        const auto before = ParadoxFixture::snapshot(folder());
        // routeKey(2, 3) is the key the "gone" row expects to be missing; every other situation
        // acts on routeKey(1, 2).
        const QString reg = situation == QLatin1String("gone") ? routeKey(2, 3) : routeKey(1, 2);
        bool decided = false;
        std::optional<ConditionalChange> result;
        // Opening the logbook happens inside too, so a failure on opening is caught as well, and
        // the logbook is gone before the files are compared.
        const QString failure = engineErrorOf([&] {
            const std::unique_ptr<Logbook> logbook = openParadoxLogbook(folder());
            if (operation == QLatin1String("put back"))
                result = logbook->replaceComments(reg, [&](const QString &) -> std::optional<QString> {
                    decided = true;
                    if (situation == QLatin1String("decide fails"))
                        throw EngineError(QStringLiteral("Abgebrochen"));
                    // For "changed", put back returns none and delete returns false: decide
                    // refuses.
                    return situation == QLatin1String("changed") ? std::nullopt : std::optional<QString>(QStringLiteral("neu"));
                });
            else
                result = logbook->deleteRoute(reg, [&](const NewRouteRecord &) {
                    decided = true;
                    if (situation == QLatin1String("decide fails"))
                        throw EngineError(QStringLiteral("Abgebrochen"));
                    return situation != QLatin1String("changed");
                });
        });
        // After a failure result is not looked at. Otherwise the failure text must be empty and
        // result holds the outcome.
        if (outcome < 0) {
            QVERIFY2(failure.contains(message), qPrintable(failure));
        } else {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(int(*result), outcome);
        }
        // Refusals that do not depend on the route come before decide; so does a row that cannot be read.
        const QStringList undecided{QStringLiteral("gone"), QStringLiteral("rebuild flag"), QStringLiteral("validity"),
                                    QStringLiteral("lone X"), QStringLiteral("no memo file")};
        // decide must run in every situation except these five, and must not run in them.
        QCOMPARE(decided, !undecided.contains(situation));
        // Every file in the folder must be, byte for byte, as before the call.
        QCOMPARE(ParadoxFixture::snapshot(folder()), before);
    }

private:
    QString folder() const { return m_dir->path(); }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Writes a secondary index on REG_RGGNr with the given records per X block, and returns the X
    // path first and the Y path second.
    std::pair<QString, QString> summitIndex(int recordsPerBlock)
    {
        TableWriter::SecondaryOptions index;
        index.fields = QStringList{QStringLiteral("REG_RGGNr")};
        index.recordsPerBlock = recordsPerBlock;
        return TableWriter::writeSecondaryIndex(folder(), QStringLiteral("wege"), index);
    }

    // A composite index, descending on its first field, not maintained by the logbook program.
    std::pair<QString, QString> gradeAndNameIndex()
    {
        TableWriter::SecondaryOptions index;
        index.fields = QStringList{QStringLiteral("GRD"), QStringLiteral("Weg")};
        // Descending on GRD, ascending on Weg.
        index.descending = {true, false};
        index.composite = true;
        index.maintained = false;
        index.recordsPerBlock = 5;
        return TableWriter::writeSecondaryIndex(folder(), QStringLiteral("wege"), index);
    }

    // Checks the keyed table, both secondary indexes and the memo file. Failures return only from
    // here, so callers that go on afterwards must check QTest::currentTestFailed.
    void verifyFamily(const QString &x, const QString &y, const QString &xg, const QString &yg)
    {
        ParadoxChecks::verifyKeyedTable(path(Wege));
        ParadoxChecks::verifySecondaryIndex(path(Wege), x, y);
        ParadoxChecks::verifySecondaryIndex(path(Wege), xg, yg);
        ParadoxChecks::verifyMemoFile(path(Wege));
    }

    // An optional, so that init can replace the folder with a new one for each test.
    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestParadoxTakeBack)
#include "tst_paradox_take_back.moc"
