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
    testHook() = std::move(hook);
}

void show(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &text)
{
    // The messages break their lines with CR; the box breaks at LF.
    QString shownText = text;
    shownText.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');

    QMessageBox box(icon, caption, shownText, QMessageBox::NoButton, parent);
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

int ask(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &text, const QStringList &buttons)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton *> added;
    for (const QString &label : buttons)
        added.append(box.addButton(label, QMessageBox::AcceptRole));
    if (!added.isEmpty()) {
        box.setDefaultButton(added.first());
        box.setEscapeButton(added.last());
    }

    if (testHook())
        testHook()(box);
    else
        box.exec();
    return int(added.indexOf(box.clickedButton()));
}

} // namespace MessageBoxes
