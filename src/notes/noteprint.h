#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>

class QWidget;

namespace petaro {

class NoteApp;
class Clock;
class PrintSurface;
struct FusenRecord;

// One inch, in twips: the left and right margins and the bottom reserve.
constexpr double PrintMargin = 1440;

// The header's title and its stamp line: the note's creation date and time
// and the date and time of printing.
QString printTitle();
QString printStampLine(const FusenRecord &note, const QDateTime &now);

// The header block at the print position: the centred title in 20 pt, an
// empty line, the centred stamp line in 12 pt and two empty lines. It sets
// only the size; the face stays as the surface has it.
void PrintHeader(PrintSurface &surface, const FusenRecord &note, const Clock &clock);

// The whole job: a header block, then the note's text in its own face and
// size, cut into runs at blanks and broken at the right margin, each run
// on a line of its own. A full page goes on to a new page with a header
// block. False when the surface reported an error.
bool PrintFusen(PrintSurface &surface, const FusenRecord &note, const Clock &clock);

// The print command for note n: the printer dialog, then the job. A
// cancelled dialog prints nothing; a printer that fails is reported.
void printNote(NoteApp &app, int n, const QPointer<QWidget> &parent);

} // namespace petaro
