#pragma once

#include "logbook/InterruptedSave.h"
#include "logbook/Logbook.h"

#include <memory>
#include <optional>

// Opens the logbook that the alias names in the engine configuration (see EngineConfig),
// resolving the alias once: whoever holds the result works on that logbook, whatever the
// configuration says later. Throws EngineError naming what failed: the configuration, the alias,
// its driver or location, the logbook itself. Tables are not checked here; a missing one fails
// the first call that needs it, naming it.
//
// An interrupted save that the opening had to leave as it is (Paradox tables changed since) is put
// into `setAside` for the caller to tell the user, and the logbook opens; without `setAside` the
// opening fails with that notice.
std::unique_ptr<Logbook> openLogbook(const QString &alias, std::optional<InterruptedSave> *setAside = nullptr);
