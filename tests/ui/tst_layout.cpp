// Every window, dialog and box the program shows, in the states the tests can reach, at the default
// font and at one and a half times its size (and, run again by CTest, at twice the pixel ratio):
// no label or button text is cut, and every control has a name for screen readers.
#include "DisplayDoubles.h"
#include "LogbookFixture.h"
#include "UiTestSupport.h"

#include "app/FirstStartHint.h"
#include "app/LogbookSetupFlow.h"
#include "import/BatchPage.h"
#include "logbook/LoginFailed.h"
#include "ui/BatchReviewDialog.h"
#include "ui/BatchTakeOver.h"
#include "ui/GradeDialog.h"
#include "ui/LogbookSetupDialog.h"
#include "ui/LogbookStatusLine.h"
#include "ui/MainWindow.h"
#include "ui/SeenRoutesRun.h"
#include "sqlite/LogbookSchema.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QWebEngineView>

#include <functional>
#include <memory>

// Lets the data columns of setUpDialogPointsAtTheInputAtFault carry LoginProblem values, because
// QTest::addColumn and QFETCH work only with types known to Qt's meta-type system.
Q_DECLARE_METATYPE(LoginProblem)

namespace {

// Removes the single ampersands Qt reads as mnemonic marks and keeps each doubled one as one
// literal ampersand. For example, "Sa&ve && close" becomes "Save & close", which is the text a
// user actually sees and the one measured or reported below.
QString withoutMnemonic(QString text)
{
    // The pairs are parked as \x01 before the lone marks are removed; in the other order both
    // ampersands of a pair would vanish.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(u'&');
    return text.replace(u'\x01', u'&');
}

// The controls of `top` that a user reads or operates; Qt's own parts inside a control (a scroll
// area's bars, a combo box's line edit, the browser's render widget) speak through their control.
QList<QWidget *> shownControls(QWidget &top)
{
    QList<QWidget *> controls;
    for (QWidget *widget : top.findChildren<QWidget *>()) {
        // isVisibleTo asks about visibility relative to top, so a control hidden itself or under a
        // hidden container is skipped even before top is on screen.
        if (!widget->isVisibleTo(&top))
            continue;
        QWidget *parent = widget->parentWidget();
        // A child of a combo box, scroll area, spin box or browser view, or a child of a scroll
        // area's direct child such as its viewport, belongs to that control and is judged through
        // it. The null check on parent guards the grandparent lookup.
        if (qobject_cast<QComboBox *>(parent) || qobject_cast<QAbstractScrollArea *>(parent) || qobject_cast<QAbstractSpinBox *>(parent)
            || qobject_cast<QWebEngineView *>(parent) || (parent && qobject_cast<QAbstractScrollArea *>(parent->parentWidget())))
            continue;
        // Only these kinds of control are collected. Containers such as frames are not, but
        // findChildren is recursive, so their children are still visited.
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget) || qobject_cast<QLineEdit *>(widget)
            || qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractItemView *>(widget)
            || qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<QWebEngineView *>(widget))
            controls << widget;
    }
    return controls;
}

// What does not fit in `top`, one line each; empty when all fits.
QStringList cutTexts(QWidget &top)
{
    QStringList cut;
    // Unnamed widgets are reported by class name, so each report line still points somewhere.
    const auto name = [](const QWidget *widget) {
        return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
    };
    for (QWidget *widget : shownControls(top)) {
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // A blank label draws nothing that could be cut.
            if (label->text().trimmed().isEmpty())
                continue;
            // contentsRect leaves out the frame and margins, so it is the room the text really
            // has.
            const QRect room = label->contentsRect();
            // A wrapping label can only run short in height. heightForWidth at its present width
            // gives the height the text needs; for example, 40 px given against 60 px needed is
            // reported as "40 of 60 px high".
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height())
                    cut << QStringLiteral("%1: %2 of %3 px high for \"%4\"").arg(name(label)).arg(label->height()).arg(needed).arg(label->text());
            } else if (label->textFormat() != Qt::RichText) {
                // Mnemonic marks are not drawn, so they are removed before measuring.
                const QString text = withoutMnemonic(label->text());
                int widest = 0;
                // Each line of a multi-line label is measured on its own, and only the widest has
                // to fit the width.
                for (const QString &line : text.split(u'\n'))
                    widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
                // A text already ending in the ellipsis character U+2026 and carrying a tooltip
                // counts as deliberately shortened, since the whole text can be read on hover.
                const bool elidedWithToolTip = text.contains(QChar(0x2026)) && !label->toolTip().isEmpty();
                if (widest > room.width() && !elidedWithToolTip)
                    cut << QStringLiteral("%1: %2 of %3 px wide for \"%4\"").arg(name(label)).arg(room.width()).arg(widest).arg(text);
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            // A button without text, such as an icon button, has nothing to cut.
            if (button->text().isEmpty())
                continue;
            // A check box or radio button may be wider than its text needs; a push or tool button's
            // frame may take a little of its hint's margin at the design size.
            // The text's line must fit the height; the hint's focus frame may be trimmed.
            const QSize needed = button->sizeHint();
            // Only push and tool buttons get the 8 px allowance. A check box or radio button gets
            // none.
            const int slack = qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button) ? 8 : 0;
            // A push button 92 px wide with a hint of 98 px passes, because 98 - 8 = 90 ≤ 92. A
            // check box of the same sizes fails. Independently, the button must be at least one
            // text line high.
            if (needed.width() - slack > button->width() || button->fontMetrics().height() > button->height())
                cut << QStringLiteral("%1: %2x%3 for a hint of %4x%5 (\"%6\")")
                           .arg(name(button)).arg(button->width()).arg(button->height())
                           .arg(needed.width()).arg(needed.height()).arg(button->text());
        }
    }
    return cut;
}

// Pairs of shown controls of one parent that lie over each other, one line each. The memos the
// main window keeps under its list of new entries are covered on purpose.
QStringList overlaps(QWidget &top)
{
    const auto name = [](const QWidget *widget) {
        return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
    };
    // Everything else from shownControls takes part in the pairing.
    QList<QWidget *> controls;
    for (QWidget *widget : shownControls(top))
        if (widget->objectName() != QLatin1String("Memo1") && widget->objectName() != QLatin1String("Memo2"))
            controls << widget;
    QStringList found;
    // Each unordered pair is checked once, because j starts past i. Four controls give six
    // comparisons.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget *a = controls.at(i);
            const QWidget *b = controls.at(j);
            // geometry() is in the parent's coordinates, so only siblings can be compared
            // rectangle to rectangle.
            if (a->parentWidget() != b->parentWidget())
                continue;
            // A label reaches as far as its text, not as far as its box.
            const auto drawn = [](const QWidget *widget) {
                // Wrapping and rich-text labels keep their whole box, because the text's extent is
                // not measured for them.
                const auto *label = qobject_cast<const QLabel *>(widget);
                if (!label || label->wordWrap() || label->textFormat() == Qt::RichText)
                    return widget->geometry();
                // For a plain label, the text's bounding box is laid out in its contents rectangle
                // with the label's own alignment. It is then moved by the label's position into
                // the parent's coordinates, the same space as a sibling's geometry().
                const QRect text = label->fontMetrics().boundingRect(label->contentsRect(), int(label->alignment()), withoutMnemonic(label->text()));
                return text.translated(label->pos());
            };
            // QRect::intersects needs a shared area, so controls that only touch at an edge do not
            // count as overlapping.
            if (drawn(a).intersects(drawn(b)))
                found << QStringLiteral("%1 over %2").arg(name(a), name(b));
        }
    }
    return found;
}

// Letters that more than one shown control of `top` takes as its mnemonic (Alt + letter).
QStringList sharedMnemonics(QWidget &top)
{
    // The key is the lower-case letter, so Alt+S and Alt+s count as one key. The value is the text
    // as shown, for the report.
    QMultiMap<QChar, QString> owners;
    for (QWidget *widget : shownControls(top)) {
        QString text;
        // A button's text always counts. A label's text counts only when it has a buddy to pass
        // the focus to.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            text = button->text();
        else if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy())
            text = label->text();
        // Literal "&&" pairs are dropped first, so they cannot be mistaken for a mark. For
        // example, "A && &B" becomes "A &B", and the letter taken is b.
        text.replace(QLatin1String("&&"), QString());
        const qsizetype mark = text.indexOf(u'&');
        // A trailing ampersand with no letter after it marks nothing.
        if (mark >= 0 && mark + 1 < text.size())
            owners.insert(text.at(mark + 1).toLower(), withoutMnemonic(text));
    }
    QStringList shared;
    // Each letter is looked at once. A letter held by two controls gives a line such as "Alt+S:
    // Speichern, Schließen".
    for (const QChar letter : owners.uniqueKeys())
        if (owners.count(letter) > 1)
            shared << QStringLiteral("Alt+%1: %2").arg(letter.toUpper(), QStringList(owners.values(letter)).join(QStringLiteral(", ")));
    return shared;
}

// Controls without a name a screen reader could read out.
QStringList unnamedControls(QWidget &top)
{
    QStringList unnamed;
    for (QWidget *widget : shownControls(top)) {
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->text().isEmpty())
            continue; // an icon or an empty line, nothing to read
        // The name comes from Qt's accessibility layer, which is what a screen reader is given,
        // rather than from objectName, which it never reads.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        // A missing interface counts as unnamed, and so does a name of blanks only.
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName());
    }
    return unnamed;
}

// Cells of `table` whose text the column cuts without the whole text on hover, and cell widgets
// (a row's candidate list) without a name or without the row's whole outcome on hover.
QStringList cutCells(QTableWidget &table)
{
    QStringList cut;
    // Every cell is measured with the table's font, and the metrics are built once.
    const QFontMetrics metrics(table.font());
    for (int column = 0; column < table.columnCount(); ++column) {
        // The header's size hint for a section is the width its title needs. A narrower column
        // cuts the title.
        const int needed = table.horizontalHeader()->sectionSizeHint(column);
        if (needed > table.columnWidth(column))
            cut << QStringLiteral("header \"%1\": %2 px for %3").arg(table.horizontalHeaderItem(column)->text()).arg(table.columnWidth(column)).arg(needed);
    }
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            const QTableWidgetItem *item = table.item(row, column);
            // A cell holding a widget, the row's candidate list, is not measured. It must have an
            // accessible name, and its tooltip must contain the text of any item under it, because
            // the widget covers that text.
            if (QWidget *widget = table.cellWidget(row, column)) {
                if (QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).trimmed().isEmpty())
                    cut << QStringLiteral("row %1: its list has no accessible name").arg(row);
                // Without an item under the widget there is no hidden text to demand on hover.
                if (item && !widget->toolTip().contains(item->text()))
                    cut << QStringLiteral("row %1: its list hides \"%2\"").arg(row).arg(item->text());
                continue;
            }
            // Empty or missing items draw no text.
            if (!item || item->text().isEmpty())
                continue;
            // The text's room: the column less the cell's margins and, in the first column, the tick.
            const QRect room = table.visualItemRect(item);
            // The needed width is the text's advance plus 8 px for the margins, plus the tick's
            // indicator width and another 8 px for checkable items. A 120 px text with a 13 px
            // indicator needs 149 px, so a 140 px cell fails unless the tooltip holds the whole
            // text.
            const int needed = metrics.horizontalAdvance(item->text()) + 8
                + (item->flags() & Qt::ItemIsUserCheckable ? table.style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8 : 0);
            if (needed > room.width() && !item->toolTip().contains(item->text()))
                cut << QStringLiteral("row %1 column %2: \"%3\" cut without its tooltip").arg(row).arg(column).arg(item->text());
        }
    }
    return cut;
}

// A long server answer, as the set-up dialog shows it after a refused login.
LoginFailed longLoginFailure()
{
    // Built fresh for each use. setUpDialogFitsInEveryState throws it from the set-up dialog's
    // login callback, and boxesFit shows its message() in one of its box rows. The long host,
    // database and user names make both texts long enough to wrap.
    return LoginFailed(LoginProblem::WrongPassword,
                       QStringLiteral("Anmeldung an der Logbuch-Datenbank steigheft_gemeinsam auf "
                                      "logbuch-server.bergsteigerverein-elbsandstein.example.org:5432 (Benutzer "
                                      "annaweiss) abgelehnt: Das Passwort passt nicht zum Benutzer annaweiss. Bitte "
                                      "Benutzer und Passwort prüfen."),
                       QStringLiteral("connection to server at \"logbuch-server.bergsteigerverein-elbsandstein.example.org\" "
                                      "(192.0.2.17), port 5432 failed: FATAL: password authentication failed for user "
                                      "\"annaweiss\""));
}

} // namespace

// Every test slot has a _data twin whose rows include the fontScale column. init reads that column
// and sets the application font before the slot builds its windows. cleanup puts the font back and
// clears the dialogs' and boxes' test hooks, so nothing set for one row reaches the next.
class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Seven set-up dialog states at two font sizes.
    void setUpDialogFitsInEveryState_data();
    void setUpDialogFitsInEveryState();
    // Runs at the default font only. It checks where the focus lands after a refused login.
    void setUpDialogPointsAtTheInputAtFault_data();
    void setUpDialogPointsAtTheInputAtFault();
    void mainWindowFits_data();
    void mainWindowFits();
    void gradeDialogFits_data();
    void gradeDialogFits();
    void boxesFit_data();
    void boxesFit();
    void batchReviewFits_data();
    void batchReviewFits();

private:
    // Runs the layout, overlap, mnemonic and naming checks on one shown window. A failing QVERIFY2
    // inside returns only from this helper, so the failure is recorded but the calling slot goes
    // on.
    void checkShown(QWidget &top, const QString &picture);

    // The application font as found at start. Every scale multiplies it, and cleanup restores it
    // after each row.
    QFont m_defaultFont;
};

void TestLayout::initTestCase()
{
    // Saved before any row changes the font, so a 1.5 row never scales an already scaled size.
    m_defaultFont = QApplication::font();
    // The second run (tests/ui/data/offscreen-hidpi.json) draws at twice the pixel ratio.
    if (qEnvironmentVariableIsSet("ZW_EXPECT_PIXEL_RATIO"))
        QCOMPARE(qApp->devicePixelRatio(), qEnvironmentVariable("ZW_EXPECT_PIXEL_RATIO").toDouble());
    // Set ZW_LAYOUT_PICTURES to a folder to look at every state checked here.
    if (qEnvironmentVariableIsSet("ZW_LAYOUT_PICTURES"))
        QDir().mkpath(qEnvironmentVariable("ZW_LAYOUT_PICTURES"));
}

void TestLayout::init()
{
    // Fetching in init works only because every _data function here declares a fontScale column. A
    // slot without one would fail here before it starts.
    QFETCH(double, fontScale);
    // On a screen set above 96 dots per inch the setting has made the font larger already.
    if (fontScale != 1.0 && qApp->primaryScreen()->logicalDotsPerInch() > 96)
        QSKIP("the screen's setting enlarges the font itself");
    // A 9 pt default at 1.5 becomes 13.5 pt. The font is set application-wide, so the windows the
    // slot builds are laid out with it.
    QFont font = m_defaultFont;
    font.setPointSizeF(m_defaultFont.pointSizeF() * fontScale);
    QApplication::setFont(font);
}

void TestLayout::cleanup()
{
    // Restored after every row, so the next row's init starts from the base font as well.
    QApplication::setFont(m_defaultFont);
    // The hooks are cleared because the one in boxesFit captures that slot's local flag by
    // reference and must not be called after the slot has returned.
    LogbookSetupDialog::setTestAnswer({});
    LogbookSetupDialog::setTestPathChooser({});
    MessageBoxes::setTestHook({});
}

void TestLayout::checkShown(QWidget &top, const QString &picture)
{
    // Waiting until the window is exposed lets the layouts give the controls their final geometry
    // before anything is measured.
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    // Pending events, such as layout requests raised by showing, are handled before measuring.
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("ZW_LAYOUT_PICTURES")) {
        QString file = picture;
        // Each run of characters other than ASCII letters and digits becomes one dash. For
        // example, "grade font @1.5" is saved as "grade-font-1-5.png".
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        top.grab().save(qEnvironmentVariable("ZW_LAYOUT_PICTURES") + u'/' + file + QStringLiteral(".png"));
    }
    // The checks run in this order, and the first failing one ends the helper, so later lists are
    // not reported in that run.
    const QStringList cut = cutTexts(top);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    const QStringList over = overlaps(top);
    QVERIFY2(over.isEmpty(), qPrintable(over.join(u'\n')));
    const QStringList shared = sharedMnemonics(top);
    QVERIFY2(shared.isEmpty(), qPrintable(shared.join(u'\n')));
    const QStringList unnamed = unnamedControls(top);
    QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("without an accessible name: ") + unnamed.join(QStringLiteral(", "))));
}

void TestLayout::setUpDialogFitsInEveryState_data()
{
    // QString::arg formats 1.0 as "1", so the tags read, for example, "first set-up @1" and "first
    // set-up @1.5".
    QTest::addColumn<double>("fontScale");
    QTest::addColumn<QString>("state");
    for (const double scale : {1.0, 1.5}) {
        for (const char *state : {"first set-up", "switch", "switch from an unopened logbook", "nothing chosen",
                                  "server fields missing", "login refused", "password file elsewhere"})
            QTest::newRow(qPrintable(QStringLiteral("%1 @%2").arg(QLatin1String(state)).arg(scale))) << scale << QString::fromLatin1(state);
    }
}

void TestLayout::setUpDialogFitsInEveryState()
{
    QFETCH(QString, state);
    // currentLogbook starts as std::nullopt, the first set-up. The password file starts as .pgpass
    // in the home folder.
    LogbookSetupDialog::Setting setting{QStringLiteral("/home/anna/.local/share/zackenwelt-import/demo-logbook.sqlite"),
                                        QDir::homePath() + QStringLiteral("/.pgpass"), std::nullopt};
    // "switch" sets a long current path. "switch from an unopened logbook" sets an empty string, a
    // value that is present but empty, which the dialog is expected to show as "kein Logbuch".
    if (state.startsWith(QLatin1String("switch")))
        setting.currentLogbook = state == QLatin1String("switch")
            ? QStringLiteral("/home/anna/Dokumente/Klettern/Steigheft seit 1998/logbuch-gemeinsam-mit-bernd.sqlite")
            : QString();
    if (state == QLatin1String("password file elsewhere"))
        setting.passwordFile = QStringLiteral("/srv/vereinsrechner/zugangsdaten/klettergruppe-sachsen/pgpass-anna");
    // Every login attempt throws the long failure, so any state that reaches the server login ends
    // as refused.
    LogbookSetupDialog dialog(setting, [](const LogbookSetupDialog::Request &) { throw longLoginFailure(); });
    dialog.show();
    // "nothing chosen" presses the set-up button with no way picked.
    if (state == QLatin1String("nothing chosen")) {
        QTest::mouseClick(findControl<QPushButton>(dialog, "SetUpButton"), Qt::LeftButton);
    } else if (state == QLatin1String("server fields missing")) {
        findControl<QRadioButton>(dialog, "WayServer")->setChecked(true);
        QTest::mouseClick(findControl<QPushButton>(dialog, "SetUpButton"), Qt::LeftButton);
    } else if (state == QLatin1String("login refused")) {
        findControl<QRadioButton>(dialog, "WayServer")->setChecked(true);
        for (const char *field : {"ServerHost", "ServerDatabase", "ServerUser", "ServerPassword"})
            findControl<QLineEdit>(dialog, field)->setText(QStringLiteral("x"));
        QTest::mouseClick(findControl<QPushButton>(dialog, "SetUpButton"), Qt::LeftButton);
        // The refused state must put the server's answer into the dialog's problem text before the
        // layout is checked.
        QVERIFY(dialog.problem().contains(QLatin1String("Antwort des Servers")));
    }
    checkShown(dialog, QStringLiteral("setup ") + QString::fromLatin1(QTest::currentDataTag()));

    // The grey note under the password never runs into the field above it.
    auto *note = findControl<QLabel>(dialog, "PasswordNote");
    auto *password = findControl<QLineEdit>(dialog, "ServerPassword");
    QVERIFY(note->geometry().top() >= password->geometry().bottom());
    // The note shows the password file with native separators and the home prefix replaced by
    // "~/". The default path shows as "~/.pgpass". The "password file elsewhere" path lies outside
    // the home folder and stays whole.
    QVERIFY(note->text().contains(QDir::toNativeSeparators(setting.passwordFile).replace(QDir::homePath() + u'/', QStringLiteral("~/"))));
    // currentLogbook is set for both switch states, the empty one included.
    if (setting.currentLogbook) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Logbuch wechseln"));
        QCOMPARE(withoutMnemonic(findControl<QPushButton>(dialog, "SetUpButton")->text()), QStringLiteral("Logbuch wechseln"));
        // An empty current logbook must read "kein Logbuch". Any other value must appear as given.
        QVERIFY(findControl<QLabel>(dialog, "CurrentLogbook")->text().contains(setting.currentLogbook->isEmpty()
                                                                                   ? QStringLiteral("kein Logbuch")
                                                                                   : *setting.currentLogbook));
    } else {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Logbuch einrichten"));
    }
}

void TestLayout::setUpDialogPointsAtTheInputAtFault_data()
{
    QTest::addColumn<double>("fontScale");
    QTest::addColumn<LoginProblem>("problem");
    QTest::addColumn<QString>("atFault");
    // Each row pairs a refusal reason with the line edit expected to take the focus, and runs at
    // the default font only.
    QTest::newRow("wrong password") << 1.0 << LoginProblem::WrongPassword << "ServerPassword";
    QTest::newRow("no password") << 1.0 << LoginProblem::NoPassword << "ServerPassword";
    QTest::newRow("unknown user") << 1.0 << LoginProblem::UnknownUser << "ServerUser";
    QTest::newRow("unknown database") << 1.0 << LoginProblem::UnknownDatabase << "ServerDatabase";
    QTest::newRow("server not reachable") << 1.0 << LoginProblem::NotReachable << "ServerHost";
    QTest::newRow("TLS required") << 1.0 << LoginProblem::TlsRequired << "ServerHost";
}

void TestLayout::setUpDialogPointsAtTheInputAtFault()
{
    QFETCH(LoginProblem, problem);
    QFETCH(QString, atFault);
    // The callback throws the row's LoginProblem with short texts, because only the focus is under
    // test here.
    LogbookSetupDialog dialog({QStringLiteral("/tmp/demo.sqlite"), QStringLiteral("/tmp/pgpass"), std::nullopt},
                              [problem](const LogbookSetupDialog::Request &) {
                                  throw LoginFailed(problem, QStringLiteral("Anmeldung abgelehnt."), QStringLiteral("FATAL"));
                              });
    dialog.show();
    // The dialog must be the active window, or the focus checks below could not see a focus
    // widget.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    findControl<QRadioButton>(dialog, "WayServer")->setChecked(true);
    for (const char *field : {"ServerHost", "ServerDatabase", "ServerUser", "ServerPassword"})
        findControl<QLineEdit>(dialog, field)->setText(QStringLiteral("eingabe"));
    // Through the keyboard: the default button takes Return.
    QTest::keyClick(findControl<QLineEdit>(dialog, "ServerHost"), Qt::Key_Return);

    // A refused login keeps the dialog open.
    QVERIFY(dialog.isVisible());
    auto *field = findControl<QLineEdit>(dialog, qPrintable(atFault));
    // The focus moves into the field to blame, and its whole text is selected, so the next
    // keystrokes replace it.
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->selectedText(), QStringLiteral("eingabe"));
}

void TestLayout::mainWindowFits_data()
{
    QTest::addColumn<double>("fontScale");
    QTest::addColumn<bool>("candidates");
    // The 1.5 scale is tried only with candidates shown.
    QTest::newRow("at start") << 1.0 << false;
    QTest::newRow("with candidates and a long path") << 1.0 << true;
    QTest::newRow("with candidates @1.5") << 1.5 << true;
}

void TestLayout::mainWindowFits()
{
    QFETCH(bool, candidates);
    LogbookFixture logbook;
    MessageRecorder messages;
    // The program's window is built on the fixture's logbook. The fixture, the recorder and the
    // program are local, so they end with the slot.
    Program program(logbook.open());
    MainWindow &window = program.window();
    if (candidates) {
        // The candidate state is produced by filling the displays directly rather than through an
        // import: two list entries, their headings, the new-route box, a summit and a route name.
        MainWindowDisplays &displays = window.displays();
        displays.candidates().addItem(QStringLiteral("Alter Weg"));
        displays.candidates().addItem(QStringLiteral("Südwestkante mit Einstieg von links"));
        displays.setVisible(Control::Candidates, true);
        displays.setVisible(Control::CandidatesHeading, true);
        displays.setVisible(Control::NewRouteHeading, true);
        displays.setVisible(Control::NewRouteBox, true);
        displays.summit().setText(QStringLiteral("Kiefernzahn, Hinterer"));
        displays.routeName().setText(QStringLiteral("Südwestkante mit Einstieg von links"));
        // A long logbook path and a history note test whether the status line keeps its texts
        // uncut.
        window.logbookLine().showLocation(
            QStringLiteral("/home/anna/Dokumente/Klettern/Steigheft seit 1998/Sicherungen/2024/logbuch-gemeinsam-mit-bernd-und-cleo.sqlite"));
        window.logbookLine().showHistoryNotKept(QStringLiteral("Der Verlauf /home/anna/.local/share/Zackenwelt Import/verlauf.sqlite "
                                                               "ist schreibgeschützt."));
    }
    window.show();
    checkShown(window, QStringLiteral("main ") + QString::fromLatin1(QTest::currentDataTag()));
}

void TestLayout::gradeDialogFits_data()
{
    QTest::addColumn<double>("fontScale");
    QTest::newRow("default font") << 1.0;
    QTest::newRow("font @1.5") << 1.5;
}

void TestLayout::gradeDialogFits()
{
    // The dialog is built with the full list from LogbookSchema::saxonGrades.
    GradeDialog dialog(LogbookSchema::saxonGrades());
    dialog.show();
    checkShown(dialog, QStringLiteral("grade ") + QString::fromLatin1(QTest::currentDataTag()));
}

void TestLayout::boxesFit_data()
{
    QTest::addColumn<double>("fontScale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("richText");
    const QString hint = firstStartHintHtml(
        QStringLiteral("HEFTBASIS"), QStringLiteral("/home/anna/.config/zackenwelt/logbook-engine.ini"),
        QStringLiteral("/home/anna/.local/share/zackenwelt-import/demo-logbook.sqlite"));
    // There are nine boxes per scale, eighteen rows in all, and only the first-start hint is rich
    // text.
    for (const double scale : {1.0, 1.5}) {
        const QString at = QStringLiteral(" @%1").arg(scale);
        QTest::newRow(qPrintable(QStringLiteral("first start") + at)) << scale << hint << true;
        QTest::newRow(qPrintable(QStringLiteral("comparison") + at))
            << scale << QStringLiteral("Letzte Steigheft Eintragung von 03.05.2021 18:22\r1 neue Eintragung gefunden") << false;
        QTest::newRow(qPrintable(QStringLiteral("no take-over") + at)) << scale << QStringLiteral("Keine Übernahme möglich!") << false;
        QTest::newRow(qPrintable(QStringLiteral("login refused") + at)) << scale << QString(longLoginFailure().message()) << false;
        QTest::newRow(qPrintable(QStringLiteral("no route page known") + at))
            << scale << QStringLiteral("Für dieses Logbuch kennt das Programm noch keine Wegseite.\r"
                                       "Es merkt sich jede Wegseite, die „Daten Übernehmen“ oder „Alle Wege "
                                       "dieser Seite“ einem Weg des Logbuchs zuordnet.")
            << false;
        QTest::newRow(qPrintable(QStringLiteral("routes without a known page") + at))
            << scale << SeenRoutesRun::unseenRoutesText(1234) << false;
        QTest::newRow(qPrintable(QStringLiteral("long run of seen pages") + at))
            << scale << SeenRoutesRun::longRunQuestion(8000, std::chrono::seconds(1)) << false;
        QTest::newRow(qPrintable(QStringLiteral("many links") + at))
            << scale << BatchTakeOver::manyLinksQuestion(3661, std::chrono::seconds(1)) << false;
        QTest::newRow(qPrintable(QStringLiteral("declined set-up") + at))
            << scale << QStringLiteral("Zackenwelt Import wird beendet, weil noch kein Logbuch eingerichtet ist.\n\nBeim "
                                       "nächsten Start bietet das Programm die Einrichtung wieder an.")
            << false;
    }
}

void TestLayout::boxesFit()
{
    QFETCH(QString, text);
    QFETCH(bool, richText);
    // Set by the hook. It stays false if no box reaches the hook, and the final check catches
    // that.
    bool checked = false;
    // The hook receives the box, shows it, checks it and closes it. It must run within the
    // MessageBoxes call below, because it writes to this slot's local flag.
    MessageBoxes::setTestHook([&](QMessageBox &box) {
        box.show();
        checkShown(box, QStringLiteral("box ") + QString::fromLatin1(QTest::currentDataTag()));
        if (richText) {
            // The box never breaks a command: each stands on its own lines, and the box is wide enough.
            auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            // The label's HTML is laid out again in a QTextDocument with the label's font and
            // width, so its line breaks can be counted.
            QTextDocument shown;
            shown.setDocumentMargin(0);
            shown.setDefaultFont(label->font());
            shown.setHtml(label->text());
            shown.setTextWidth(label->contentsRect().width());
            // The extra pixel absorbs rounding between the document's fractional width and the
            // label's whole pixels.
            QVERIFY2(shown.idealWidth() <= label->contentsRect().width() + 1,
                     qPrintable(QStringLiteral("%1 > %2").arg(shown.idealWidth()).arg(label->contentsRect().width())));
            int commands = 0;
            // Only blocks starting with one of the two command words are looked at.
            for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
                if (!block.text().startsWith(QLatin1String("zackenwelt-logbook")) && !block.text().startsWith(QLatin1String("mkdir")))
                    continue;
                ++commands;
                // A block may break only where its HTML forced a line separator. A command block
                // holding two separators must lay out in exactly three lines.
                QCOMPARE(block.layout()->lineCount(), int(block.text().count(QChar::LineSeparator)) + 1);
            }
            // The hint must hold exactly four such commands.
            QCOMPARE(commands, 4);
        }
        checked = true;
        box.close();
    });
    // The rich-text row goes through askRichText with two buttons. The other rows go through
    // MessageBoxes::show.
    if (richText)
        MessageBoxes::askRichText(nullptr, QStringLiteral("Zackenwelt Import"), QMessageBox::Information, text,
                                  {QStringLiteral("Logbuch &einrichten …"), QStringLiteral("&Abbrechen")});
    else
        MessageBoxes::show(nullptr, QStringLiteral("Fehler"), QMessageBox::Critical, text);
    QVERIFY(checked);
}

void TestLayout::batchReviewFits_data()
{
    QTest::addColumn<double>("fontScale");
    QTest::addColumn<bool>("save");
    for (const double scale : {1.0, 1.5}) {
        // Each scale is checked once before saving and once after saving.
        QTest::newRow(qPrintable(QStringLiteral("review @%1").arg(scale))) << scale << false;
        QTest::newRow(qPrintable(QStringLiteral("review after saving @%1").arg(scale))) << scale << true;
    }
}

void TestLayout::batchReviewFits()
{
    QFETCH(bool, save);
    LogbookFixture fixture;
    const QString moench = QStringLiteral("SSRA001");
    // Mönch gets two routes, Talweg with a stored dated entry and Nordkante with none. Leerer Turm
    // gets no route at all.
    fixture.addSummit(QStringLiteral("Mönch"), moench, QStringLiteral("SSRA"));
    fixture.addRoute(moench + QStringLiteral("001"), QStringLiteral("Talweg"), moench,
                     QStringLiteral("01.05.2021 10:00 Anna\r\nalt\r\n"));
    fixture.addRoute(moench + QStringLiteral("002"), QStringLiteral("Nordkante"), moench);
    fixture.addSummit(QStringLiteral("Leerer Turm"), QStringLiteral("SSRA002"), QStringLiteral("SSRA"));
    std::unique_ptr<Logbook> logbook = fixture.open();

    // A route page's body text as the browser gives it.
    const auto body = [](const QString &title, const QString &place) {
        return QStringList{QStringList{title, QStringLiteral("Weg-Details"), place, QStringLiteral("Kommentare"),
                                       QStringLiteral("01.05.2021 10:00 Anna"), QStringLiteral("alt"),
                                       QStringLiteral("02.06.2022 09:05 Bert"), QStringLiteral("neu"),
                                       QStringLiteral("Neuen Kommentar zu diesem Weg schreiben"), QStringLiteral("Impressum")}
                               .join(u'\n')};
    };
    const auto url = [](const QString &path) { return QUrl(QStringLiteral("http://127.0.0.1/wege/weg/") + path); };
    QList<BatchPage> pages;
    pages << examinePage(*logbook, url(QStringLiteral("1")), body(QStringLiteral("Talweg [VIIb]"), QStringLiteral("Mönch, Rathener Gebiet")));
    pages << examinePage(*logbook, url(QStringLiteral("2")),
                         body(QStringLiteral("Südwestkante mit Einstieg von links [VIIa]"), QStringLiteral("Mönch, Rathener Gebiet")));
    pages << examinePage(*logbook, url(QStringLiteral("3")),
                         body(QStringLiteral("Alter Weg über den Nordwestkamin [II]"), QStringLiteral("Leerer Turm, Rathener Gebiet")));
    pages << examinePage(*logbook,
                         QUrl(QStringLiteral("http://127.0.0.1/gipfel/rathener-gebiet/moench/kommentare-und-fotos-aller-wege-seit-1998?seite=2")),
                         {QStringLiteral("Gipfelbuch\nKommentare aller Wege\nImpressum")});
    // A Failed outcome is put together by hand, with a long problem and a detail.
    BatchPage failed;
    failed.url = url(QStringLiteral("4"));
    failed.outcome = BatchOutcome::Failed;
    failed.summit = QStringLiteral("Mönch");
    failed.route = QStringLiteral("Westweg");
    failed.problem = QStringLiteral("Das Logbuch konnte die Einträge des Weges nicht lesen, weil die Verbindung zur Datenbank "
                                    "während des Lesens abgebrochen ist");
    failed.detail = QStringLiteral("server closed the connection unexpectedly: This probably means the server terminated "
                                   "abnormally before or while processing the request.");
    pages << failed;
    pages << examinePage(*logbook, url(QStringLiteral("5")),
                         body(QStringLiteral("Ostpfeiler [VIIb]"), QStringLiteral("Mönch, Rathener Gebiet")));
    // The first page was read where the site moved it.
    pages[0].movedFrom = url(QStringLiteral("alt/1"));
    // The outcomes follow from the fixture. Talweg exists with an older entry. The Südwestkante
    // and Ostpfeiler pages name routes unknown on a summit that has routes. Leerer Turm has none.
    // The comment page is no route page.
    const QList<BatchOutcome> expected{BatchOutcome::NewComments, BatchOutcome::Candidates, BatchOutcome::NewRoute,
                                       BatchOutcome::NotARoutePage, BatchOutcome::Failed, BatchOutcome::Candidates};
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(int(pages.at(row).outcome), int(expected.at(row)));

    DisplayDoubles reports;
    BatchReviewDialog review(pages, 12, *logbook, reports);
    review.show();
    auto *table = findControl<QTableWidget>(review, "BatchRows");
    // Row 1, the Candidates row, must have a candidate list.
    QVERIFY(review.candidateList(1));
    if (save) {
        // When saving, the summary box is checked through the same hook, and row 0 must be ticked
        // beforehand and recorded as saved afterwards.
        bool summaryChecked = false;
        MessageBoxes::setTestHook([&](QMessageBox &box) {
            box.show();
            checkShown(box, QStringLiteral("batch summary ") + QString::fromLatin1(QTest::currentDataTag()));
            summaryChecked = true;
            box.close();
        });
        QVERIFY(review.isTicked(0));
        review.saveTicked();
        QVERIFY(summaryChecked);
        QVERIFY(review.lastSave(0));
    }
    // "Neuer Weg" chosen in a row with candidates.
    QComboBox *list = review.candidateList(5);
    QVERIFY(list);
    list->setCurrentIndex(list->findText(QStringLiteral("Neuer Weg")));
    emit list->activated(list->currentIndex());
    QCOMPARE(int(review.pages().at(5).outcome), int(BatchOutcome::NewRoute));
    // The row with the long reason is selected: its whole outcome shows below the table.
    table->selectRow(4);
    QVERIFY(findControl<QLabel>(review, "BatchDetail")->text().contains(failed.detail));
    checkShown(review, QStringLiteral("batch ") + QString::fromLatin1(QTest::currentDataTag()));
    // Cells are checked after the window check, with row 5 already switched.
    const QStringList cut = cutCells(*table);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    // The new route's row selected: the text it is stored with shows below the table.
    table->selectRow(5);
    QVERIFY(!findControl<QPlainTextEdit>(review, "BatchNewComments")->toPlainText().isEmpty());
    checkShown(review, QStringLiteral("batch Neuer Weg ") + QString::fromLatin1(QTest::currentDataTag()));

    // Tab walks round the window and comes back to the table; the row's list is reached from it.
    QApplication::setActiveWindow(&review);
    // The walk starts at the table and stops on its return, or after 20 presses if the chain never
    // comes back.
    table->setFocus(Qt::TabFocusReason);
    QStringList walked{QStringLiteral("BatchRows")};
    QList<QWidget *> lists;
    do {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
        // Each focused candidate list is kept, to check later that the lists are reached in row
        // order.
        if (walked.last() == QLatin1String("BatchCandidates"))
            lists << QApplication::focusWidget();
    } while (walked.last() != QLatin1String("BatchRows") && walked.size() < 20);
    QStringList order{QStringLiteral("BatchRows")};
    // One list is expected for each row that still has a candidate list, in row order.
    for (int row = 0; row < table->rowCount(); ++row)
        if (review.candidateList(row))
            order << QStringLiteral("BatchCandidates");
    order << QStringLiteral("BatchDetailArea") << QStringLiteral("BatchNewComments") << QStringLiteral("BatchSave")
             << QStringLiteral("BatchClose") << QStringLiteral("BatchRows");
    // A disabled Save button takes no focus, so it is dropped from the expected order.
    if (!review.findChild<QPushButton *>(QStringLiteral("BatchSave"))->isEnabled())
        order.removeOne(QStringLiteral("BatchSave"));
    QCOMPARE(walked.join(u' '), order.join(u' '));
    // The n-th list reached by Tab must be the list of the n-th row that has one. value() yields
    // null for a list never reached, so a short walk fails the comparison.
    for (int row = 0, seen = 0; row < table->rowCount(); ++row)
        if (QComboBox *rowList = review.candidateList(row))
            QCOMPARE(lists.value(seen++), rowList);
}

ZW_UI_TEST_MAIN(TestLayout)
#include "tst_layout.moc"
