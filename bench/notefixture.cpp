/*
 * Writes the pet file and the note file through SaruStore and FusenStore, in a fixed order. The
 * pet file is opened, filled with defaults and written as record 1. Then the note file is opened,
 * initialised and filled one record at a time. The Services object carries a fixed clock, a
 * sequence random source and the screen size, and only the note store is given it.
 */
#include "notefixture.h"

#include "core/filenames.h"
#include "core/fusenstore.h"
#include "core/random.h"
#include "core/sarustore.h"
#include "platform/text/fixedtext.h"
#include "support/fixedclock.h"

#include <QDir>
#include <QFile>

namespace petaro::bench {
namespace {

// The screen the benchmark runs on, in twips (15 a pixel at 96 dpi).
constexpr int ScreenWidth = 1280 * 15;
constexpr int ScreenHeight = 800 * 15;
// Notes fill four columns of 4800 twips each: note n takes column (n-1)%4 and row (n-1)/4, so note
// 6 lands at left 4800+200 = 5000 and top 600+1400 = 2000.
constexpr int Columns = 4;

// Stores the message only when the caller passed somewhere to put it, and returns false so a
// caller can return its result directly.
bool fail(QString *error, const QString &what)
{
    if (error)
        *error = what;
    return false;
}

} // namespace

bool writeNoteFixture(const QString &folder, int shown, QString *error)
{
    const QDir dir(folder);
    // Both files are removed first, so each run starts with neither of them present.
    for (const QString &name : { kNoteFile, kPetFile })
        QFile::remove(dir.filePath(name));

    FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 30)));
    SequenceRandom random;
    Services services;
    services.clock = &clock;
    services.random = &random;
    services.screenTwips = [] { return QSize(ScreenWidth, ScreenHeight); };

    QString reason;
    SaruStore saru;
    if (!saru.OpenSaruFile(dir.filePath(kPetFile), &reason))
        return fail(error, reason);
    saru.file().setKeepBackup(false);
    saru.SetSaruDefaults();
    if (!saru.PutSaruRec(1))
        return fail(error, QStringLiteral("Saru.ini could not be written"));

    FusenStore notes(services);
    if (!notes.OpenFusenFile(dir.filePath(kNoteFile), &reason))
        return fail(error, reason);
    notes.file().setKeepBackup(false);
    notes.InitFusenFile();
    const int columnWidth = ScreenWidth / Columns;
    // FusenMax caps the loop: a larger `shown` writes only FusenMax records, and 0 or less writes
    // none.
    for (int n = 1; n <= shown && n <= FusenStore::FusenMax; ++n) {
        notes.SetFusenDefaults();
        FusenRecord &rec = notes.FusenRec;
        rec.FusenText = fixedText(
            QStringLiteral("メモ%1\r\n牛乳、卵、食パンを買う。\r\n15時に会議室Ｂ").arg(n),
            FusenTextWidth);
        rec.FusenInUse = -1;
        rec.FusenLeft = ((n - 1) % Columns) * columnWidth + 200;
        rec.FusenTop = 600 + ((n - 1) / Columns) * 1400;
        // Each note takes the same fixed instant from the clock.
        rec.FusenDate = oleDate(clock.now().date());
        rec.FusenTime = timeText(clock.now().time());
        if (!notes.PutFusenRec(n))
            return fail(error, QStringLiteral("Petaro.ini could not be written"));
    }
    return true;
}

} // namespace petaro::bench
