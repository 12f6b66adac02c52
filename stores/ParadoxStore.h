#pragma once

#include "logbook/InterruptedSave.h"
#include "logbook/Logbook.h"

#include <memory>
#include <optional>

// The Paradox store as the program opens it: the logbook of Paradox tables in `folder`
// (openParadoxLogbook, with its handling of an interrupted save), and beside it the list of its
// route keys, read from the key field of wege.DB alone (no memo is read). Every other call goes
// to the tables' logbook as it is.
std::unique_ptr<Logbook> openParadoxStore(const QString &folder, std::optional<InterruptedSave> *setAside = nullptr);
