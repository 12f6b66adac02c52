#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// The program's modal message boxes: a caption, an icon, a text and one "OK" button.
namespace MessageBoxes {

// Shows the box and returns when the user has closed it. A "\r" in the text breaks the line.
void show(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &text);

// Shows a question with the buttons "Ja" and "Nein"; true when the user chose "Ja". Closing the
// box otherwise means "Nein".
bool ask(QWidget *parent, const QString &caption, const QString &text);

// For tests and the start-up measurement: while a hook is set, each box is built and handed to
// it instead of being shown; a hook answers a question by clicking one of its buttons. Only code linked into the program can set it.
using Hook = std::function<void(QMessageBox &box)>;
void setTestHook(Hook hook);

} // namespace MessageBoxes
