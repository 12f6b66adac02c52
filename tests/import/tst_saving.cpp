#include "WorkflowFixture.h"

#include "import/FailureGuard.h"

#include <QtTest>

namespace {

const QString Route = QStringLiteral("SSR0001001");

} // namespace

class TestSaving : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fx = std::make_unique<WorkflowFixture>();
        fx->logbook.addSummit("Falkenturm", "SSR0001", "SSRA");
    }
    void cleanup() { fx.reset(); }

    // Known route: the page's comments are compared, then saved, then compared again.
    void appendsOnlyWhatTheComparisonFoundNew_data()
    {
        QTest::addColumn<QString>("tipp");
        QTest::addColumn<QString>("stored");
        const QString old = "01.01.2006 10:00 Anna\r\nalt\r\n";
        const QString added = "02.01.2006 10:00 Bert\r\nneu\r\nzweite Zeile\r\n";
        QTest::newRow("Tipp ends with a line break") << old << old + added;
        QTest::newRow("Tipp without final line break") << old.chopped(2) << old + added;
        QTest::newRow("Tipp ends with a lone LF") << old.chopped(2) + "\n" << old.chopped(2) + "\n" + added;
        QTest::newRow("Tipp without stamp takes the whole page")
            << "Notiz" << "Notiz\r\n01.01.2006 10:00 Anna\r\nalt\r\n" + added;
        QTest::newRow("empty Tipp takes exactly the page") << "" << "01.01.2006 10:00 Anna\r\nalt\r\n" + added;
    }
    void appendsOnlyWhatTheComparisonFoundNew()
    {
        QFETCH(QString, tipp);
        QFETCH(QString, stored);
        fx->logbook.addRoute(Route, "Südwand", "SSR0001", tipp);
        fx->start();
        fx->setPage("Südwand [VIIa]", "Falkenturm, Rathener Gebiet",
                    {"01.01.2006 10:00 Anna", "alt", "02.01.2006 10:00 Bert", "neu", "zweite Zeile"});
        fx->workflow->BitBtn1Click();
        QVERIFY(fx->displays.isEnabled(Control::SpeedButton2));
        // What the user types into the list of new entries is not stored.
        fx->displays.memo3.appendLine("getippt");

        runGuarded(fx->displays, [&] { fx->workflow->SpeedButton2Click(fx->grades); });

        QCOMPARE(fx->logbook.tipp(Route), stored);
        QVERIFY(!fx->displays.isEnabled(Control::SpeedButton2));
        QCOMPARE(fx->grades.shown, 0);

        fx->displays.messages.clear();
        fx->workflow->BitBtn1Click();
        QCOMPARE(fx->displays.messageTexts().size(), 1);
        QVERIFY(fx->displays.messageTexts().first().endsWith("\r0 neue Eintragungen gefunden"));
        QVERIFY(!fx->displays.isEnabled(Control::SpeedButton2));
    }

    void notFoundMarkerWritesNothing()
    {
        fx->logbook.addRoute(Route, "Südwand", "SSR0001", "x");
        ImportWorkflow &workflow = fx->start();
        workflow.CurrentREG = "9999";
        fx->displays.memo2.appendLine("01.01.2006 10:00 Anna");
        fx->displays.setEnabled(Control::SpeedButton2, true);
        runGuarded(fx->displays, [&] { workflow.SpeedButton2Click(fx->grades); });
        QVERIFY(fx->displays.messages.isEmpty());
        QCOMPARE(fx->logbook.tipp(Route), QString("x"));
        QVERIFY(fx->displays.isEnabled(Control::SpeedButton2));
    }

    void allocatesTheNextRouteKey_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("next");
        QTest::newRow("no routes") << QStringList{} << "SSR0001001";
        QTest::newRow("gaps are not reused") << QStringList{"SSR0001001", "SSR0001002", "SSR0001005"} << "SSR0001006";
        QTest::newRow("998 gives 999") << QStringList{"SSR0001998"} << "SSR0001999";
        QTest::newRow("other summits never count")
            << QStringList{"SSR0001003", "SSR0002998", "SSR0000999", "ssr0001900"} << "SSR0001004";
    }
    void allocatesTheNextRouteKey()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, next);
        for (const QString &key : keys)
            fx->logbook.addRoute(key, "Weg " + key, key.left(7));
        ImportWorkflow &workflow = fx->start();
        QCOMPARE(workflow.NextRouteREG("SSR0001").value_or(QString()), next);
        QCOMPARE(fx->displays.labelREG.text(), next);
    }

    void keyPatternCharactersMatchOnlyThemselves()
    {
        fx->logbook.addRoute("SSR0001777", "Weg", "SSR0001");
        fx->logbook.addRoute("SS%_001004", "Weg", "SS%_001");
        ImportWorkflow &workflow = fx->start();
        QCOMPARE(workflow.NextRouteREG("SS%_001").value_or(QString()), QString("SS%_001005"));
        QCOMPARE(workflow.NextRouteREG("SS_R001").value_or(QString()), QString("SS_R001001"));
    }

    void routeLimitStoresNothing()
    {
        fx->logbook.addRoute("SSR0001999", "Letzter", "SSR0001");
        ImportWorkflow &workflow = fx->start();
        workflow.CurrentRGGNr = "SSR0001";
        fx->displays.labelREG.setText("vorher");
        fx->displays.setEnabled(Control::SpeedButton2, true);
        fx->grades.grd = "VIIa";

        runGuarded(fx->displays, [&] { workflow.SpeedButton2Click(fx->grades); });

        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::Error);
        QCOMPARE(fx->displays.messages.first().text,
                 QString("Die maximal möglich Anzahl von wegen an diesem Gipfel ist erreicht!"));
        QCOMPARE(fx->logbook.routeKeys(), QStringList{"SSR0001999"});
        QVERIFY(workflow.CurrentREG.isEmpty());
        QCOMPARE(fx->displays.labelREG.text(), QString("vorher"));
        QVERIFY(fx->displays.isEnabled(Control::SpeedButton2));
        QCOMPARE(fx->grades.shown, 0);
    }

    void highestKeyWithoutDigitsFails()
    {
        fx->logbook.addRoute("SSR0001x1a", "Kaputt", "SSR0001");
        ImportWorkflow &workflow = fx->start();
        workflow.CurrentRGGNr = "SSR0001";
        fx->displays.labelREG.setText("vorher");
        runGuarded(fx->displays, [&] { workflow.SpeedButton2Click(fx->grades); });
        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::ErrorReport);
        QVERIFY(fx->displays.messages.first().text.contains("x1a"));
        QVERIFY(workflow.CurrentREG.isEmpty());
        QCOMPARE(fx->displays.labelREG.text(), QString("vorher"));
        QCOMPARE(fx->logbook.routeKeys(), QStringList{"SSR0001x1a"});
    }

    void storesANewRouteWithItsGrades_data()
    {
        QTest::addColumn<QString>("grdOU");
        QTest::addColumn<QString>("grdRP");
        QTest::addColumn<QString>("sprung");
        QTest::newRow("only GRD") << QString() << QString() << "";
        QTest::newRow("all grades, typed jump") << "VIIb" << "VIIIa" << "7";
    }
    void storesANewRouteWithItsGrades()
    {
        QFETCH(QString, grdOU);
        QFETCH(QString, grdRP);
        QFETCH(QString, sprung);
        fx->logbook.addRoute("SSR0001002", "Alter Weg", "SSR0001");
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Westriss [VIIa]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna", "Schön"});
        workflow.BitBtn1Click();
        QVERIFY(workflow.CurrentREG.isEmpty());
        fx->grades.answer = [&](GradeDouble &dialog) {
            QCOMPARE(fx->displays.labelREG.text(), QString("SSR0001003"));
            dialog.grd = "VIIa";
            if (!grdOU.isEmpty())
                dialog.grdOU = grdOU;
            if (!grdRP.isEmpty())
                dialog.grdRP = grdRP;
            dialog.sprung = sprung;
        };

        runGuarded(fx->displays, [&] { workflow.SpeedButton2Click(fx->grades); });

        const QVariantMap row = fx->logbook.route("SSR0001003");
        QCOMPARE(row.value("Weg").toString(), QString("Westriss"));
        QCOMPARE(row.value("REG_RGGNr").toString(), QString("SSR0001"));
        QCOMPARE(row.value("GRD").toString(), QString("VIIa"));
        QCOMPARE(row.value("GRDoU").toString(), grdOU);
        QCOMPARE(row.value("GRDRP").toString(), grdRP);
        QCOMPARE(row.value("GRDSprung").toString(), sprung);
        QCOMPARE(row.value("Tipp").toString(), QString("01.02.2010 12:00 Anna\r\nSchön\r\n"));
        QCOMPARE(workflow.CurrentREG, QString("SSR0001003"));
        QVERIFY(!fx->displays.isEnabled(Control::SpeedButton2));
        QCOMPARE(fx->grades.resets, 1);
        QVERIFY(!fx->grades.grd);
    }

    // The dialog is closed without a grade: nothing is stored, nothing is left pending, and saving
    // again with a grade just works.
    void missingGradeLeavesNothingBehind()
    {
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Westriss [VIIa]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna"});
        workflow.BitBtn1Click();
        fx->displays.messages.clear();
        fx->grades.grdRP = "VIIIa";

        runGuarded(fx->displays, [&] { workflow.SpeedButton2Click(fx->grades); });

        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::ErrorReport);
        QVERIFY(fx->displays.messages.first().text.contains("Grad af"));
        QVERIFY(fx->logbook.routeKeys().isEmpty());
        QVERIFY(workflow.CurrentREG.isEmpty());
        QCOMPARE(fx->displays.labelREG.text(), QString());
        QVERIFY(fx->displays.isEnabled(Control::SpeedButton2));
        QCOMPARE(fx->grades.grdRP, std::optional<QString>("VIIIa"));

        // A comparison locates on the table; it must find nothing left to post.
        workflow.CompareEntries();
        QVERIFY(fx->logbook.routeKeys().isEmpty());

        fx->displays.messages.clear();
        fx->grades.answer = [](GradeDouble &dialog) { dialog.grd = "VI"; };
        runGuarded(fx->displays, [&] { workflow.SpeedButton2Click(fx->grades); });
        QVERIFY(fx->displays.messages.isEmpty());
        QCOMPARE(fx->logbook.routeKeys(), QStringList{"SSR0001001"});
        QCOMPARE(fx->logbook.route("SSR0001001").value("GRDRP").toString(), QString("VIIIa"));
    }

    // Another program stores a route under the same key while the dialog is open.
    void refusedPostLeavesNothingPending()
    {
        ImportWorkflow &workflow = fx->start();
        fx->setPage("Westriss [VIIa]", "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna"});
        workflow.BitBtn1Click();
        fx->displays.messages.clear();
        fx->grades.answer = [&](GradeDouble &dialog) {
            dialog.grd = "VI";
            fx->logbook.addRoute("SSR0001001", "Fremder Weg", "SSR0001", "fremd");
        };

        runGuarded(fx->displays, [&] { workflow.SpeedButton2Click(fx->grades); });

        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::ErrorReport);
        QVERIFY(workflow.CurrentREG.isEmpty());
        QVERIFY(fx->displays.isEnabled(Control::SpeedButton2));
        QCOMPARE(fx->grades.grd, std::optional<QString>("VI"));
        QCOMPARE(fx->logbook.route("SSR0001001").value("Weg").toString(), QString("Fremder Weg"));

        workflow.CompareEntries();
        QCOMPARE(fx->logbook.routeKeys(), QStringList{"SSR0001001"});
        QCOMPARE(fx->logbook.tipp("SSR0001001"), QString("fremd"));

        // Saving again takes the next key.
        fx->grades.answer = {};
        runGuarded(fx->displays, [&] { workflow.SpeedButton2Click(fx->grades); });
        QCOMPARE(fx->logbook.routeKeys(), (QStringList{"SSR0001001", "SSR0001002"}));
    }

    // A save of a new route without a known summit (after a failed take-over) must not invent a key.
    void newRouteWithoutSummitStoresNothing()
    {
        ImportWorkflow &workflow = fx->start();
        fx->displays.memo2.appendLine("01.02.2010 12:00 Anna");
        fx->grades.grd = "VI";
        runGuarded(fx->displays, [&] { workflow.SpeedButton2Click(fx->grades); });
        QCOMPARE(fx->displays.messages.size(), 1);
        QCOMPARE(fx->displays.messages.first().kind, MessageKind::ErrorReport);
        QVERIFY(fx->logbook.routeKeys().isEmpty());
        QCOMPARE(fx->grades.shown, 0);
    }

    void secondNewRouteStartsWithAnEmptyDialog()
    {
        ImportWorkflow &workflow = fx->start();
        fx->grades.answer = [](GradeDouble &dialog) {
            if (!dialog.grd)
                dialog.grd = "III";
        };
        for (const char *name : {"Erster [III]", "Zweiter [IV]"}) {
            fx->setPage(name, "Falkenturm, Rathener Gebiet", {"01.02.2010 12:00 Anna"});
            workflow.BitBtn1Click();
            runGuarded(fx->displays, [&] { workflow.SpeedButton2Click(fx->grades); });
        }
        QCOMPARE(fx->grades.resets, 2);
        QCOMPARE(fx->logbook.routeKeys(), (QStringList{"SSR0001001", "SSR0001002"}));
        QCOMPARE(fx->logbook.route("SSR0001002").value("Weg").toString(), QString("Zweiter"));
    }

private:
    std::unique_ptr<WorkflowFixture> fx;
};

QTEST_GUILESS_MAIN(TestSaving)
#include "tst_saving.moc"
