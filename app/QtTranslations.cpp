#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcQtTranslations, "zackenwelt.app.translations")

QStringList installGermanQtTranslations(QCoreApplication &application)
{
    return installGermanQtTranslations(application, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QStringList installGermanQtTranslations(QCoreApplication &application, const QString &folder)
{
    // qtbase holds the widgets' texts, qtwebengine the browser's context menu; the meta catalogue
    // qt_de.qm would also pull in modules the program does not use.
    QStringList installed;
    for (const QString &catalogue : {QStringLiteral("qtbase_de"), QStringLiteral("qtwebengine_de")}) {
        auto *translator = new QTranslator(&application);
        if (!translator->load(catalogue, folder) || !QCoreApplication::installTranslator(translator)) {
            qCInfo(lcQtTranslations) << "no German translation" << catalogue << "in" << folder;
            delete translator;
            continue;
        }
        installed.append(catalogue + QStringLiteral(".qm"));
    }
    return installed;
}
