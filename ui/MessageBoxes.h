#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// The program's modal message boxes: a caption, an icon, a text and one "OK" button.
namespace MessageBoxes {

// Shows the box and returns when the user has closed it. A "\r" in the text breaks the line.
void show(QWidget *parent, const QString &caption, QMessageBox::Icon icon, const QString &text);

// For tests: while a hook is set, each box is built and handed to it instead of being shown.
using Hook = std::function<void(QMessageBox &box)>;
void setTestHook(Hook hook);

// Whether ZACKENWELT_TEST_AUTO_ANSWER=1 asks the boxes to print themselves to stderr and
// return at once, for tests that run the whole program.
bool autoAnswerRequested();

} // namespace MessageBoxes
