#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// A planned change of one file: writes at offsets over the file as it is, and its new length.
// Reads see the file as it will be after the change, so a change can be planned in steps. Nothing
// touches the disk until SaveJournal applies the changes of all files together.
class PatchedFile
{
public:
    struct Write
    {
        qint64 offset = 0;
        QByteArray bytes;
    };

    explicit PatchedFile(QString path = QString());

    const QString &path() const { return m_path; }
    qint64 originalSize() const { return m_originalSize; }
    qint64 size() const { return m_size; }
    const QList<Write> &writes() const { return m_writes; }
    bool isChanged() const { return !m_writes.isEmpty() || m_size != m_originalSize; }

    // Bytes as they will be; zeros past the end. Throws EngineError when the file cannot be read.
    QByteArray read(qint64 offset, int length) const;
    void write(qint64 offset, const QByteArray &bytes);
    void resize(qint64 size) { m_size = size; }

private:
    struct Source; // the file as it is, opened for reading once

    QString m_path;
    mutable std::shared_ptr<Source> m_source;
    qint64 m_originalSize = 0;
    qint64 m_size = 0;
    QList<Write> m_writes;
};
