#pragma once

#include <QList>

class QWidget;

// Moves the keyboard focus to the next (or previous) control of `chain` that can take it now
// (shown, enabled, reached by Tab), round from the last to the first. The focus may be in a
// control of the chain or in a part of one (a browser's page). False, and nothing moved, when the
// focus is in none of them: the window's own order applies then.
//
// Qt keeps one Tab chain per window and rearranges it whenever a control is made later (a
// browser's page, a list in a table's row); a window that overrides focusNextPrevChild with this
// keeps its reading order whatever was made when.
bool moveFocusAlong(const QList<QWidget *> &chain, bool next);
