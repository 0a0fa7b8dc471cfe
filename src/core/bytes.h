#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace petaro::bytes {

// Little-endian fields of the record files.

template <typename T>
void put(QByteArray &out, int offset, T value)
{
    qToLittleEndian<T>(value, out.data() + offset);
}

template <typename T>
T get(const QByteArray &in, int offset)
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

} // namespace petaro::bytes
