/*
 * Defines the logging category that the import's swallowed failures go to.
 */
#include "import/ImportLog.h"

Q_LOGGING_CATEGORY(lcImport, "zackenwelt.import")
