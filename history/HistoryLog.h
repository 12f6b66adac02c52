#pragma once

#include <QLoggingCategory>

// Causes the history swallows on purpose (a damaged row skipped, a file set aside).
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
