#pragma once

#include <QFont>
#include <QString>

namespace petaro {

// The installed family that shows a stored face name. The Windows faces the
// records name ("ＭＳ Ｐゴシック", "ＭＳ ゴシック") stand for free fonts with the
// same metrics and Japanese glyphs; any other name is taken as it is. Each
// name is resolved once for the run, without asking the font database (which
// a start with no note shown never loads), so no widget sends Qt searching
// fallbacks for a face that is not installed. The stand-ins come with the
// program's packages; were one missing, Qt's own fallback still finds a
// Japanese font. The stored name never changes.
QString installedFamily(const QString &face);

// Gives `font` the installed family of that face, drawn without the text
// shaper when the family is one of the stand-ins (the same pixels, for
// less work).
void setFace(QFont &font, const QString &face);

// A font of that face, at `points` when above 0.
QFont faceFont(const QString &face, double points = 0);

// `font` with the notes' proportional stand-in after its own families, so
// that Japanese text in it comes from the font the notes and the pet load
// anyway, not from a second CJK font the system's fallback would pick.
QFont withJapaneseStandIn(QFont font);

// Registers the stand-ins with Qt, for text drawn from a font made from a
// stored name directly (the font dialog's preset).
void insertFaceSubstitutions();

} // namespace petaro
