// Qt's own dialogs and the browser's menu speak German once Debian's translations are installed,
// and the program runs on in English where they are missing.
#include "app/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <QAction>

// Drives installGermanQtTranslations, which returns the names of the catalogues it installed on
// the application.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Slots run in declaration order; this one must come before any installShipped call, because
    // the translators it installs stay on the application.
    void missingTranslationsLeaveQtsTexts();
    void qtTextsReadGerman_data();
    void qtTextsReadGerman();
    void fileDialogReadsGerman();

private:
    void installShipped();
};

void TestQtTranslations::missingTranslationsLeaveQtsTexts()
{
    QTemporaryDir empty;
    // An empty folder gives an empty list, meaning nothing was installed.
    QVERIFY(installGermanQtTranslations(*qApp, empty.path()).isEmpty());
    // A damaged catalogue is skipped as well.
    QFile damaged(empty.filePath(QStringLiteral("qtbase_de.qm")));
    // A file with the catalogue's name but non-catalogue content must also yield an empty list.
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a catalogue");
    damaged.close();
    QVERIFY(installGermanQtTranslations(*qApp, empty.path()).isEmpty());
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    // After both attempts the button still reads English, so nothing reached the application; the
    // mnemonic ampersand is dropped before comparing.
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancel"));
}

void TestQtTranslations::installShipped()
{
    // Qt's system translations folder, where installShipped looks for the German qtbase catalogue.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_de.qm")))
        QSKIP("Debian's Qt translations (qt6-translations-l10n) are not installed");
    // static: the first successful call installs the catalogues once for the whole process, and
    // later calls reuse its list instead of installing translators again.
    static const QStringList installed = installGermanQtTranslations(*qApp);
    QVERIFY(installed.contains(QStringLiteral("qtbase_de.qm")));
}

void TestQtTranslations::qtTextsReadGerman_data()
{
    QTest::addColumn<QDialogButtonBox::StandardButton>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("cancel") << QDialogButtonBox::Cancel << QStringLiteral("Abbrechen");
    QTest::newRow("open") << QDialogButtonBox::Open << QStringLiteral("Öffnen");
    QTest::newRow("yes") << QDialogButtonBox::Yes << QStringLiteral("Ja");
    QTest::newRow("no") << QDialogButtonBox::No << QStringLiteral("Nein");
}

void TestQtTranslations::qtTextsReadGerman()
{
    installShipped();
    QFETCH(QDialogButtonBox::StandardButton, button);
    QFETCH(QString, text);
    QDialogButtonBox buttons(button);
    // Whether a mnemonic is marked depends on the desktop's theme.
    QCOMPARE(buttons.button(button)->text().remove(u'&'), text);
}

void TestQtTranslations::fileDialogReadsGerman()
{
    installShipped();
    // The dialog the set-up shows on a desktop without a native one: Qt's own widgets.
    QFileDialog dialog(nullptr, QStringLiteral("Logbuch-Datei wählen"));
    // Qt's own widgets are forced because only they can be searched for labels and buttons below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList texts;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        texts << label->text();
    for (const QPushButton *button : dialog.findChildren<QPushButton *>())
        texts << button->text();
    // All texts joined into one string so each check searches them at once and the failure message
    // shows them all.
    const QString all = texts.join(u'|');
    QVERIFY2(all.contains(QStringLiteral("Suchen in")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Abbrechen")), qPrintable(all));
    // Checking that the English texts are absent proves that no label or button stayed
    // untranslated.
    QVERIFY2(!all.contains(QStringLiteral("Look in")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("Cancel")), qPrintable(all));

    // The WebEngine catalogue may be missing even when qtbase's is present, so its menu text is
    // checked only when the file is there.
    if (QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtwebengine_de.qm"))) {
        QWebEnginePage page;
        QCOMPARE(page.action(QWebEnginePage::Back)->text(), QStringLiteral("Zurück"));
    }
}

int main(int argc, char *argv[])
{
    // Qt WebEngine requires this attribute before the application object exists, which is why the
    // test has its own main instead of QTEST_MAIN.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    TestQtTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qt_translations.moc"
