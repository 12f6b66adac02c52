#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The program's modal message boxes: a caption, an icon, a text and one "OK" button.
namespace MessageBoxes {

// Shows the box and returns when the user has closed it. A "\r" in the text breaks the line.
void show(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &text);

// Shows a question with the buttons "Ja" and "Nein"; true when the user chose "Ja". Closing the
// box otherwise means "Nein".
bool ask(QWidget *parent, const QString &caption, const QString &text);

// Shows the box with the buttons in the given order and returns the index of the one pressed; the
// last button also answers Escape and the close box. -1 when no button was pressed (a test hook
// that answers nothing).
int ask(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &text, const QStringList &buttons);

// As ask() above, for a text in Qt's rich text, where a line that must stay whole (a command to
// copy) can be kept from breaking.
int askRichText(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &html,
                const QStringList &buttons);

// For tests and the start-up measurement: while a hook is set, each box is built and handed to
// it instead of being shown; a hook answers ask() by clicking one of the box's buttons. Only code linked into the program can set it.
using Hook = std::function<void(QMessageBox &box)>;
void setTestHook(Hook hook);

} // namespace MessageBoxes
