#include "import/BatchSave.h"

#include "import/CommentsToAppend.h"
#include "import/ImportLog.h"
#include "import/MemoText.h"
#include "logbook/Logbook.h"

namespace {

BatchSave failed(const QString &problem)
{
    BatchSave save;
    save.problem = problem;
    return save;
}

} // namespace

BatchSave saveNewComments(Logbook &logbook, const BatchPage &page)
{
    if (!savableInBatch(page) || page.reg.isEmpty())
        return failed(QStringLiteral("Nur neue Einträge eines bekannten Weges werden hier gespeichert"));

    Comparison now;
    QString comparisonFailure;
    bool routeFound = false;
    try {
        routeFound = logbook.appendComments(page.reg, [&](const QString &stored) -> QString {
            try {
                return commentsToAppend(stored, page.commentLines, now);
            } catch (const Failure &failure) {
                comparisonFailure = failure.message();
                return QString();
            }
        });
    } catch (const Failure &failure) {
        qCWarning(lcImport) << "batch: saving" << page.reg << "failed:" << failure.message();
        return failed(failure.message());
    } catch (const std::exception &error) {
        qCWarning(lcImport) << "batch: saving" << page.reg << "failed:" << error.what();
        return failed(QString::fromLocal8Bit(error.what()));
    }
    if (!routeFound)
        return failed(QStringLiteral("Der Weg %1 ist nicht mehr im Steigheft").arg(page.reg));
    if (!comparisonFailure.isEmpty()) {
        qCWarning(lcImport) << "batch: comparison at saving" << page.reg << "failed:" << comparisonFailure;
        return failed(QStringLiteral("Der Vergleich mit dem Steigheft ist fehlgeschlagen; es wurde nichts gespeichert"));
    }

    BatchSave save;
    save.newestStored = now.newestStored;
    save.savedCount = now.newCount;
    if (now.newCount == 0)
        save.outcome = BatchSave::Outcome::NothingNew;
    else if (now.newLines != page.newLines)
        save.outcome = BatchSave::Outcome::SavedNewer;
    else
        save.outcome = BatchSave::Outcome::Saved;
    return save;
}

QString saveText(const BatchSave &save)
{
    switch (save.outcome) {
    case BatchSave::Outcome::Saved:
        return QStringLiteral("%1 Einträge gespeichert").arg(save.savedCount);
    case BatchSave::Outcome::SavedNewer:
        if (save.newestStored.isEmpty())
            return QStringLiteral("Steigheft inzwischen geändert; %1 Einträge gespeichert").arg(save.savedCount);
        return QStringLiteral("Steigheft inzwischen geändert (letzte Eintragung von %1); %2 neuere Einträge gespeichert")
            .arg(save.newestStored)
            .arg(save.savedCount);
    case BatchSave::Outcome::NothingNew:
        return QStringLiteral("nichts Neues: schon im Steigheft (letzte Eintragung von %1)").arg(save.newestStored);
    case BatchSave::Outcome::Failed:
        return QStringLiteral("fehlgeschlagen: ") + save.problem;
    }
    return QString();
}
