#include "paradox/PatchedFile.h"

#include "logbook/Failure.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// A plan reads the same blocks and headers many times: the file stays open for the plan's life
// (copies share it), and each read is one pread.
struct PatchedFile::Source
{
    explicit Source(const QString &path)
        : handle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
        , error(handle < 0 ? errno : 0)
    {
    }
    ~Source()
    {
        if (handle >= 0)
            ::close(handle);
    }
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    int handle;
    int error;
};

namespace {

[[noreturn]] void unreadable(const QString &path, int error)
{
    throw EngineError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

PatchedFile::PatchedFile(QString path)
    : m_path(std::move(path))
{
    if (!m_path.isEmpty()) {
        m_originalSize = QFileInfo::exists(m_path) ? QFile(m_path).size() : 0;
        m_size = m_originalSize;
    }
}

QByteArray PatchedFile::read(qint64 offset, int length) const
{
    if (m_originalSize == 0 && m_writes.size() == 1 && m_writes.first().offset == 0)
        return m_writes.first().bytes.mid(offset, length).leftJustified(length, '\0');
    QByteArray bytes(length, '\0');
    if (offset < m_originalSize) {
        if (!m_source)
            m_source = std::make_shared<Source>(m_path);
        if (m_source->error)
            unreadable(m_path, m_source->error);
        const qint64 wanted = qMin<qint64>(length, m_originalSize - offset);
        qint64 done = 0;
        while (done < wanted) {
            const ssize_t got = ::pread(m_source->handle, bytes.data() + done, size_t(wanted - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                unreadable(m_path, errno);
            if (got == 0)
                break; // shorter than measured: the rest reads as zeros
            done += got;
        }
    }
    char *target = bytes.data();
    for (const Write &write : m_writes) {
        const qint64 from = qMax(offset, write.offset);
        const qint64 to = qMin(offset + length, write.offset + write.bytes.size());
        if (from < to)
            std::memcpy(target + (from - offset), write.bytes.constData() + (from - write.offset), size_t(to - from));
    }
    if (offset + length > m_size) // bytes cut off by a smaller new size
        bytes.truncate(int(qMax<qint64>(0, m_size - offset)));
    return bytes.leftJustified(length, '\0');
}

void PatchedFile::write(qint64 offset, const QByteArray &bytes)
{
    // A new file is built in one piece: its image grows in place instead of a list of writes.
    if (m_originalSize == 0 && m_writes.size() == 1 && m_writes.first().offset == 0) {
        QByteArray &image = m_writes.first().bytes;
        if (image.size() < offset + bytes.size())
            image.resize(offset + bytes.size(), '\0');
        image.replace(offset, bytes.size(), bytes);
        m_size = qMax(m_size, offset + bytes.size());
        return;
    }
    if (m_originalSize == 0 && m_writes.isEmpty() && offset != 0) {
        m_writes.append({0, QByteArray(offset, '\0') + bytes});
        m_size = qMax(m_size, offset + bytes.size());
        return;
    }
    m_writes.append({offset, bytes});
    m_size = qMax(m_size, offset + bytes.size());
}
