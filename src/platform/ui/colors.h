#pragma once

#include <QColor>

namespace petaro {

// Colours are stored as 0x00BBGGRR; a value with the top bit set names a
// system colour by its index in the low byte (0x80000012: button text).
QColor toQColor(quint32 stored);
quint32 fromQColor(const QColor &color);

} // namespace petaro
