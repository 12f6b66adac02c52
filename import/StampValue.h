#pragma once

#include <QString>

// A comment stamp "dd.mm.yyyy hh:mm" as minutes on a plain calendar (Julian day count), so stamps
// compare to the minute, free of time zones and daylight saving. Only the strict form reads; any
// other text, or a date or time of day that does not exist, is a Failure.
qint64 stampMinutes(const QString &stamp);
