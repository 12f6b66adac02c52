#pragma once

#include <QString>

// Sort order of route names in the candidate list: without regard to case, German letters beside
// their base letter (ä after a, before b).
bool germanNameLess(const QString &left, const QString &right);
