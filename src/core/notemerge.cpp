#include "core/notemerge.h"

#include "core/bytes.h"
#include "core/fusenstore.h"
#include "platform/text/fixedtext.h"

#include <algorithm>
#include <limits>

namespace petaro {
namespace {

constexpr int OInUse = 554;
// A note kept twice stands this far (in twips, 20 pixels at 96 dpi) below
// and right of the other, so both are seen.
constexpr qint32 KeptTwiceOffset = 300;

QByteArray shifted(const QByteArray &record)
{
    auto note = decodeFusenRecord(record);
    if (!note)
        return record;
    note->FusenLeft += KeptTwiceOffset;
    note->FusenTop += KeptTwiceOffset;
    return encodeFusenRecord(*note, record);
}

qint16 saturated(int value)
{
    return qint16(std::clamp(
        value, int(std::numeric_limits<qint16>::min()), int(std::numeric_limits<qint16>::max())));
}

// A note with something written on it.
bool holdsText(const QByteArray &record)
{
    if (!holdsNote(record))
        return false;
    const auto note = decodeFusenRecord(record);
    return note && HasPrintableText(note->FusenText);
}

// What a version would lose if dropped: 2 a written note, 1 a blank one, 0 a
// free slot.
int weight(const QByteArray &record)
{
    return holdsText(record) ? 2 : holdsNote(record) ? 1 : 0;
}

} // namespace

CopyOf conflictCopyOf(QStringView name)
{
    if (!name.endsWith(u".ini"))
        return CopyOf::None;
    CopyOf of = CopyOf::None;
    QStringView rest;
    if (name.startsWith(u"Petaro")) {
        of = CopyOf::Notes;
        rest = name.sliced(6);
    } else if (name.startsWith(u"Saru")) {
        of = CopyOf::Pet;
        rest = name.sliced(4);
    } else {
        return CopyOf::None;
    }
    rest.chop(4);
    if (rest.startsWith(u".sync-conflict-"))
        return of;
    // "Petaro (conflicted copy …)" or "Petaro (someone's conflicted copy …)"
    if (rest.startsWith(u" (") && rest.endsWith(u')') && rest.contains(u"conflicted copy"))
        return of;
    return CopyOf::None;
}

bool holdsNote(const QByteArray &record)
{
    return record.size() >= OInUse + 2 && bytes::get<qint16>(record, OInUse) != 0;
}

NoteMergeResult mergeNotes(const NoteMergeInput &in)
{
    const int count = int(std::min(in.mine.size(), in.theirs.size())) - 1;
    NoteMergeResult out;
    out.records = in.mine;
    QList<QByteArray> moving; // versions that lose their slot, in slot order
    QList<int> movingFrom;
    for (int n = 1; n <= count; ++n) {
        const QByteArray &mine = in.mine.at(n);
        const QByteArray &theirs = in.theirs.at(n);
        if (mine == theirs || in.known(n, theirs))
            continue; // theirs is nothing new
        if (!in.changedHere(n)) {
            out.records[n] = theirs;
            continue;
        }
        // Changed on both sides. A peel gives way to an edit, and so does a
        // note with nothing written on it yet (a new one, its editor still
        // open: the editor keeps what is typed); two edits are both kept.
        if (!holdsText(mine) || !holdsText(theirs)) {
            const QByteArray &first = in.theirsStays ? theirs : mine;
            const QByteArray &second = in.theirsStays ? mine : theirs;
            out.records[n] = weight(second) > weight(first) ? second : first;
            continue;
        }
        out.records[n] = in.theirsStays ? theirs : mine;
        moving << shifted(in.theirsStays ? mine : theirs);
        movingFrom << n;
    }
    int free = 1;
    for (qsizetype i = 0; i < moving.size(); ++i) {
        while (free <= count && holdsNote(out.records.at(free)))
            ++free;
        if (free > count) {
            out.unplaced << moving.at(i);
            continue;
        }
        out.records[free] = moving.at(i);
        out.keptTwice << std::pair { movingFrom.at(i), free };
    }
    return out;
}

SaruRecord mergePet(const SaruRecord &mine, const SaruRecord &base, const SaruRecord &theirs)
{
    SaruRecord out = theirs;
    out.Genki = saturated(theirs.Genki + mine.Genki - base.Genki);
    out.Onaka = saturated(theirs.Onaka + mine.Onaka - base.Onaka);
    out.Situke = saturated(theirs.Situke + mine.Situke - base.Situke);
    auto keepMine = [&](auto field) {
        if (mine.*field != base.*field)
            out.*field = mine.*field;
    };
    keepMine(&SaruRecord::SaruWord);
    keepMine(&SaruRecord::SaruFriend);
    keepMine(&SaruRecord::SaruWaza);
    keepMine(&SaruRecord::SaruOn);
    keepMine(&SaruRecord::SaruMinutes);
    keepMine(&SaruRecord::SaruVoice);
    return out;
}

} // namespace petaro
