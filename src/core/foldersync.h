#pragma once

#include "core/fusenstore.h"
#include "core/notemerge.h"
#include "core/sarustore.h"
#include "platform/files/privatefile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <array>
#include <functional>
#include <memory>

namespace petaro {

// The data folder is shared with other writers: a sync tool carrying it to
// and from other computers, a backup, the user's own copies. This takes in
// what they change, note by note and into the pet, and keeps every version
// of a note that was changed on two sides at once.
//
// What this computer last saw of each note is kept beside the lock and the
// draft (`localDir`), never in the shared folder: which versions of each
// note it has had, in which order, and which of them were made here.
class FolderSync
{
public:
    static constexpr int HistoryLength = 16;

    FolderSync(FusenStore &notes, SaruStore &pet, SaruState &petState);
    ~FolderSync();
    FolderSync(const FolderSync &) = delete;
    FolderSync &operator=(const FolderSync &) = delete;

    // Once the files are open and read: what this computer knew of the
    // notes at its last run, brought up to the file as it is now.
    void start(const QString &dataDir, const QString &localDir);

    // Takes in what other programs changed: the note file, the pet file, and
    // (unless told otherwise) the conflict copies of both.
    void takeIn(bool withCopies = true);

    // The note stores' write of note n is about to go to the file. When the
    // file changed meanwhile, the change is merged with this write, which is
    // then made where the merge puts it, and true is returned.
    bool beforeNoteWrite(int n, const QByteArray &record, bool durable);
    // Note n was written as `record`.
    void noteWritten(int n, const QByteArray &record);
    // The pet store's record is about to be written: a change made to the
    // file meanwhile is merged into it (and into the pet).
    void beforePetWrite();

    // Note n now holds another version (its window shows it again).
    std::function<void(int n)> onNoteChanged;
    // The pet took in changes made elsewhere.
    std::function<void()> onPetChanged;
    // Something to tell the user, in Japanese.
    std::function<void(const QString &message)> onNotice;
    // A file that could not be used or written: which, and why.
    std::function<void(const QString &file, const QString &reason)> onWriteError;

    bool hasHad(int n, const QByteArray &record) const;

private:
    using Records = QList<QByteArray>;

    Records fileRecords() const;
    bool takeInNotes(int pending, const QByteArray &record, bool durable);
    void takeInPet();
    void takeInCopies();
    bool takeInNoteCopy(const QString &path);
    void takeInPetCopy(const QString &path);
    // Whether the note file held until now stands under a conflict copy's
    // name: the sync tool kept another version under the file's name.
    bool heldFileRenamedAway(const FileStamp &held, const Records &held_records) const;
    // For a file the sync tool kept beside this computer's: how it merges.
    void mergeAsConcurrent(NoteMergeInput &input) const;
    NoteMergeResult apply(const NoteMergeInput &input, bool durable);
    void tellMerged(const NoteMergeResult &result);
    void remember(int n, const QByteArray &record, bool madeHere);
    void loadBase();
    void saveBase();
    QStringList conflictCopies(CopyOf kind) const;

    FusenStore &m_notes;
    SaruStore &m_pet;
    SaruState &m_petState;
    QString m_dataDir;
    std::unique_ptr<PrivateFile> m_base;
    struct Version
    {
        quint64 hash = 0;
        quint64 order = 0; // when this computer first had it
        bool madeHere = false;
    };
    const Version *versionHad(int n, const QByteArray &record) const;
    // Per note: the versions this computer had, newest first; held in place.
    using History = QVarLengthArray<Version, HistoryLength + 1>;
    std::array<History, FusenStore::FusenMax + 1> m_history;
    quint64 m_order = 0;
    // Copies already looked at, as they were then, so an unchanged one is
    // neither merged nor told about again.
    QHash<QString, FileStamp> m_copiesSeen;
    bool m_busy = false;
};

} // namespace petaro
