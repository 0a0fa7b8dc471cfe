#pragma once

#include <QString>

namespace petaro::bench {

// Writes Petaro.ini and Saru.ini into `folder` as a later start finds them:
// 30 note records, the first `shown` of them in use with a short Japanese
// text and laid out in a grid on a 1280 x 800 screen, and the default pet.
// Returns false with a message when a file cannot be written.
bool writeNoteFixture(const QString &folder, int shown, QString *error);

} // namespace petaro::bench
