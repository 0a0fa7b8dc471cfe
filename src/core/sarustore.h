#pragma once

#include "core/recordfile.h"

#include <QString>

#include <functional>
#include <optional>

namespace petaro {

constexpr int SaruFileRecordLength = 588;
constexpr int SaruRecordLength = 104;
constexpr int SaruTextWidth = 30;

// The stored part of the pet, as in record 1 of the pet file.
struct SaruRecord
{
    QString SaruWord = QString(SaruTextWidth, QChar(u'\0'));
    QString SaruFriend = QString(SaruTextWidth, QChar(u'\0'));
    QString SaruWaza = QString(SaruTextWidth, QChar(u'\0'));
    qint16 SaruOn = 0;
    qint16 Genki = 0;
    qint16 Onaka = 0;
    qint16 Situke = 0;
    qint32 SaruMinutes = 0;
    qint16 SaruVoice = 0;

    bool operator==(const SaruRecord &) const = default;
};

// The pet state: the stored variables and the run-time ones, which start
// at 0 in every run.
struct SaruState : SaruRecord
{
    qint16 SaruBusy = 0;
    qint16 SaruDead = 0;
    qint16 SaruPict = 0;
    qint16 SaruTick = 0;
};

// Record 1 of the pet file: 588 bytes, the pet in the first 104, the rest
// zero. Input shorter than 104 bytes gives nothing.
// `previous` is the record as it stands in the file: text fields that have
// not changed keep their exact bytes.
QByteArray encodeSaruRecord(const SaruRecord &rec, const QByteArray &previous = {});
std::optional<SaruRecord> decodeSaruRecord(const QByteArray &bytes);

// The pet store: the staging record and the pet file.
class SaruStore
{
public:
    SaruStore();

    SaruRecord SaruRec;
    bool SaruFileExisted = false;

    bool OpenSaruFile(const QString &path, QString *error);
    RecordFile &file() { return m_file; }

    void SetSaruDefaults();
    void GetSaruRec(int n);
    // `durable` also waits until the record is on the disk.
    bool PutSaruRec(int n, bool durable = false);
    void SaruRecToState(SaruState &state) const;
    void SaruStateToRec(const SaruState &state);

    // Told about every write that fails, with a Japanese reason.
    std::function<void(const QString &message)> onWriteError;
    // Told, in Japanese, what was reset when a damaged file was kept aside.
    std::function<void(const QString &message)> onNotice;
    // Asked before each write, and may change SaruRec: another program
    // changed the file meanwhile, and its change is merged in.
    std::function<void()> beforeWrite;

private:
    RecordFile m_file { SaruFileRecordLength, 1, SaruRecordLength };
};

} // namespace petaro
