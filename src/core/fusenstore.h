#pragma once

#include "core/recordfile.h"
#include "core/services.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace petaro {

constexpr int FusenRecordLength = 588;
constexpr int FusenTextWidth = 512;
constexpr int FusenFontNameWidth = 20;
constexpr int FusenTimeWidth = 8;

constexpr quint32 ButtonTextColor = 0x80000012u; // system colour: button text
constexpr quint32 LightYellow = 0x0080FFFFu;

// One note as stored: the sixteen attributes of a slot. Colours are
// 0x00BBGGRR; a value with the top bit set names a system colour.
struct FusenRecord
{
    QString FusenText = QString(FusenTextWidth, QChar(u'\0'));
    QString FusenFontName = QString(FusenFontNameWidth, QChar(u'\0'));
    qint16 FusenFontSize = 0;
    qint32 FusenFontBold = 0;
    qint32 FusenFontItalic = 0;
    qint16 FusenFontUnderline = 0;
    qint16 FusenFontStrikethru = 0;
    quint32 FusenForeColor = 0;
    quint32 FusenBackColor = 0;
    qint16 FusenInUse = 0;
    qint32 FusenWidth = 0;
    qint32 FusenHeight = 0;
    qint32 FusenLeft = 0;
    qint32 FusenTop = 0;
    double FusenDate = 0;
    QString FusenTime = QString(FusenTimeWidth, QChar(u'\0'));

    bool operator==(const FusenRecord &) const = default;
};

// A slot of the table: the stored note plus the skip-next-resize flag.
struct FusenSlot : FusenRecord
{
    qint16 FusenSkipResize = 0;
};

// The 588 bytes of a record, and back. Input shorter than a whole record
// gives nothing. `previous` is the record as it stands in the file: text
// fields that have not changed keep their exact bytes.
QByteArray encodeFusenRecord(const FusenRecord &rec, const QByteArray &previous = {});
std::optional<FusenRecord> decodeFusenRecord(const QByteArray &bytes);

// The note store: the slot table, the current note, the staging record and
// the note file.
class FusenStore
{
public:
    static constexpr int FusenMax = 30;

    explicit FusenStore(const Services &services);

    // Slot n, 1 to FusenMax.
    FusenSlot &slot(int n) { return m_slots.at(size_t(n)); }
    const FusenSlot &slot(int n) const { return m_slots.at(size_t(n)); }

    int FusenIndex = 0;
    FusenRecord FusenRec;
    bool FusenFileExisted = false;

    bool OpenFusenFile(const QString &path, QString *error);
    RecordFile &file() { return m_file; }

    void InitFusenFile();
    void SetFusenDefaults();
    void GetFusenRec(int n);
    // `durable` also waits until the record is on the disk.
    bool PutFusenRec(int n, bool durable = false);
    // Writes `record` (588 bytes) as record n, as PutFusenRec does.
    bool putRecord(int n, const QByteArray &record, bool durable = false);
    void FusenRecToSlot(int n);
    // Copies slot n into FusenRec. In-use and geometry are copied only
    // while the slot's window is showing.
    void FusenSlotToRec(int n, bool windowShowing);

    // Told about every write that fails, with a Japanese reason.
    std::function<void(const QString &message)> onWriteError;
    // Told, in Japanese, what was reset when a damaged file was kept aside.
    std::function<void(const QString &message)> onNotice;
    // Asked before each write: true when it made the write itself (another
    // program changed the file meanwhile, and the write was merged).
    std::function<bool(int n, const QByteArray &record, bool durable)> beforeWrite;
    // Told after each record written.
    std::function<void(int n, const QByteArray &record)> afterWrite;

private:
    // The free note a record that is not in the file reads as. FusenRec is
    // left as it was.
    FusenRecord missingRecord();

    const Services &m_services;
    std::array<FusenSlot, FusenMax + 1> m_slots {};
    RecordFile m_file { FusenRecordLength, FusenMax, qint64(FusenMax) * FusenRecordLength };
};

} // namespace petaro
