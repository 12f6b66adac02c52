#pragma once

#include "logbook/Logbook.h"

#include <memory>

// Opens the logbook that the alias names in the engine configuration (see EngineConfig),
// resolving the alias once: whoever holds the result works on that logbook, whatever the
// configuration says later. Throws EngineError naming what failed: the configuration, the alias,
// its driver or location, the logbook itself. Tables are not checked here; a missing one fails
// the first call that needs it, naming it.
std::unique_ptr<Logbook> openLogbook(const QString &alias);
