#pragma once

#include <QString>

namespace petaro {

// Starting the program at login: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/petaro.desktop, whose Exec is the program.
namespace autostart {

// Where the entry lives; XDG_CONFIG_HOME falls back to ~/.config.
QString entryPath();
bool enabled();
// Writes the entry for `program` (whole, or not at all) or removes it.
// On failure returns false with a Japanese reason.
bool setEnabled(bool on, const QString &program, QString *error);
// `path` as one argument of a desktop entry's Exec key, already escaped for
// the key's string value.
QString execArgument(const QString &path);

} // namespace autostart
} // namespace petaro
