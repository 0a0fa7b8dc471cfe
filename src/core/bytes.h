#pragma once

#include "platform/text/sjis.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace petaro::bytes {

// Little-endian fields of the record files.

template <typename T> void put(QByteArray &out, int offset, T value)
{
    qToLittleEndian<T>(value, out.data() + offset);
}

template <typename T> T get(const QByteArray &in, int offset)
{
    return qFromLittleEndian<T>(in.constData() + offset);
}

inline void putDouble(QByteArray &out, int offset, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put<quint64>(out, offset, bits);
}

inline double getDouble(const QByteArray &in, int offset)
{
    const quint64 bits = get<quint64>(in, offset);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A fixed-text field of `width` bytes in code page 932. `previous` is the
// record as it stands in the file (may be empty or short): a field whose
// text has not changed keeps its exact bytes.
inline void putText(
    QByteArray &out, int offset, const QString &text, int width, const QByteArray &previous)
{
    const QByteArray old
        = previous.size() >= offset + width ? previous.mid(offset, width) : QByteArray();
    const QByteArray field = sjis::encodeField(text, width, old);
    std::memcpy(out.data() + offset, field.constData(), size_t(width));
}

// Reads a fixed-text field, padded with spaces to `width` characters.
inline QString getText(const QByteArray &in, int offset, int width)
{
    return sjis::decodeField(in.mid(offset, width), width);
}

} // namespace petaro::bytes
