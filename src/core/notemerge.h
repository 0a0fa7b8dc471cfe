#pragma once

#include "core/sarustore.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <functional>
#include <utility>

namespace petaro {

// Which record file a sync tool's conflict copy is of: Syncthing's
// "Petaro.sync-conflict-….ini", Nextcloud's "Petaro (conflicted copy ….ini"
// and Dropbox's "Petaro (… conflicted copy ….ini".
enum class CopyOf { None, Notes, Pet };
CopyOf conflictCopyOf(QStringView fileName);

// Whether a note record (588 bytes) holds a note, not a free slot.
bool holdsNote(const QByteArray &record);

// Two versions of the 30 notes merged note by note. Records are indexed
// from 1 (index 0 is unused).
struct NoteMergeInput
{
    QList<QByteArray> mine; // as this computer holds them
    QList<QByteArray> theirs; // as found in the file or copy
    // Whether theirs of note n is a version this computer already had (a
    // copy made before its last change here, or its own).
    std::function<bool(int n, const QByteArray &record)> known;
    // Whether mine of note n changed since the other side last had it.
    std::function<bool(int n)> changedHere;
    // A note changed on both sides: true keeps theirs in its slot and moves
    // mine to a free one; false the other way round. Both computers merging
    // the same two files keep the same version in the slot.
    bool theirsStays = true;
};

struct NoteMergeResult
{
    QList<QByteArray> records; // what the notes are now, from 1
    // Notes changed on both sides: the slot one version kept, and the slot
    // the other went to.
    QList<std::pair<int, int>> keptTwice;
    // Versions that found no free slot: kept nowhere yet.
    QList<QByteArray> unplaced;
};

NoteMergeResult mergeNotes(const NoteMergeInput &input);

// The pet as both sides left it. Care given on either side counts: each
// stat is theirs plus what changed here since `base`, the record this
// computer last read or wrote. The options and words changed here win;
// those not changed here are taken from theirs.
SaruRecord mergePet(const SaruRecord &mine, const SaruRecord &base, const SaruRecord &theirs);

} // namespace petaro
