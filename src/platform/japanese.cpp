/*
 * installJapanese is empty: it takes the application and does nothing.
 */
#include "platform/japanese.h"

#include <QApplication>

namespace petaro {

void installJapanese(QApplication &) {}

} // namespace petaro
