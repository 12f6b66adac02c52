/*
 * Wraps the logbook that openParadoxLogbook builds from the Paradox tables in a folder. Every
 * Logbook call is forwarded to it unchanged, except routeKeys, which reads the folder's wege.DB
 * directly on each call. openParadoxStore opens the tables' logbook first, passing setAside
 * through, and then wraps it together with the folder.
 */
#include "stores/ParadoxStore.h"

#include "paradox/ParadoxLogbook.h"
#include "paradox/ParadoxTable.h"

#include <algorithm>

namespace {

class ParadoxStore : public Logbook
{
public:
    ParadoxStore(std::unique_ptr<Logbook> tables, QString folder)
        : m_tables(std::move(tables))
        , m_folder(std::move(folder))
    {
    }

    QString location() const override { return m_tables->location(); }
    std::optional<QString> findSummit(const QString &name) override { return m_tables->findSummit(name); }
    QList<RouteRow> routesOfSummit(const QString &summitKey) override { return m_tables->routesOfSummit(summitKey); }
    QStringList routeKeysNamed(const QString &summitKey, const QString &name) override
    {
        return m_tables->routeKeysNamed(summitKey, name);
    }
    std::optional<QString> storedComments(const QString &reg) override { return m_tables->storedComments(reg); }
    bool appendComments(const QString &reg, const std::function<QString(const QString &stored)> &decide) override
    {
        return m_tables->appendComments(reg, decide);
    }
    std::optional<QString> greatestRouteKey(const QString &summitKey) override
    {
        return m_tables->greatestRouteKey(summitKey);
    }
    void storeNewRoute(const NewRouteRecord &route) override { m_tables->storeNewRoute(route); }
    QStringList grades() override { return m_tables->grades(); }
    ConditionalChange replaceComments(const QString &reg,
                                      const std::function<std::optional<QString>(const QString &stored)> &decide) override
    {
        return m_tables->replaceComments(reg, decide);
    }
    ConditionalChange deleteRoute(const QString &reg, const std::function<bool(const NewRouteRecord &stored)> &decide) override
    {
        return m_tables->deleteRoute(reg, decide);
    }

    // Opens wege.DB afresh on every call, so keys written since the last call are included. A
    // missing table or a missing REG field throws EngineError rather than returning an empty list.
    // An empty table gives an empty list.
    QStringList routeKeys() override
    {
        const QString path = findTableFile(m_folder, QStringLiteral("wege.DB"));
        if (path.isEmpty())
            throw EngineError(QStringLiteral("Die Tabelle wege.DB fehlt im Ordner %1.").arg(m_folder));
        const ParadoxTable table(path);
        const int reg = table.fieldIndex(QStringLiteral("REG"));
        if (reg < 0)
            throw EngineError(QStringLiteral("Der Tabelle %1 fehlt das Feld REG.").arg(path));
        QStringList keys;
        // Every record is read, but only its REG text is kept.
        for (const QByteArray &record : table.allRecords())
            keys.append(table.text(record, reg));
        // The table's order is that of its key, which is not code point order for every key.
        std::sort(keys.begin(), keys.end());
        return keys;
    }

private:
    // Serves every call except routeKeys. Each forwarded call dereferences it, so it must be
    // non-null.
    std::unique_ptr<Logbook> m_tables;
    // The folder searched for wege.DB on each routeKeys call, and named in the error when the
    // table is missing.
    QString m_folder;
};

} // namespace

std::unique_ptr<Logbook> openParadoxStore(const QString &folder, std::optional<InterruptedSave> *setAside)
{
    // The same folder goes both to openParadoxLogbook and to the wrapper, which uses it only for
    // routeKeys.
    return std::make_unique<ParadoxStore>(openParadoxLogbook(folder, setAside), folder);
}
