#include "core/foldersync.h"

#include "core/filenames.h"
#include "platform/text/fixedtext.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace petaro {
namespace {

const QString kBaseFile = QStringLiteral("Petaro.base");
const QByteArray kBaseHeader = QByteArrayLiteral("petaro-base 1\n");
constexpr qint64 BaseEntry = 16 * FolderSync::HistoryLength;
constexpr quint64 MadeHereBit = quint64(1) << 63;
constexpr qint64 NoteFileLength = qint64(FusenStore::FusenMax) * FusenRecordLength;

// A version's name, the same from run to run (it is kept in the base):
// FNV-1a over 64-bit words, the tail byte by byte.
quint64 versionOf(const QByteArray &record)
{
    constexpr quint64 prime = 1099511628211ull;
    quint64 hash = 14695981039346656037ull;
    const char *at = record.constData();
    qsizetype left = record.size();
    for (; left >= 8; left -= 8, at += 8) {
        quint64 word = 0;
        std::memcpy(&word, at, sizeof word);
        hash = (hash ^ word) * prime;
        hash ^= hash >> 29;
    }
    for (; left > 0; --left, ++at)
        hash = (hash ^ uchar(*at)) * prime;
    return hash;
}

// The start of a note's text, to name it to the user.
QString excerpt(const QByteArray &record)
{
    const auto note = decodeFusenRecord(record);
    QString text = note ? note->FusenText.left(TrimmedLength(note->FusenText)) : QString();
    text = text.section(QStringLiteral("\r\n"), 0, 0).trimmed();
    if (text.size() > 20)
        text = text.left(20) + QStringLiteral("…");
    return text.isEmpty() ? QStringLiteral("（空白）") : text;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A conflict copy of the user's own, read whole. Empty when it is not a
// regular file of the user's or cannot be read.
QByteArray readCopy(const QString &path, qint64 most)
{
    if (!isOwnRegularFile(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(most + 1);
}

} // namespace

FolderSync::FolderSync(FusenStore &notes, SaruStore &pet, SaruState &petState)
    : m_notes(notes)
    , m_pet(pet)
    , m_petState(petState)
{ }

FolderSync::~FolderSync() = default;

FolderSync::Records FolderSync::fileRecords() const
{
    Records records(FusenStore::FusenMax + 1);
    for (int n = 1; n <= FusenStore::FusenMax; ++n)
        records[n] = m_notes.file().read(n);
    return records;
}

const FolderSync::Version *FolderSync::versionHad(int n, const QByteArray &record) const
{
    const quint64 hash = versionOf(record);
    for (const Version &version : m_history.at(size_t(n))) {
        if (version.hash == hash)
            return &version;
    }
    return nullptr;
}

bool FolderSync::hasHad(int n, const QByteArray &record) const
{
    return versionHad(n, record) != nullptr;
}

void FolderSync::remember(int n, const QByteArray &record, bool madeHere)
{
    History &history = m_history.at(size_t(n));
    const quint64 hash = versionOf(record);
    if (!history.isEmpty() && history.first().hash == hash)
        return;
    history.erase(std::remove_if(history.begin(), history.end(),
                      [hash](const Version &v) { return v.hash == hash; }),
        history.end());
    history.insert(history.begin(), { hash, ++m_order, madeHere });
    if (history.size() > HistoryLength)
        history.resize(HistoryLength);
}

void FolderSync::start(const QString &dataDir, const QString &localDir)
{
    m_dataDir = dataDir;
    if (!localDir.isEmpty())
        m_base
            = openPrivateFile(QDir(localDir).filePath(kBaseFile), OpenHow::OpenOrCreate, nullptr);
    for (History &history : m_history)
        history.clear();
    loadBase();
    // A note that is not as this computer left it was changed elsewhere
    // meanwhile.
    const quint64 order = m_order;
    for (int n = 1; n <= FusenStore::FusenMax; ++n)
        remember(n, m_notes.file().read(n), false);
    if (m_order != order)
        saveBase();
}

void FolderSync::loadBase()
{
    if (!m_base)
        return;
    const qint64 length = kBaseHeader.size() + 8 + FusenStore::FusenMax * BaseEntry;
    QByteArray bytes(length, '\0');
    if (m_base->size() != length || m_base->readAt(0, bytes.data(), length) != length
        || !bytes.startsWith(kBaseHeader))
        return; // none yet, or not ours: started afresh from the file
    const char *at = bytes.constData() + kBaseHeader.size();
    auto next = [&at] {
        quint64 value = 0;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    };
    m_order = next();
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        History &history = m_history.at(size_t(n));
        for (int i = 0; i < HistoryLength; ++i) {
            const quint64 hash = next();
            const quint64 order = next();
            if (order != 0)
                history.append({ hash, order & ~MadeHereBit, (order & MadeHereBit) != 0 });
        }
    }
}

void FolderSync::saveBase()
{
    if (!m_base)
        return;
    QByteArray bytes(kBaseHeader.size() + 8 + FusenStore::FusenMax * BaseEntry, '\0');
    std::memcpy(bytes.data(), kBaseHeader.constData(), size_t(kBaseHeader.size()));
    char *at = bytes.data() + kBaseHeader.size();
    auto put = [&at](quint64 value) {
        std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    };
    put(m_order);
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        const History &history = m_history.at(size_t(n));
        for (int i = 0; i < HistoryLength; ++i) {
            const Version version = i < history.size() ? history.at(i) : Version();
            put(version.hash);
            put(version.order | (version.madeHere ? MadeHereBit : 0));
        }
    }
    // A hint for the next merge, kept on this computer only: the disk is
    // not waited for.
    m_base->writeAt(0, bytes.constData(), bytes.size());
}

void FolderSync::noteWritten(int n, const QByteArray &record)
{
    if (m_dataDir.isEmpty())
        return; // start-up's own writes: start() looks at the file once
    const History &history = m_history.at(size_t(n));
    if (!history.isEmpty() && history.first().hash == versionOf(record))
        return;
    remember(n, record, true);
    saveBase();
}

void FolderSync::takeIn(bool withCopies)
{
    if (m_busy)
        return;
    takeInNotes(0, {}, true);
    takeInPet();
    if (withCopies)
        takeInCopies();
}

bool FolderSync::beforeNoteWrite(int n, const QByteArray &record, bool durable)
{
    return !m_busy && takeInNotes(n, record, durable);
}

QStringList FolderSync::conflictCopies(CopyOf kind) const
{
    QStringList found;
    if (m_dataDir.isEmpty())
        return found;
    // Every tool's name for a conflict copy says so.
    for (const QString &name : folderNames(m_dataDir, "conflict")) {
        if (conflictCopyOf(name) == kind)
            found << QDir(m_dataDir).filePath(name);
    }
    found.sort();
    return found;
}

bool FolderSync::heldFileRenamedAway(const FileStamp &held, const Records &heldRecords) const
{
    QByteArray whole;
    for (int n = 1; n <= FusenStore::FusenMax; ++n)
        whole += heldRecords.at(n);
    for (const QString &path : conflictCopies(CopyOf::Notes)) {
        FileStamp stamp;
        if (stampOf(path, &stamp) && stamp.sameFile(held) && held.inode != 0)
            return true;
        // A tool that copies rather than renames leaves the same bytes.
        if (readCopy(path, NoteFileLength) == whole)
            return true;
    }
    return false;
}

bool FolderSync::takeInNotes(int pending, const QByteArray &record, bool durable)
{
    RecordFile &file = m_notes.file();
    const RecordFile::Outside outside = file.outside();
    if (outside != RecordFile::Outside::Changed && outside != RecordFile::Outside::Replaced)
        return false;
    const FileStamp held = file.stamp();
    const Records base = fileRecords();
    const bool renamedAway
        = outside == RecordFile::Outside::Replaced && heldFileRenamedAway(held, base);
    // What stands at the name now cannot be used (a folder, a link): the
    // write that follows says so.
    if (!file.takeOutside(nullptr))
        return false;

    NoteMergeInput input;
    input.mine = base;
    if (pending > 0)
        input.mine[pending] = record;
    input.theirs = fileRecords();
    // A record the new file does not wholly hold (cut short, unreadable)
    // tells nothing of the note: this computer's stays, and is written.
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        if (input.theirs.at(n).size() != FusenRecordLength)
            input.theirs[n] = input.mine.at(n);
    }
    if (renamedAway) {
        mergeAsConcurrent(input);
    } else {
        // Made from this computer's file: whatever differs was changed there,
        // but for the write now being made.
        input.known = [&base](int n, const QByteArray &r) { return r == base.at(n); };
        input.changedHere = [&](int n) { return input.mine.at(n) != base.at(n); };
    }
    input.theirsStays = true;
    apply(input, durable);
    return pending > 0;
}

// The sync tool found this computer's file and another changed at once, so
// the other was not made from this one: only versions this computer never
// had are new there. A note is changed here when it was made here after the
// latest version made here that the other file holds, which the other side
// had therefore seen.
void FolderSync::mergeAsConcurrent(NoteMergeInput &input) const
{
    quint64 seen = 0;
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        if (const Version *v = versionHad(n, input.theirs.at(n)); v && v->madeHere)
            seen = std::max(seen, v->order);
    }
    input.known = [this](int n, const QByteArray &r) { return hasHad(n, r); };
    input.changedHere = [this, seen, mine = input.mine](int n) {
        const Version *v = versionHad(n, mine.at(n));
        return !v || (v->madeHere && v->order > seen);
    };
}

NoteMergeResult FolderSync::apply(const NoteMergeInput &input, bool durable)
{
    const NoteMergeResult result = mergeNotes(input);
    RecordFile &file = m_notes.file();
    m_busy = true;
    QList<int> changed;
    QString failure;
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        const QByteArray &now = result.records.at(n);
        if (!hasHad(n, input.theirs.at(n)))
            remember(n, input.theirs.at(n), false);
        if (now != input.theirs.at(n))
            remember(n, now, true);
        if (now.size() == FusenRecordLength && now != file.read(n)) {
            if (QString reason; !file.write(n, now, &reason) && failure.isEmpty())
                failure = reason;
        }
        if (now != input.mine.at(n))
            changed << n;
    }
    if (QString reason; durable && failure.isEmpty() && !file.sync(&reason))
        failure = reason;
    for (const int n : changed) {
        const FusenRecord kept = m_notes.FusenRec;
        if (auto note = decodeFusenRecord(result.records.at(n)))
            m_notes.FusenRec = *note;
        m_notes.FusenRecToSlot(n);
        if (onNoteChanged)
            onNoteChanged(n);
        m_notes.FusenRec = kept;
    }
    m_busy = false;
    saveBase();
    if (!failure.isEmpty() && onWriteError)
        onWriteError(kNoteFile, failure);
    tellMerged(result);
    return result;
}

void FolderSync::tellMerged(const NoteMergeResult &result)
{
    if (!onNotice)
        return;
    if (!result.keptTwice.isEmpty()) {
        // Either one note changed on both sides, or two new ones in one
        // slot: the user is told of both alike.
        QString text = QStringLiteral(
            "ほかの場所（同期しているほかのパソコンなど）と同時に書き換えられたペタロがあったので、"
            "両方とも残しました。");
        for (const auto &[kept, other] : result.keptTwice)
            text += QStringLiteral("\n・「%1」と「%2」")
                        .arg(excerpt(m_notes.file().read(kept)),
                            excerpt(m_notes.file().read(other)));
        onNotice(text);
    }
    if (result.unplaced.isEmpty())
        return;
    // No slot is free: the text goes where the user finds it, never lost.
    QString lines;
    for (const QByteArray &record : result.unplaced) {
        const auto note = decodeFusenRecord(record);
        lines += (note ? note->FusenText.left(TrimmedLength(note->FusenText)) : QString())
            + QStringLiteral("\r\n--------\r\n");
    }
    const QString path = QDir(m_dataDir).filePath(
        QStringLiteral("Petaro.overflow-%1.txt")
            .arg(QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss")));
    const bool kept = replacePrivateFile(path, lines.toUtf8(), nullptr);
    onNotice(QStringLiteral("ペタロは %1 枚までしか貼れないため、ほかの場所で書き換えられた"
                            "ペタロを %2 枚貼れませんでした。")
                 .arg(FusenStore::FusenMax)
                 .arg(result.unplaced.size())
        + (kept ? QStringLiteral("\n文章は「%1」に書き出しました。").arg(native(path))
                : QStringLiteral("\n元のファイルはそのまま残してあります。")));
}

void FolderSync::takeInCopies()
{
    for (const QString &path : conflictCopies(CopyOf::Notes)) {
        if (takeInNoteCopy(path)) {
            QFile::remove(path);
            syncFolder(m_dataDir);
        }
    }
    for (const QString &path : conflictCopies(CopyOf::Pet))
        takeInPetCopy(path);
}

bool FolderSync::takeInNoteCopy(const QString &path)
{
    FileStamp stamp;
    if (!stampOf(path, &stamp) || m_copiesSeen.value(path) == stamp)
        return false;
    m_copiesSeen.insert(path, stamp);
    const QByteArray bytes = readCopy(path, NoteFileLength);
    if (bytes.size() != NoteFileLength) {
        if (onNotice)
            onNotice(QStringLiteral("同期ツールが残したペタロのファイル「%1」を読めなかったので、"
                                    "そのまま残してあります。")
                         .arg(native(path)));
        return false;
    }
    NoteMergeInput input;
    input.mine = fileRecords();
    input.theirs = Records(FusenStore::FusenMax + 1);
    for (int n = 1; n <= FusenStore::FusenMax; ++n)
        input.theirs[n] = bytes.mid(qint64(n - 1) * FusenRecordLength, FusenRecordLength);
    mergeAsConcurrent(input);
    // The file under the name keeps its notes in their slots on every
    // computer that merges this copy.
    input.theirsStays = false;
    const NoteMergeResult result = apply(input, true);
    if (!result.unplaced.isEmpty())
        return false;
    // Gone only once every note it holds is in the file, on the disk.
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        if (input.theirs.at(n) != m_notes.file().read(n) && !hasHad(n, input.theirs.at(n)))
            return false;
    }
    return m_notes.file().sync(nullptr);
}

void FolderSync::takeInPet()
{
    RecordFile &file = m_pet.file();
    const RecordFile::Outside outside = file.outside();
    if (outside != RecordFile::Outside::Changed && outside != RecordFile::Outside::Replaced)
        return;
    const auto base = decodeSaruRecord(file.read(1));
    if (!file.takeOutside(nullptr))
        return; // the next save says why
    const auto theirs = decodeSaruRecord(file.read(1));
    if (!theirs)
        return; // too short to hold a pet: ours is written at the next save
    SaruRecord mine;
    static_cast<SaruRecord &>(mine) = m_petState;
    const SaruRecord merged = mergePet(mine, base.value_or(mine), *theirs);
    static_cast<SaruRecord &>(m_petState) = merged;
    if (onPetChanged)
        onPetChanged();
}

void FolderSync::beforePetWrite()
{
    RecordFile &file = m_pet.file();
    const RecordFile::Outside outside = file.outside();
    if (m_busy
        || (outside != RecordFile::Outside::Changed && outside != RecordFile::Outside::Replaced))
        return;
    const auto base = decodeSaruRecord(file.read(1));
    if (!file.takeOutside(nullptr))
        return; // the write tells why
    const auto theirs = decodeSaruRecord(file.read(1));
    if (!theirs)
        return;
    const SaruRecord merged = mergePet(m_pet.SaruRec, base.value_or(m_pet.SaruRec), *theirs);
    m_pet.SaruRec = merged;
    static_cast<SaruRecord &>(m_petState) = merged;
    if (onPetChanged)
        onPetChanged();
}

// Two computers' pets saved at once: the newer one wins, the older copy
// goes. Nothing older is ever taken in over something newer.
void FolderSync::takeInPetCopy(const QString &path)
{
    FileStamp copy;
    FileStamp current;
    if (!stampOf(path, &copy))
        return;
    if (stampOf(m_pet.file().path(), &current) && copy.changedNs > current.changedNs
        && !copy.sameFile(m_pet.file().stamp())) {
        const auto base = decodeSaruRecord(m_pet.file().read(1));
        if (const auto theirs = decodeSaruRecord(readCopy(path, SaruFileRecordLength))) {
            SaruRecord mine;
            static_cast<SaruRecord &>(mine) = m_petState;
            static_cast<SaruRecord &>(m_petState) = mergePet(mine, base.value_or(mine), *theirs);
            if (onPetChanged)
                onPetChanged();
        }
    }
    QFile::remove(path);
    syncFolder(m_dataDir);
}

} // namespace petaro
