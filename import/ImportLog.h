#pragma once

#include <QLoggingCategory>

// Causes that the import swallows on purpose (the comparison's catch-all, a failure while closing)
// go here, so that they are not lost.
Q_DECLARE_LOGGING_CATEGORY(lcImport)
