#pragma once

class QObject;
class QString;

namespace petaro {

// Has a screen reader say `text` now, as it says a desktop notification
// that appears: a notification of `owner` (a window, or the application)
// is shown to it, with `text` as its name. Nothing is drawn, and nothing
// is done while no screen reader listens.
void announce(QObject *owner, const QString &text);

} // namespace petaro
