/*
 * Builds every modal box the same way: a text format, fixed button labels, explicit default and
 * escape buttons, and then either exec() or a hand-over to the test hook. While a hook is set, no
 * box is shown, and the answer is whichever button the hook clicked, if it clicked any.
 */
#include "ui/MessageBoxes.h"

#include <QList>
#include <QPushButton>

namespace MessageBoxes {

namespace {

Hook &testHook()
{
    static Hook hook;
    return hook;
}

} // namespace

void setTestHook(Hook hook)
{
    // Setting an empty Hook clears it, because each caller tests the function for emptiness before
    // calling it.
    testHook() = std::move(hook);
}

namespace {

QString shownText(QString text)
{
    // The messages break their lines with CR; the box breaks at LF.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

} // namespace

bool ask(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, shownText(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    // "Nein" as default and escape button means Enter, Escape and the close box all answer false.
    // A hook that clicks nothing leaves clickedButton() null, which also gives false.
    box.setDefaultButton(no);
    box.setEscapeButton(no);

    if (testHook())
        testHook()(box);
    else
        box.exec();
    return box.clickedButton() == yes;
}

void show(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, caption, shownText(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);

    if (testHook()) {
        testHook()(box);
        return;
    }
    box.exec();
}

namespace {

int askIn(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &text,
          Qt::TextFormat format, const QStringList &buttons)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    box.setTextFormat(format);
    QList<QPushButton *> added;
    for (const QString &label : buttons)
        added.append(box.addButton(label, QMessageBox::AcceptRole));
    if (!added.isEmpty()) {
        box.setDefaultButton(added.first());
        // With a single button, that button is both the default and the escape button.
        box.setEscapeButton(added.last());
    }

    if (testHook())
        testHook()(box);
    else
        box.exec();
    // Example: for the buttons ["A","B","C"], Escape makes C the clicked button and the result is
    // 2. With no click, clickedButton() is null and indexOf gives -1.
    return int(added.indexOf(box.clickedButton()));
}

} // namespace

int ask(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &text, const QStringList &buttons)
{
    return askIn(parent, caption, icon, shownText(text), Qt::PlainText, buttons);
}

int askRichText(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &html,
                const QStringList &buttons)
{
    // The HTML is passed unchanged, without the CR conversion that the plain-text boxes get.
    return askIn(parent, caption, icon, html, Qt::RichText, buttons);
}

} // namespace MessageBoxes
