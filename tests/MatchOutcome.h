#pragma once

#include "import/ImportWorkflow.h"

// A take-over's match as one text, for tables of cases: the route key (empty for a new route), or
// SummitMissing when the page's summit is not in the logbook.
inline const QString SummitMissing = QStringLiteral("(Gipfel fehlt)");

inline QString matchOutcome(const ImportWorkflow &workflow)
{
    return workflow.summitMissing() ? SummitMissing : workflow.routeKey();
}
