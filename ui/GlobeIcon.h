#pragma once

#include <QIcon>

// The 16 x 16 globe of the connect button, drawn rather than loaded, with a greyed variant for
// the disabled state.
QIcon globeIcon();
