/*
 * Turns the pet's stored fields into record 1 of the pet file and back, at fixed byte offsets, and
 * keeps one staged copy in SaruRec. SaruStore reads and writes that record through a RecordFile,
 * whose damage hooks it fills in at construction: a damaged file yields a notice and, for an
 * unreadable pet, the default pet's bytes. Reads fall back to the defaults when the record is too
 * short. Writes first let beforeWrite merge in outside changes, then encode against the bytes the
 * file holds.
 */
#include "core/sarustore.h"

#include "core/bytes.h"
#include "platform/text/fixedtext.h"

#include <utility>

namespace petaro {
namespace {

// Texts step by 30 bytes; OMinutes takes four bytes, so OVoice ends the pet at 104,
// SaruRecordLength.
enum Offset {
    OWord = 0,
    OFriend = 30,
    OWaza = 60,
    OOn = 90,
    OGenki = 92,
    OOnaka = 94,
    OSituke = 96,
    OMinutes = 98,
    OVoice = 102,
};

// The nine stored variables, in their order, the texts held to their
// fixed width. Both directions of the pet's transfer use it.
void copyStored(const SaruRecord &from, SaruRecord &to)
{
    to.SaruWord = fixedText(from.SaruWord, SaruTextWidth);
    to.SaruFriend = fixedText(from.SaruFriend, SaruTextWidth);
    to.SaruWaza = fixedText(from.SaruWaza, SaruTextWidth);
    to.SaruOn = from.SaruOn;
    to.Genki = from.Genki;
    to.Onaka = from.Onaka;
    to.Situke = from.Situke;
    to.SaruMinutes = from.SaruMinutes;
    to.SaruVoice = from.SaruVoice;
}

} // namespace

QByteArray encodeSaruRecord(const SaruRecord &r, const QByteArray &previous)
{
    // Bytes 104 to 587 are never set, so they stay zero.
    QByteArray out(SaruFileRecordLength, '\0');
    bytes::putText(out, OWord, r.SaruWord, SaruTextWidth, previous);
    bytes::putText(out, OFriend, r.SaruFriend, SaruTextWidth, previous);
    bytes::putText(out, OWaza, r.SaruWaza, SaruTextWidth, previous);
    bytes::put<qint16>(out, OOn, r.SaruOn);
    bytes::put<qint16>(out, OGenki, r.Genki);
    bytes::put<qint16>(out, OOnaka, r.Onaka);
    bytes::put<qint16>(out, OSituke, r.Situke);
    bytes::put<qint32>(out, OMinutes, r.SaruMinutes);
    bytes::put<qint16>(out, OVoice, r.SaruVoice);
    return out;
}

std::optional<SaruRecord> decodeSaruRecord(const QByteArray &in)
{
    // Only the first 104 bytes are read, so a longer record decodes fine.
    if (in.size() < SaruRecordLength)
        return std::nullopt;
    SaruRecord r;
    r.SaruWord = bytes::getText(in, OWord, SaruTextWidth);
    r.SaruFriend = bytes::getText(in, OFriend, SaruTextWidth);
    r.SaruWaza = bytes::getText(in, OWaza, SaruTextWidth);
    r.SaruOn = bytes::get<qint16>(in, OOn);
    r.Genki = bytes::get<qint16>(in, OGenki);
    r.Onaka = bytes::get<qint16>(in, OOnaka);
    r.Situke = bytes::get<qint16>(in, OSituke);
    r.SaruMinutes = bytes::get<qint32>(in, OMinutes);
    r.SaruVoice = bytes::get<qint16>(in, OVoice);
    return r;
}

SaruStore::SaruStore()
{
    m_file.onDamagedCopy = [this](const QString &copyPath) {
        if (!onNotice)
            return;
        // Still the record as found: short means the pet was lost and the fresh file holds the
        // defaults.
        const bool reset = m_file.read(1).size() < SaruRecordLength;
        onNotice(damagedFileMessage(m_file, copyPath,
            reset ? QStringLiteral("おさるちゃんの好きな言葉、お友達、技、元気、おなか、しつけ、"
                                   "出てくる間隔、おしゃべりを、はじめの値に戻しました。")
                  : QString()));
    };
    // A pet that cannot be read is the default pet.
    m_file.blankRecord = [this](int) {
        // SetSaruDefaults writes SaruRec, so the staged pet is saved and put back, and only the
        // defaults' bytes are returned.
        const SaruRecord kept = SaruRec;
        SetSaruDefaults();
        return encodeSaruRecord(std::exchange(SaruRec, kept));
    };
}

bool SaruStore::OpenSaruFile(const QString &path, QString *error)
{
    if (!m_file.open(path, error))
        return false;
    // A zero-byte file, such as one open just created, counts as not existing.
    SaruFileExisted = m_file.size() != 0;
    return true;
}

void SaruStore::SetSaruDefaults()
{
    SaruRec.SaruWord = fixedText(QStringLiteral("サルはサルらしく"), SaruTextWidth);
    SaruRec.SaruFriend = fixedText(QStringLiteral("ぞうさん"), SaruTextWidth);
    SaruRec.SaruWaza = fixedText(QStringLiteral("分身の術"), SaruTextWidth);
    SaruRec.SaruOn = -1;
    SaruRec.Genki = 10;
    SaruRec.Onaka = 10;
    SaruRec.Situke = 10;
    SaruRec.SaruMinutes = 1;
    SaruRec.SaruVoice = -1;
}

void SaruStore::GetSaruRec(int n)
{
    if (auto rec = decodeSaruRecord(m_file.read(n))) {
        SaruRec = *rec;
        return;
    }
    // A pet file too short to hold the pet gives the default pet.
    SetSaruDefaults();
}

bool SaruStore::PutSaruRec(int n, bool durable)
{
    // Runs before encoding, since it may change SaruRec.
    if (beforeWrite)
        beforeWrite();
    QString error;
    // RecordFile skips the write when the encoded bytes equal what it holds.
    if (m_file.write(n, encodeSaruRecord(SaruRec, m_file.read(n)), &error, durable))
        return true;
    if (onWriteError)
        onWriteError(error);
    return false;
}

void SaruStore::SaruRecToState(SaruState &s) const
{
    copyStored(SaruRec, s);
}

void SaruStore::SaruStateToRec(const SaruState &s)
{
    copyStored(s, SaruRec);
}

} // namespace petaro
