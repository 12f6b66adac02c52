#pragma once

#include "logbook/InterruptedSave.h"
#include "logbook/Logbook.h"

#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

// A logbook set up and opened, with the grade list read from it, and an interrupted save that the
// opening had to leave as it is, for the user to be told once the window shows the logbook.
struct OpenedLogbook
{
    std::unique_ptr<Logbook> logbook;
    QStringList grades;
    std::optional<InterruptedSave> setAside;
};

// Shows the set-up dialog for the alias. Each choice is first opened read-only and checked; then a
// server's password goes to libpq's password file, the logbook is opened and its routes and grade
// list are read, and only then is the alias written, in the form the logbook tool writes. A problem
// on the way is shown in the dialog and the user can choose again. None after "Abbrechen".
// `currentLogbook` names the logbook open now when the user switches from it (empty when it could
// not be opened); none at the first set-up.
std::optional<OpenedLogbook> setUpLogbook(const QString &alias, QWidget *parent,
                                          const std::optional<QString> &currentLogbook = std::nullopt);

// The first start without the alias: a box says that the alias is missing and where the
// configuration lives, and offers the set-up. None when the user declines it or cancels the dialog.
std::optional<OpenedLogbook> setUpAtFirstStart(const QString &alias);
