/*
 * Keeps the note file as fixed 588-byte records and gives the rest of the program one staging
 * record, FusenRec, to work through. GetFusenRec or SetFusenDefaults fill FusenRec, FusenRecToSlot
 * and FusenSlotToRec copy it to and from the slot table, and PutFusenRec encodes it and writes it.
 * Every write goes through putRecord, which asks beforeWrite first and tells afterWrite after. The
 * constructor links the RecordFile's damaged-file notice and blank record to this store.
 */
#include "core/fusenstore.h"

#include "core/bytes.h"
#include "platform/text/convert.h"
#include "platform/text/fixedtext.h"

#include <QStringList>

#include <utility>

namespace petaro {
namespace {

// Field offsets of the note record.
enum Offset {
    // Each offset is the one before plus its field's bytes: OBold at 534 plus 4 gives 538, and
    // OTime at 580 plus its 8 ends at 588, FusenRecordLength.
    OText = 0,
    OFontName = 512,
    OFontSize = 532,
    OBold = 534,
    OItalic = 538,
    OUnderline = 542,
    OStrike = 544,
    OForeColor = 546,
    OBackColor = 550,
    OInUse = 554,
    OWidth = 556,
    OHeight = 560,
    OLeft = 564,
    OTop = 568,
    ODate = 572,
    OTime = 580,
};

} // namespace

QByteArray encodeFusenRecord(const FusenRecord &r, const QByteArray &previous)
{
    // The record starts all zero, so any byte no field writes stays zero.
    QByteArray out(FusenRecordLength, '\0');
    bytes::putText(out, OText, r.FusenText, FusenTextWidth, previous);
    bytes::putText(out, OFontName, r.FusenFontName, FusenFontNameWidth, previous);
    bytes::put<qint16>(out, OFontSize, r.FusenFontSize);
    bytes::put<qint32>(out, OBold, r.FusenFontBold);
    bytes::put<qint32>(out, OItalic, r.FusenFontItalic);
    bytes::put<qint16>(out, OUnderline, r.FusenFontUnderline);
    bytes::put<qint16>(out, OStrike, r.FusenFontStrikethru);
    bytes::put<quint32>(out, OForeColor, r.FusenForeColor);
    bytes::put<quint32>(out, OBackColor, r.FusenBackColor);
    bytes::put<qint16>(out, OInUse, r.FusenInUse);
    bytes::put<qint32>(out, OWidth, r.FusenWidth);
    bytes::put<qint32>(out, OHeight, r.FusenHeight);
    bytes::put<qint32>(out, OLeft, r.FusenLeft);
    bytes::put<qint32>(out, OTop, r.FusenTop);
    bytes::putDouble(out, ODate, r.FusenDate);
    bytes::putText(out, OTime, r.FusenTime, FusenTimeWidth, previous);
    return out;
}

std::optional<FusenRecord> decodeFusenRecord(const QByteArray &in)
{
    // Input shorter than a record gives nothing; with longer input only the first 588 bytes are
    // read.
    if (in.size() < FusenRecordLength)
        return std::nullopt;
    FusenRecord r;
    r.FusenText = bytes::getText(in, OText, FusenTextWidth);
    r.FusenFontName = bytes::getText(in, OFontName, FusenFontNameWidth);
    r.FusenFontSize = bytes::get<qint16>(in, OFontSize);
    r.FusenFontBold = bytes::get<qint32>(in, OBold);
    r.FusenFontItalic = bytes::get<qint32>(in, OItalic);
    r.FusenFontUnderline = bytes::get<qint16>(in, OUnderline);
    r.FusenFontStrikethru = bytes::get<qint16>(in, OStrike);
    r.FusenForeColor = bytes::get<quint32>(in, OForeColor);
    r.FusenBackColor = bytes::get<quint32>(in, OBackColor);
    r.FusenInUse = bytes::get<qint16>(in, OInUse);
    r.FusenWidth = bytes::get<qint32>(in, OWidth);
    r.FusenHeight = bytes::get<qint32>(in, OHeight);
    r.FusenLeft = bytes::get<qint32>(in, OLeft);
    r.FusenTop = bytes::get<qint32>(in, OTop);
    r.FusenDate = bytes::getDouble(in, ODate);
    r.FusenTime = bytes::getText(in, OTime, FusenTimeWidth);
    return r;
}

// "3, 5〜30": slot numbers, runs shortened.
static QString slotRanges(const QList<int> &numbers)
{
    QStringList parts;
    // Each pass stretches j over a run of consecutive numbers: {3, 5, 6, 7} gives "3" and then
    // "5〜7", joined as "3, 5〜7". Runs are only found when the numbers rise.
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers.at(j + 1) == numbers.at(j) + 1)
            ++j;
        parts << (j > i ? QStringLiteral("%1〜%2").arg(numbers.at(i)).arg(numbers.at(j))
                        : QString::number(numbers.at(i)));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

FusenStore::FusenStore(const Services &services)
    : m_services(services)
{
    m_file.onDamagedCopy = [this](const QString &copyPath) {
        if (!onNotice)
            return;
        // Told before the first write, so the records are still as found.
        QList<int> lost;
        // A slot counts as lost when the file does not hold its whole record.
        for (int n = 1; n <= FusenMax; ++n) {
            if (m_file.read(n).size() < FusenRecordLength)
                lost << n;
        }
        const QString reset = lost.isEmpty()
            ? QString()
            : QStringLiteral("ふせん %1 は読めなかったため、空のふせんにしました。")
                  .arg(slotRanges(lost));
        onNotice(damagedFileMessage(m_file, copyPath, reset));
    };
    // A record the file lacks is filled with the same free note that GetFusenRec falls back to.
    m_file.blankRecord = [this](int) { return encodeFusenRecord(missingRecord()); };
}

bool FusenStore::OpenFusenFile(const QString &path, QString *error)
{
    if (!m_file.open(path, error))
        return false;
    // An empty file, such as one just created, counts as not having existed.
    FusenFileExisted = m_file.size() != 0;
    return true;
}

void FusenStore::InitFusenFile()
{
    for (int n = 1; n <= FusenMax; ++n) {
        // Defaults are set again for each slot because PutFusenRec encodes FusenRec as it stands.
        // Each write goes through putRecord, so the beforeWrite hook sees it too.
        SetFusenDefaults();
        PutFusenRec(n);
    }
}

void FusenStore::SetFusenDefaults()
{
    FusenRecord &r = FusenRec;
    r.FusenText = fixedText(QString(), FusenTextWidth);
    r.FusenFontName = fixedText(QStringLiteral("ＭＳ Ｐゴシック"), FusenFontNameWidth);
    r.FusenFontSize = 9;
    r.FusenFontBold = 0;
    r.FusenFontItalic = 0;
    r.FusenFontUnderline = 0;
    r.FusenFontStrikethru = 0;
    r.FusenForeColor = ButtonTextColor;
    r.FusenBackColor = LightYellow;
    r.FusenInUse = 0;
    r.FusenWidth = 4000;
    r.FusenHeight = 1200;
    // Without a screenTwips service, a 15360 × 11520 twip screen is assumed.
    const QSize screen = m_services.screenTwips ? m_services.screenTwips() : QSize(15360, 11520);
    r.FusenLeft = centredStart(screen.width(), r.FusenWidth);
    r.FusenTop = centredStart(screen.height(), r.FusenHeight);
    // Date and time are left as they were.
}

void FusenStore::GetFusenRec(int n)
{
    // A record the file holds in full replaces FusenRec entirely.
    if (auto rec = decodeFusenRecord(m_file.read(n))) {
        FusenRec = *rec;
        return;
    }
    // A record that is not wholly in the file reads as a free note.
    FusenRec = missingRecord();
}

FusenRecord FusenStore::missingRecord()
{
    // SetFusenDefaults overwrites FusenRec, so it is saved here and then put back with
    // std::exchange, which hands over the defaults. The date and time are cleared afterwards
    // because SetFusenDefaults leaves them as they were.
    const FusenRecord kept = FusenRec;
    SetFusenDefaults();
    FusenRecord missing = std::exchange(FusenRec, kept);
    missing.FusenDate = 0;
    missing.FusenTime = QString(FusenTimeWidth, QChar(u'\0'));
    return missing;
}

bool FusenStore::PutFusenRec(int n, bool durable)
{
    // The file's current record is passed in as well, so text fields that have not changed keep
    // their bytes.
    return putRecord(n, encodeFusenRecord(FusenRec, m_file.read(n)), durable);
}

bool FusenStore::putRecord(int n, const QByteArray &record, bool durable)
{
    // When beforeWrite returns true it has already written the record itself, so neither the write
    // below nor afterWrite takes place.
    if (beforeWrite && beforeWrite(n, record, durable))
        return true;
    QString error;
    if (m_file.write(n, record, &error, durable)) {
        if (afterWrite)
            afterWrite(n, record);
        return true;
    }
    if (onWriteError)
        onWriteError(error);
    return false;
}

void FusenStore::FusenRecToSlot(int n)
{
    FusenSlot &s = slot(n);
    // The whole record is copied first, then each text field is brought to its fixed width.
    static_cast<FusenRecord &>(s) = FusenRec;
    s.FusenText = fixedText(s.FusenText, FusenTextWidth);
    s.FusenFontName = fixedText(s.FusenFontName, FusenFontNameWidth);
    s.FusenTime = fixedText(s.FusenTime, FusenTimeWidth);
    s.FusenSkipResize = -1;
}

void FusenStore::FusenSlotToRec(int n, bool windowShowing)
{
    FusenSlot &s = slot(n);
    FusenRecord &r = FusenRec;
    r.FusenText = fixedText(s.FusenText, FusenTextWidth);
    r.FusenFontSize = s.FusenFontSize;
    r.FusenFontName = fixedText(s.FusenFontName, FusenFontNameWidth);
    r.FusenFontBold = s.FusenFontBold;
    r.FusenFontItalic = s.FusenFontItalic;
    r.FusenFontUnderline = s.FusenFontUnderline;
    r.FusenFontStrikethru = s.FusenFontStrikethru;
    r.FusenForeColor = s.FusenForeColor;
    r.FusenBackColor = s.FusenBackColor;
    r.FusenDate = s.FusenDate;
    r.FusenTime = fixedText(s.FusenTime, FusenTimeWidth);
    // With the window hidden, FusenRec keeps whatever in-use flag and geometry it held before this
    // call.
    if (!windowShowing)
        return;
    // A showing window marks the record and the slot alike as in use, with -1.
    r.FusenInUse = -1;
    s.FusenInUse = -1;
    r.FusenWidth = s.FusenWidth;
    r.FusenHeight = s.FusenHeight;
    r.FusenLeft = s.FusenLeft;
    r.FusenTop = s.FusenTop;
}

} // namespace petaro
