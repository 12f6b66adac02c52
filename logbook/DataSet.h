#pragma once

#include "logbook/Failure.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

// The logbook's database engine layer: data sets opened under an alias of the engine's own
// configuration (see EngineConfig). Every failure is an EngineError carrying the engine's message.
// Values reach SQL only as bound parameters; statement texts are constants.

// Common behaviour of the three kinds of data set: a current row, moving through rows, reading
// fields. Field names are matched without regard to case, as the logbook's tables are.
class DataSet
{
public:
    explicit DataSet(QString alias);
    virtual ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    const QString &alias() const { return m_alias; }

    virtual void Open() = 0;
    // Drops a pending change. Closing a closed data set does nothing.
    virtual void Close() = 0;
    virtual bool Active() const = 0;

    // Makes the first row whose field equals the whole value current and yields true; otherwise
    // yields false and the current row stays. A table object first posts a pending change that has
    // modified values and drops one that has none (so do its First, Next, Last and Insert).
    virtual bool Locate(const QString &field, const QString &value, Qt::CaseSensitivity cs) = 0;

    // The current row's value as text; null reads as empty; a long text whole.
    virtual QString FieldAsText(const QString &field) const = 0;
    // The current row's value: a number, a text or null.
    virtual QVariant ColumnValue(const QString &column) const = 0;

    // The exact number of rows.
    virtual int RecordCount() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Last() = 0;
    virtual bool Eof() const = 0;

protected:
    // The connection of the open data set.
    QSqlDatabase database() const;
    // The logbook file behind the connection, for messages.
    const QString &databaseFile() const { return m_databaseFile; }
    // Resolves the alias afresh and takes a share of its connection; a data set's Open calls it.
    void attach();
    // Gives the share back; the connection closes with its last data set.
    void detach();
    void requireActive(const char *operation) const;
    // How messages name the data set.
    virtual QString description() const;

private:
    QString m_alias;
    QString m_connection;
    QString m_databaseFile;
};

// A query: a constant statement with bound values. Open runs it and holds the whole result, so no
// read lock outlives the call.
class QueryObject : public DataSet
{
public:
    explicit QueryObject(QString alias);

    // Replaces the statement; the next Open runs it. Values bind to the positional placeholders.
    void SetStatement(const QString &statement, const QVariantList &values = {});

    void Open() override;
    void Close() override;
    bool Active() const override;
    bool Locate(const QString &field, const QString &value, Qt::CaseSensitivity cs) override;
    QString FieldAsText(const QString &field) const override;
    QVariant ColumnValue(const QString &column) const override;
    int RecordCount() override;
    void First() override;
    void Next() override;
    void Last() override;
    bool Eof() const override;

protected:
    QString description() const override;

private:
    int fieldIndex(const QString &field) const;

    QString m_statement;
    QVariantList m_values;
    bool m_active = false;
    QSqlRecord m_columns;
    QList<QList<QVariant>> m_rows;
    int m_current = 0;
    bool m_eof = true;
};

// A table: rows in the table's stored (rowid) order, the current row fetched on demand, and one
// pending change (Edit or Insert) that Post writes in one transaction.
class TableObject : public DataSet
{
public:
    TableObject(QString alias, QString table);
    ~TableObject() override;

    const QString &tableName() const { return m_table; }

    void Open() override;
    void Close() override;
    bool Active() const override;
    bool Locate(const QString &field, const QString &value, Qt::CaseSensitivity cs) override;
    QString FieldAsText(const QString &field) const override;
    QVariant ColumnValue(const QString &column) const override;
    int RecordCount() override;
    void First() override;
    void Next() override;
    void Last() override;
    bool Eof() const override;

    // Starts a change of the current row.
    void Edit();
    // Starts an empty new row.
    void Insert();
    void SetFieldText(const QString &field, const QString &text);
    // Writes the pending row in one transaction: the whole row or nothing. A refused row stays
    // pending and the failure carries the engine's message.
    void Post();
    // Drops the pending change.
    void Cancel();

    enum class State { Browse, Edit, Insert };
    State state() const { return m_state; }

    // Every value of one field, in the table's order (the list source of a lookup box).
    QStringList FieldValues(const QString &field);

protected:
    QString description() const override;

private:
    struct Impl;
    void leaveRow();
    int fieldIndex(const QString &field) const;
    const QVariantList &currentRow() const;
    std::optional<qint64> firstRowid(const QString &statement, const QVariantList &values) const;
    QString m_table;
    State m_state = State::Browse;
    Impl *m_impl;
};
