#include "paradox/ParadoxLogbook.h"

#include "logbook/NewRouteRow.h"

#include "paradox/FamilyLock.h"
#include "paradox/KeyOrder.h"
#include "paradox/ParadoxTable.h"
#include "paradox/SaveJournal.h"
#include "paradox/SecondaryIndex.h"
#include "paradox/TableChange.h"

#include <QDir>
#include <QHash>
#include <QLoggingCategory>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcParadox, "zackenwelt.paradox")

namespace {

const QString WegeFile = QStringLiteral("wege.db");
const QString GipfelFile = QStringLiteral("gipfel.db");
const QString GradeFile = QStringLiteral("grade.db");

class ParadoxLogbook : public Logbook
{
public:
    ParadoxLogbook(const QString &folder, std::optional<InterruptedSave> *setAside)
        : m_folder(QDir(folder).absolutePath())
    {
        if (!QFileInfo(m_folder).isDir())
            throw EngineError(QStringLiteral("Der Ordner %1 des Logbuchs existiert nicht.").arg(m_folder));
        for (const QString &name : {WegeFile, GipfelFile, GradeFile}) {
            const QString path = findTableFile(m_folder, name);
            if (path.isEmpty())
                throw EngineError(QStringLiteral("Die Tabelle %1 fehlt im Ordner %2.").arg(name, m_folder));
            m_tables.insert(name, {path, ParadoxTable::siblingOf(path, QStringLiteral(".px")), ParadoxTable::siblingOf(path, QStringLiteral(".mb"))});
        }
        if (QFileInfo::exists(SaveJournal::journalPath(m_folder))) {
            // Rolled back only under the locks: a running save of another process keeps its journal.
            // A journal that is set aside (the tables were changed since) is handed to the caller,
            // who tells the user; without a place for it, it ends the opening with its notice. The
            // next opening goes on as usual.
            try {
                FamilyLock lock(m_folder, familyFiles());
                if (SaveJournal::recover(m_folder))
                    qCWarning(lcParadox) << "an interrupted save was rolled back in" << m_folder;
            } catch (const SaveJournal::SetAside &aside) {
                if (!setAside)
                    throw;
                *setAside = aside.save();
            } catch (const EngineError &error) {
                // Reading may go on; the next save retries the rollback before it writes.
                qCWarning(lcParadox) << "interrupted save not rolled back yet:" << error.message();
            }
        }
        const ParadoxTable wege = open(WegeFile);
        m_reg = requiredField(wege, QStringLiteral("REG"));
    }

    ~ParadoxLogbook() override
    {
        // The journal the last save left for the next one goes with the logbook; a save of
        // another process that holds the locks now keeps it.
        if (!QFileInfo::exists(SaveJournal::journalPath(m_folder)))
            return;
        try {
            const FamilyLock lock(m_folder, familyFiles(), std::chrono::milliseconds(0));
            SaveJournal::removeInvalid(m_folder);
        } catch (const EngineError &error) {
            qCWarning(lcParadox) << "journal of the last save left beside the tables:" << error.message();
        }
    }

    QString location() const override { return m_folder; }

    std::optional<QString> findSummit(const QString &name) override
    {
        const ParadoxTable gipfel = open(GipfelFile);
        const int nameField = requiredField(gipfel, QStringLiteral("Gipfel"));
        const int keyField = requiredField(gipfel, QStringLiteral("REG_RGGNr"));
        const int regionField = requiredField(gipfel, QStringLiteral("REG_RG"));
        const QString wanted = name.toCaseFolded();
        std::optional<QString> found;
        const ParadoxField &nameDefinition = gipfel.header().fields[nameField];
        const ParadoxField &regionDefinition = gipfel.header().fields[regionField];
        const bool rawFilter = nameDefinition.letter == 'A' && regionDefinition.letter == 'A';
        gipfel.walk(0, [&](const QByteArray &record) {
            // Single-byte text: a name of another length cannot match (simple case folding keeps
            // the length), and "SS" is the same two bytes in every code page.
            if (rawFilter && (!record.mid(regionDefinition.offset, 2).startsWith("SS")
                              || qstrnlen(record.constData() + nameDefinition.offset, nameDefinition.width) != size_t(wanted.size())))
                return true;
            if (gipfel.text(record, regionField).startsWith(QLatin1String("SS"))
                && gipfel.text(record, nameField).toCaseFolded() == wanted)
                found = gipfel.text(record, keyField);
            return !found;
        });
        return found;
    }

    QList<RouteRow> routesOfSummit(const QString &summitKey) override
    {
        const ParadoxTable wege = open(WegeFile);
        const int nameField = requiredField(wege, QStringLiteral("Weg"));
        const int summitField = requiredField(wege, QStringLiteral("REG_RGGNr"));
        QList<RouteRow> routes;
        keysFrom(wege, summitKey, [&](const QByteArray &record, const QString &reg) {
            if (wege.text(record, summitField) == summitKey)
                routes.append({reg, wege.text(record, nameField)});
        });
        std::sort(routes.begin(), routes.end(), [](const RouteRow &a, const RouteRow &b) { return a.reg < b.reg; });
        return routes;
    }

    QStringList routeKeysNamed(const QString &summitKey, const QString &name) override
    {
        QStringList keys;
        for (const RouteRow &route : routesOfSummit(summitKey))
            if (route.name == name)
                keys.append(route.reg);
        return keys;
    }

    std::optional<QString> storedComments(const QString &reg) override
    {
        const ParadoxTable wege = open(WegeFile);
        const int tippField = requiredField(wege, QStringLiteral("Tipp"));
        const std::optional<TableChange::Location> location = TableChange::locate(wege, reg);
        if (!location)
            return std::nullopt;
        return wege.text(location->block.record(location->index, wege.header().recordSize), tippField);
    }

    bool appendComments(const QString &reg, const std::function<QString(const QString &)> &decide) override
    {
        const SecondaryIndex::Beside beside = besideWege();
        const FamilyLock lock(m_folder, familyFiles(beside));
        recoverBeforeSaving();
        const ParadoxTable wege = open(WegeFile);
        refuseUnwritable(wege, beside);
        const int tippField = requiredField(wege, QStringLiteral("Tipp"));
        const std::optional<TableChange::Location> location = TableChange::locate(wege, reg);
        if (!location)
            return false;
        const QByteArray record = location->block.record(location->index, wege.header().recordSize);
        const QString stored = wege.text(record, tippField);
        const QString appended = decide(stored);
        if (!appended.isEmpty())
            SaveJournal::apply(m_folder, TableChange::replaceField(wege, *location, tippField, stored + appended, beside.indexes),
                               savedRoute(reg, textOf(wege, record, QStringLiteral("REG_RGGNr")), textOf(wege, record, QStringLiteral("Weg"))));
        return true;
    }

    std::optional<QString> greatestRouteKey(const QString &summitKey) override
    {
        const ParadoxTable wege = open(WegeFile);
        std::optional<QString> greatest;
        keysFrom(wege, summitKey, [&](const QByteArray &, const QString &reg) {
            if (!greatest || reg > *greatest)
                greatest = reg;
        });
        return greatest;
    }

    void storeNewRoute(const NewRouteRecord &route) override
    {
        NewRouteRow::refuseWithoutKeys(route);
        const SecondaryIndex::Beside beside = besideWege();
        const FamilyLock lock(m_folder, familyFiles(beside));
        recoverBeforeSaving();
        const ParadoxTable wege = open(WegeFile);
        refuseUnwritable(wege, beside);
        if (!beside.validity.isEmpty())
            throw EngineError(QStringLiteral("In die Tabelle %1 wird kein neuer Weg geschrieben: sie hat Gültigkeitsregeln (%2), "
                                             "die dieses Programm nicht kennt.")
                                  .arg(wege.path(), beside.validity.join(QLatin1String(", "))));
        if (!wege.indexProblem().isEmpty())
            throw EngineError(QStringLiteral("In die Tabelle %1 wird kein Weg eingefügt: %2; bitte den Index im Logbuchprogramm neu aufbauen lassen.")
                                  .arg(wege.path(), wege.indexProblem()));
        if (wege.fieldIndex(QStringLiteral("REG")) != 0)
            throw EngineError(QStringLiteral("REG ist nicht der Schlüssel der Tabelle %1.").arg(wege.path()));
        QVariantList values(wege.header().fields.size());
        const QVariantList routeValues = NewRouteRow::values(route);
        for (int i = 0; i < routeValues.size(); ++i) {
            // An empty text is a blank field in the Paradox tables, as null is.
            const QVariant &value = routeValues[i];
            values[requiredField(wege, NewRouteRow::fieldNames()[i])] = value.toString().isEmpty() ? QVariant() : value;
        }
        SaveJournal::apply(m_folder, TableChange::insert(wege, values, beside.indexes), savedRoute(route.reg, route.summitKey, route.name));
    }

    ConditionalChange replaceComments(const QString &reg,
                                      const std::function<std::optional<QString>(const QString &)> &decide) override
    {
        const SecondaryIndex::Beside beside = besideWege();
        const FamilyLock lock(m_folder, familyFiles(beside));
        SaveJournal::recover(m_folder, SaveJournal::Invalid::Kept);
        const ParadoxTable wege = open(WegeFile);
        refuseUnwritable(wege, beside);
        const int tippField = requiredField(wege, QStringLiteral("Tipp"));
        const std::optional<TableChange::Location> location = TableChange::locate(wege, reg);
        if (!location)
            return ConditionalChange::RouteGone;
        const QString stored = wege.text(location->block.record(location->index, wege.header().recordSize), tippField);
        const std::optional<QString> replacement = decide(stored);
        if (!replacement)
            return ConditionalChange::ChangedSince;
        if (*replacement != stored) {
            // An empty text, null or not, is a blank field, as the logbook program leaves an emptied
            // memo: the tables keep no empty text apart from no value.
            const QVariant value = replacement->isEmpty() ? QVariant() : QVariant(*replacement);
            SaveJournal::apply(m_folder, TableChange::replaceField(wege, *location, tippField, value, beside.indexes), {},
                               SaveJournal::Purpose::TakeBack);
        }
        return ConditionalChange::Done;
    }

    ConditionalChange deleteRoute(const QString &reg, const std::function<bool(const NewRouteRecord &)> &decide) override
    {
        const SecondaryIndex::Beside beside = besideWege();
        const FamilyLock lock(m_folder, familyFiles(beside));
        SaveJournal::recover(m_folder, SaveJournal::Invalid::Kept);
        const ParadoxTable wege = open(WegeFile);
        refuseUnwritable(wege, beside);
        if (!beside.validity.isEmpty())
            throw EngineError(QStringLiteral("Aus der Tabelle %1 wird kein Weg gelöscht: sie hat Gültigkeitsregeln (%2), "
                                             "die dieses Programm nicht kennt.")
                                  .arg(wege.path(), beside.validity.join(QLatin1String(", "))));
        if (!wege.indexProblem().isEmpty())
            throw EngineError(QStringLiteral("Aus der Tabelle %1 wird kein Weg gelöscht: %2; bitte den Index im Logbuchprogramm neu aufbauen lassen.")
                                  .arg(wege.path(), wege.indexProblem()));
        if (wege.fieldIndex(QStringLiteral("REG")) != 0)
            throw EngineError(QStringLiteral("REG ist nicht der Schlüssel der Tabelle %1.").arg(wege.path()));
        const std::optional<TableChange::Location> location = TableChange::locate(wege, reg);
        if (!location)
            return ConditionalChange::RouteGone;
        if (!decide(storedRow(wege, location->block.record(location->index, wege.header().recordSize))))
            return ConditionalChange::ChangedSince;
        SaveJournal::apply(m_folder, TableChange::remove(wege, *location, beside.indexes), {}, SaveJournal::Purpose::TakeBack);
        return ConditionalChange::Done;
    }

    QStringList routeKeys() override
    {
        const ParadoxTable wege = open(WegeFile);
        QStringList keys;
        wege.walk(0, [&](const QByteArray &record) {
            keys.append(wege.text(record, m_reg));
            return true;
        });
        // The table's order is that of its driver, which is not code point order for every key.
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    QStringList grades() override
    {
        const ParadoxTable grade = open(GradeFile);
        const int gradeField = requiredField(grade, QStringLiteral("GRD"));
        QStringList values;
        grade.walk(0, [&](const QByteArray &record) {
            values.append(grade.text(record, gradeField));
            return true;
        });
        return values;
    }

private:
    struct TableFiles
    {
        QString table;
        QString index;
        QString memo;
    };

    // The files were found when the logbook was opened; they are reopened for every call, so
    // each call sees the tables as they are on disk.
    ParadoxTable open(const QString &name) const
    {
        const TableFiles &files = m_tables[name];
        return ParadoxTable(files.table, files.index, files.memo);
    }

    // The files a save may change: wege's .DB, .PX, .MB, and what lies beside them (secondary
    // indexes, validity rules), as the folder holds them now.
    QStringList familyFiles(const SecondaryIndex::Beside &beside) const
    {
        const TableFiles &wege = m_tables[WegeFile];
        QStringList files{wege.table};
        for (const QString &path : {wege.index, wege.memo})
            if (!path.isEmpty())
                files.append(path);
        return files + beside.all();
    }
    QStringList familyFiles() const { return familyFiles(besideWege()); }

    // A save lists the folder once, so that the files it locks are the ones it checks and writes.
    SecondaryIndex::Beside besideWege() const { return SecondaryIndex::find(m_tables[WegeFile].table); }

    // Rolls back an interrupted save before a save of ours. One that is set aside stops this save
    // with its notice: the user checks the tables first.
    void recoverBeforeSaving()
    {
        try {
            SaveJournal::recover(m_folder, SaveJournal::Invalid::Kept);
        } catch (const SaveJournal::SetAside &aside) {
            throw EngineError(aside.message() + QStringLiteral("\r\rDeshalb wurde eben nichts gespeichert; nach der Prüfung "
                                                               "bitte noch einmal übernehmen."));
        }
    }

    // The route a save is for, with its summit's name, for the journal. A summit not found
    // is named by its key.
    RouteBeingSaved savedRoute(const QString &reg, const QString &summitKey, const QString &name) const
    {
        QString summit = summitKey;
        try {
            const ParadoxTable gipfel = open(GipfelFile);
            const int keyField = gipfel.fieldIndex(QStringLiteral("REG_RGGNr"));
            const int nameField = gipfel.fieldIndex(QStringLiteral("Gipfel"));
            if (keyField >= 0 && nameField >= 0) {
                // A key of plain ASCII characters is stored as their bytes in every code page a
                // table may have, so its bytes pass over the other summits without decoding them;
                // a record they fit is still compared as text.
                const bool plain = std::all_of(summitKey.cbegin(), summitKey.cend(),
                                               [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
                const QByteArray keyBytes = plain ? summitKey.toLatin1() : QByteArray();
                const ParadoxField &field = gipfel.header().fields.at(keyField);
                const auto mayHold = [&](const QByteArray &record) {
                    if (field.letter != 'A' || keyBytes.isEmpty() || keyBytes.size() > field.width)
                        return true;
                    const char *bytes = record.constData() + field.offset;
                    return std::memcmp(bytes, keyBytes.constData(), size_t(keyBytes.size())) == 0
                        && (keyBytes.size() == field.width || bytes[keyBytes.size()] == '\0');
                };
                gipfel.walk(0, [&](const QByteArray &record) {
                    if (!mayHold(record) || gipfel.text(record, keyField) != summitKey)
                        return true;
                    summit = gipfel.text(record, nameField);
                    return false;
                });
            }
        } catch (const EngineError &error) {
            qCWarning(lcParadox) << "summit" << summitKey << "not named in the journal:" << error.message();
        }
        return {reg, summit, name};
    }

    static QString textOf(const ParadoxTable &table, const QByteArray &record, const QString &field)
    {
        const int index = table.fieldIndex(field);
        return index < 0 ? QString() : table.text(record, index);
    }

    static int requiredField(const ParadoxTable &table, const QString &name)
    {
        const int field = table.fieldIndex(name);
        if (field < 0)
            throw EngineError(QStringLiteral("Feld %1 fehlt in der Tabelle %2.").arg(name, table.path()));
        return field;
    }

    // The stored route as a new route is given: a grade field without a value is none.
    static NewRouteRecord storedRow(const ParadoxTable &wege, const QByteArray &record)
    {
        const auto text = [&](const char *name) { return wege.text(record, requiredField(wege, QString::fromLatin1(name))); };
        const auto optional = [&](const char *name) -> std::optional<QString> {
            const int field = requiredField(wege, QString::fromLatin1(name));
            return wege.value(record, field).isNull() ? std::nullopt : std::optional<QString>(wege.text(record, field));
        };
        return {text("REG"), text("Weg"), text("REG_RGGNr"), text("GRD"), optional("GRDoU"), optional("GRDRP"),
                text("GRDSprung"), text("Tipp")};
    }

    // Refuses when wege may not be written or an index beside it lacks its other half.
    static void refuseUnwritable(const ParadoxTable &wege, const SecondaryIndex::Beside &beside)
    {
        const QString refusal = wege.header().writeRefusal();
        if (!refusal.isEmpty())
            throw EngineError(QStringLiteral("In die Tabelle %1 wird nicht geschrieben: %2.").arg(wege.path(), refusal));
        if (!beside.unpaired.isEmpty())
            throw EngineError(QStringLiteral("In die Tabelle %1 wird nicht geschrieben: zum Sekundärindex %2 fehlt die "
                                             "zweite Datei (.X und .Y gehören zusammen).")
                                  .arg(wege.path(), beside.unpaired.join(QLatin1String(", "))));
    }

    // Visits the routes whose key begins with `prefix`, in key order: from the block the primary
    // index names, or along the whole chain when the key order is not certain.
    void keysFrom(const ParadoxTable &wege, const QString &prefix,
                  const std::function<void(const QByteArray &, const QString &)> &visit) const
    {
        const KeyOrder order(wege.header());
        const std::optional<ParadoxTable::Descent> descent = wege.descend(prefix);
        const bool ordered = descent.has_value() && order.knows(prefix);
        if (descent && descent->dataBlock == 0)
            return;
        wege.walk(ordered ? descent->dataBlock : 0, [&](const QByteArray &record) {
            const QString reg = wege.text(record, m_reg);
            if (reg.startsWith(prefix))
                visit(record, reg);
            return !ordered || !order.isPast(reg, prefix);
        });
    }

    QString m_folder;
    QHash<QString, TableFiles> m_tables;
    int m_reg = 0;
};

} // namespace

std::unique_ptr<Logbook> openParadoxLogbook(const QString &folder, std::optional<InterruptedSave> *setAside)
{
    return std::make_unique<ParadoxLogbook>(folder, setAside);
}
