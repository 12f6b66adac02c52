#pragma once

#include <QByteArray>
#include <QtGlobal>

// Byte access for the Paradox files. Control structures (headers, block headers, memo tails) are
// little-endian; field values are big-endian with the sign flipped (see FieldCodec). Every read
// takes its bounds from the caller, who has checked them against the data's size.
namespace ParadoxBytes {

inline quint8 u8(const QByteArray &data, int offset)
{
    return static_cast<quint8>(data.at(offset));
}

inline quint16 u16(const QByteArray &data, int offset)
{
    return static_cast<quint16>(u8(data, offset) | (u8(data, offset + 1) << 8));
}

inline quint32 u32(const QByteArray &data, int offset)
{
    return static_cast<quint32>(u16(data, offset)) | (static_cast<quint32>(u16(data, offset + 2)) << 16);
}

inline qint16 i16(const QByteArray &data, int offset)
{
    return static_cast<qint16>(u16(data, offset));
}

inline void put8(QByteArray &data, int offset, quint8 value)
{
    data[offset] = static_cast<char>(value);
}

inline void put16(QByteArray &data, int offset, quint16 value)
{
    data[offset] = static_cast<char>(value & 0xFF);
    data[offset + 1] = static_cast<char>(value >> 8);
}

inline void put32(QByteArray &data, int offset, quint32 value)
{
    put16(data, offset, static_cast<quint16>(value & 0xFFFF));
    put16(data, offset + 2, static_cast<quint16>(value >> 16));
}

inline QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    put16(bytes, 0, value);
    return bytes;
}

inline QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    put32(bytes, 0, value);
    return bytes;
}

// The engine's stamps live in 1..255 and skip 0 when they wrap.
inline quint8 addStamp(quint8 stamp, int steps)
{
    const int base = stamp == 0 ? 0 : stamp - 1;
    return static_cast<quint8>(((base + steps) % 255) + 1);
}

} // namespace ParadoxBytes
