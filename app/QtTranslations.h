#pragma once

#include <QStringList>

class QCoreApplication;

// Qt's own texts (the file dialog, the standard buttons, the browser's context menu) in German,
// from the translations Debian ships (qt6-translations-l10n) in Qt's translations folder. A
// catalogue that is missing or damaged is logged and skipped: the program then runs with Qt's
// English texts. Returns the catalogues installed, by file name ("qtbase_de.qm", ...).
QStringList installGermanQtTranslations(QCoreApplication &application);

// The same from a given folder, for tests.
QStringList installGermanQtTranslations(QCoreApplication &application, const QString &folder);
