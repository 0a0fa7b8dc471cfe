// The data folder shared with other writers: conflict copies by name, the
// note-by-note merge, the pet's merge, and the record files replaced,
// written into or renamed away while held.

#include "core/filenames.h"
#include "core/foldersync.h"
#include "core/notemerge.h"
#include "coretest.h"
#include "platform/text/fixedtext.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// SaruRecord is a data-table column type in petMerge_data, which needs it registered as a
// metatype.
Q_DECLARE_METATYPE(petaro::SaruRecord)

using namespace petaro;
using petaro::test::fixedScreen;
using petaro::test::readAll;
using petaro::test::RecordingHost;
using petaro::test::writeAll;

namespace {

// The number of note slots; slot lists here are indexed 1..Slots, with index 0 unused.
constexpr int Slots = FusenStore::FusenMax;

// A note holding `text` (in use), or a free slot for an empty text.
QByteArray note(const QString &text, qint32 left = 1000)
{
    FusenRecord r;
    r.FusenText = fixedText(text, FusenTextWidth);
    r.FusenFontName = fixedText(QStringLiteral("ＭＳ Ｐゴシック"), FusenFontNameWidth);
    r.FusenFontSize = 9;
    // In use is -1 and free is 0, the same values edit and changedThere write.
    r.FusenInUse = text.isEmpty() ? 0 : -1;
    r.FusenWidth = 4000;
    r.FusenHeight = 1200;
    // left defaults to 1000 and top is 1000, the point mergeShiftsTheSecondCopy measures its 300
    // offset from.
    r.FusenLeft = left;
    r.FusenTop = 1000;
    r.FusenTime = fixedText(QStringLiteral("12:00:00"), FusenTimeWidth);
    return encodeFusenRecord(r);
}

QString textOf(const QByteArray &record)
{
    const auto r = decodeFusenRecord(record);
    // The text up to TrimmedLength of the fixed-width field, so a blank " " reads as empty; a
    // record that does not decode shows as "?".
    return r ? r->FusenText.left(TrimmedLength(r->FusenText)) : QStringLiteral("?");
}

// "a,b,,c": the texts of slots 1, 2, ...; the rest free.
QList<QByteArray> notes(const QString &texts)
{
    // Index 0 stays empty so list positions match slot numbers. Example: "a,,c" gives slot 1 "a",
    // slot 2 free, slot 3 "c" and every later slot free.
    QList<QByteArray> records(Slots + 1);
    const QStringList parts = texts.split(QLatin1Char(','));
    for (int n = 1; n <= Slots; ++n)
        records[n] = note(n <= parts.size() ? parts.at(n - 1) : QString());
    return records;
}

QString texts(const QList<QByteArray> &records)
{
    QStringList out;
    for (int n = 1; n < records.size(); ++n)
        out << textOf(records.at(n));
    // Trailing empty texts are dropped, so notes("a,b") reads back as "a,b" however many slots
    // there are; an empty text between others stays as an empty field.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out.join(QLatin1Char(','));
}

QByteArray wholeFile(const QList<QByteArray> &records)
{
    QByteArray bytes;
    // Records 1..Slots back to back: the note file's layout, with record n at
    // (n-1)*FusenRecordLength as fileTexts reads it.
    for (int n = 1; n <= Slots; ++n)
        bytes += records.at(n);
    return bytes;
}

// Puts `bytes` at `path` as a sync tool does: a new file renamed over it.
void replaceByRename(const QString &path, const QByteArray &bytes)
{
    // The temporary sits in the same folder, so the rename stays within one file system.
    const QString temp = QFileInfo(path).dir().filePath(QStringLiteral(".syncthing.tmp"));
    QVERIFY(writeAll(temp, bytes));
    // Removing first gives the name a new file, so a handle the program already holds keeps the
    // old one.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(temp, path));
}

// One computer's program without its windows: the stores opened by start-up
// in a data folder, with the merge wired as the program wires it.
struct Computer
{
    // Used only when no localFolder is given; as the first member it is made before the others and
    // destroyed after them.
    QTemporaryDir local;
    QString folder;
    std::unique_ptr<Core> core;
    std::unique_ptr<RecordingHost> host;
    std::unique_ptr<FolderSync> sync;
    // notices and changed collect what the sync reports through onNotice and onNoteChanged, for
    // the tests to check.
    QStringList notices;
    QList<int> changed;

    // `localFolder`: what stays on this computer; empty, a new one.
    explicit Computer(const QString &dataFolder, const QString &localFolder = {})
        : folder(dataFolder)
    {
        core = std::make_unique<Core>(fixedScreen());
        host = std::make_unique<RecordingHost>(*core);
        sync = std::make_unique<FolderSync>(core->fusen, core->saru, core->saruState);
        // The hooks send each store write through the sync: beforeNoteWrite gets the slot, the
        // bytes and the durable flag, and its result is returned to the store; noteWritten follows
        // the write, and beforePetWrite precedes each pet write.
        core->fusen.beforeWrite = [this](int n, const QByteArray &r, bool durable) {
            return sync->beforeNoteWrite(n, r, durable);
        };
        core->fusen.afterWrite = [this](int n, const QByteArray &r) { sync->noteWritten(n, r); };
        core->saru.beforeWrite = [this] { sync->beforePetWrite(); };
        sync->onNotice = [this](const QString &m) { notices << m; };
        sync->onNoteChanged = [this](int n) { changed << n; };
        QString error;
        // Main opens the stores in the data folder; a failure ends the run with qFatal, since a
        // constructor cannot report through QVERIFY.
        if (!Main(*core, *host, folder, &error))
            qFatal("start-up failed: %s", qPrintable(error));
        // The sync starts only after Main, once the stores are open.
        sync->start(folder, localFolder.isEmpty() ? local.path() : localFolder);
    }

    QString notePath() const { return QDir(folder).filePath(kNoteFile); }
    QString petPath() const { return QDir(folder).filePath(kPetFile); }

    // Note n made or edited here, as a note window writes it.
    void edit(int n, const QString &text)
    {
        // Sets the slot, copies it to the store's record and writes that with the durable flag; an
        // empty text also clears the record's in-use mark, which peels the note.
        FusenSlot &s = core->fusen.slot(n);
        s.FusenText = fixedText(text, FusenTextWidth);
        s.FusenInUse = text.isEmpty() ? 0 : -1;
        core->fusen.FusenSlotToRec(n, true);
        if (text.isEmpty())
            core->fusen.FusenRec.FusenInUse = 0;
        core->fusen.PutFusenRec(n, true);
    }

    // What the program holds in memory, rebuilt through note() so it reads the same way as
    // fileTexts and the two can be compared.
    QString slotTexts() const
    {
        QList<QByteArray> records(Slots + 1);
        for (int n = 1; n <= Slots; ++n) {
            const FusenSlot &s = core->fusen.slot(n);
            records[n]
                = note(s.FusenInUse ? s.FusenText.left(TrimmedLength(s.FusenText)) : QString());
        }
        return texts(records);
    }

    QString fileTexts() const
    {
        // What is on disk now, record n at (n-1)*FusenRecordLength; a file cut short gives short
        // records, which textOf shows as "?" when they do not decode.
        const QByteArray bytes = readAll(notePath());
        QList<QByteArray> records(Slots + 1);
        for (int n = 1; n <= Slots; ++n)
            records[n] = bytes.mid((n - 1) * FusenRecordLength, FusenRecordLength);
        return texts(records);
    }
};

// The note file as the other side made it from this one's bytes: the notes
// in `texts` ("slot=text;…") changed, an empty text peeling it.
QByteArray changedThere(const QByteArray &file, const QString &texts)
{
    QByteArray out = file;
    for (const QString &change : texts.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // "1=a there;2=b there" changes slot 1 to "a there" and slot 2 to "b there"; the text is
        // everything after the first '='.
        const int n = change.section(QLatin1Char('='), 0, 0).toInt();
        const QString text = change.section(QLatin1Char('='), 1);
        const qint64 at = qint64(n - 1) * FusenRecordLength;
        // The slot must hold a record that decodes, since the result is used without a check.
        auto record = decodeFusenRecord(out.mid(at, FusenRecordLength));
        record->FusenText = fixedText(text, FusenTextWidth);
        record->FusenInUse = text.isEmpty() ? 0 : -1;
        // Only the text and the in-use mark change; size and position stay as this side wrote
        // them.
        out.replace(at, FusenRecordLength, encodeFusenRecord(*record));
    }
    return out;
}

// The pet as both sides last had it, in the merge's table.
SaruRecord petBase()
{
    // The common ancestor for the three-way pet merge: every stat 10, 5 minutes, the word "base",
    // switched on.
    SaruRecord base;
    base.SaruWord = fixedText(QStringLiteral("base"), SaruTextWidth);
    base.Genki = base.Onaka = base.Situke = 10;
    base.SaruMinutes = 5;
    base.SaruOn = -1;
    return base;
}

QStringList conflictCopiesIn(const QString &folder)
{
    QStringList found;
    // Hidden files are listed too, and only names conflictCopyOf recognises count.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (conflictCopyOf(name) != CopyOf::None)
            found << name;
    }
    return found;
}

} // namespace

class TestNoteSync : public QObject
{
    Q_OBJECT

private slots:
    void conflictCopyNames_data();
    void conflictCopyNames();
    void merge_data();
    void merge();
    void mergeShiftsTheSecondCopy();
    void petMerge_data();
    void petMerge();

    void replacedFileIsTakenIn();
    void writeIntoReplacedFileKeepsTheirNotes();
    void writeIntoFileWrittenInPlace();
    void replacedByCutFileLosesNoNote();
    void fileRenamedAwayIsNotWrittenInto();
    void renamedAwayAndReplacedKeepsBothEdits();
    void conflictCopyIsMergedAndRemoved();
    void conflictCopyFromBeforeStartIsMerged();
    void unreadableConflictCopyStays();
    void noFreeSlotKeepsTheText();
    void petTakesCareFromBothSides();
    void petConflictCopyDoesNotPileUp();
};

void TestNoteSync::conflictCopyNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("of");
    // Only copies of the note file or the pet file count, so a backup's copy, another program's
    // file or a plain "(copy)" name give None.
    const int none = int(CopyOf::None), notes = int(CopyOf::Notes), pet = int(CopyOf::Pet);
    QTest::newRow("Syncthing") << "Petaro.sync-conflict-20261214-101010-ABCDEFG.ini" << notes;
    QTest::newRow("Syncthing pet") << "Saru.sync-conflict-20261214-101010-ABCDEFG.ini" << pet;
    QTest::newRow("Nextcloud") << "Petaro (conflicted copy 2026-12-14 101010).ini" << notes;
    QTest::newRow("Dropbox") << "Petaro (Hanako's conflicted copy 2026-12-14).ini" << notes;
    QTest::newRow("Dropbox pet") << "Saru (ノートPC's conflicted copy 2026-12-14).ini" << pet;
    QTest::newRow("the file") << "Petaro.ini" << none;
    QTest::newRow("a copy of a backup") << "Petaro.ini.sync-conflict-20261214-1-A.bak" << none;
    QTest::newRow("another program's") << "Other (conflicted copy 2026-12-14).ini" << none;
    QTest::newRow("a plain copy") << "Petaro (copy).ini" << none;
}

void TestNoteSync::conflictCopyNames()
{
    QFETCH(QString, name);
    QFETCH(int, of);
    QCOMPARE(int(conflictCopyOf(name)), of);
}

void TestNoteSync::merge_data()
{
    // Slot texts (see notes()); `known` and `here` list the slots whose
    // theirs this computer had, and whose mine changed here.
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QList<int>>("known");
    QTest::addColumn<QList<int>>("here");
    // theirsStays picks which version keeps the slot when a note changed on both sides; the other
    // goes to the first free slot.
    QTest::addColumn<bool>("theirsStays");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<int>("keptTwice");
    // keptTwice counts notes kept in two slots, unplaced those for which no free slot was left.
    QTest::addColumn<int>("unplaced");

    QTest::newRow("neither changed")
        << "a,b"
        << "a,b" << QList<int>() << QList<int>() << true << "a,b" << 0 << 0;
    QTest::newRow("changed there")
        << "a,b"
        << "a,B" << QList<int>() << QList<int>() << true << "a,B" << 0 << 0;
    QTest::newRow("changed here") << "a,B"
                                  << "a,b" << QList<int> { 2 } << QList<int> { 2 } << true << "a,B"
                                  << 0 << 0;
    // Known: this computer had "b" in slot 2, so theirs is an old version and mine wins, though
    // slot 2 is not marked changed here.
    QTest::newRow("an older version there")
        << "a,B"
        << "a,b" << QList<int> { 2 } << QList<int>() << true << "a,B" << 0 << 0;
    QTest::newRow("new there") << "a"
                               << "a,,c" << QList<int>() << QList<int>() << true << "a,,c" << 0
                               << 0;
    QTest::newRow("peeled there") << "a,b"
                                  << "a" << QList<int>() << QList<int>() << true << "a" << 0 << 0;
    // Slot 2 changed here and theirs is unknown, so both are kept: theirs in slot 2, mine in slot
    // 3, the first free slot.
    QTest::newRow("both: theirs stays")
        << "a,mine"
        << "a,theirs" << QList<int>() << QList<int> { 2 } << true << "a,theirs,mine" << 1 << 0;
    QTest::newRow("both: mine stays")
        << "a,mine"
        << "a,theirs" << QList<int>() << QList<int> { 2 } << false << "a,mine,theirs" << 1 << 0;
    // Slot 3 is free, so mine lands there ahead of slot 4's "d".
    QTest::newRow("both: to the first free slot")
        << "a,mine,,d"
        << "a,theirs,,d" << QList<int>() << QList<int> { 2 } << true << "a,theirs,mine,d" << 1 << 0;
    // A note peeled on one side and edited on the other keeps the edit.
    QTest::newRow("peeled here, edited there")
        << "a,"
        << "a,B" << QList<int>() << QList<int> { 2 } << true << "a,B" << 0 << 0;
    QTest::newRow("edited here, peeled there")
        << "a,B"
        << "a," << QList<int>() << QList<int> { 2 } << true << "a,B" << 0 << 0;
    QTest::newRow("blank new here, written there")
        << "a, "
        << "a,B" << QList<int>() << QList<int> { 2 } << true << "a,B" << 0 << 0;
    QTest::newRow("written here, blank new there")
        << "a,B"
        << "a, " << QList<int>() << QList<int> { 2 } << false << "a,B" << 0 << 0;
    // Blank texts on both sides are not kept twice: keptTwice is 0 and slot 2 reads empty.
    QTest::newRow("blank new on both: one")
        << "a, "
        << "a,  " << QList<int>() << QList<int> { 2 } << true << "a" << 0 << 0;
    QTest::newRow("new here in a slot taken there")
        << "a,mine"
        << "a,theirs" << QList<int>() << QList<int> { 2 } << true << "a,theirs,mine" << 1 << 0;
    QStringList full;
    for (int n = 1; n <= Slots; ++n)
        full << QStringLiteral("n%1").arg(n);
    QStringList fullThere = full;
    fullThere[4] = QStringLiteral("theirs");
    // Every slot holds "nN" and slot 5 differs; theirs keeps slot 5, and mine, "n5", has nowhere
    // to go and comes back in unplaced.
    QTest::newRow("all slots in use") << full.join(u',') << fullThere.join(u',') << QList<int>()
                                      << QList<int> { 5 } << true << fullThere.join(u',') << 0 << 1;
}

void TestNoteSync::merge()
{
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(QList<int>, known);
    QFETCH(QList<int>, here);
    QFETCH(bool, theirsStays);
    NoteMergeInput input;
    input.mine = notes(mine);
    input.theirs = notes(theirs);
    // The bytes are ignored: the slot number alone decides whether theirs was known.
    input.known = [&](int n, const QByteArray &) { return known.contains(n); };
    input.changedHere = [&](int n) { return here.contains(n); };
    input.theirsStays = theirsStays;
    const NoteMergeResult result = mergeNotes(input);
    QTEST(texts(result.records), "merged");
    QTEST(int(result.keptTwice.size()), "keptTwice");
    QTEST(int(result.unplaced.size()), "unplaced");
    if (!result.unplaced.isEmpty())
        QCOMPARE(textOf(result.unplaced.first()), QStringLiteral("n5"));
}

void TestNoteSync::mergeShiftsTheSecondCopy()
{
    NoteMergeInput input;
    input.mine = notes(QStringLiteral("mine"));
    input.theirs = notes(QStringLiteral("theirs"));
    input.known = [](int, const QByteArray &) { return false; };
    input.changedHere = [](int) { return true; };
    const NoteMergeResult result = mergeNotes(input);
    // Slot 1 and its second copy in slot 2; with theirsStays left as it is, theirs keeps slot 1
    // and mine moves.
    QCOMPARE(result.keptTwice, (QList<std::pair<int, int>> { { 1, 2 } }));
    const auto first = decodeFusenRecord(result.records.at(1));
    const auto second = decodeFusenRecord(result.records.at(2));
    QVERIFY(first && second);
    // Both seen, the second a little below and right of the first.
    QCOMPARE(second->FusenLeft, first->FusenLeft + 300);
    // From 1000 and 1000 to 1300 and 1300.
    QCOMPARE(second->FusenTop, first->FusenTop + 300);
    QCOMPARE(second->FusenText, fixedText(QStringLiteral("mine"), FusenTextWidth));
}

void TestNoteSync::petMerge_data()
{
    QTest::addColumn<SaruRecord>("mine");
    QTest::addColumn<SaruRecord>("theirs");
    QTest::addColumn<SaruRecord>("merged");
    const SaruRecord base = petBase();

    SaruRecord mine = base, theirs = base, merged = base;
    mine.Genki = 9; // a visit here
    theirs.Onaka = 13; // fed there
    merged.Genki = 9;
    merged.Onaka = 13;
    QTest::newRow("care on both sides counts") << mine << theirs << merged;

    mine = theirs = merged = base;
    mine.Genki = 12;
    theirs.Genki = 7;
    // Both changes from base add up: 10 + 2 - 3 = 9.
    merged.Genki = 9;
    QTest::newRow("the same stat on both") << mine << theirs << merged;

    mine = theirs = merged = base;
    mine.Onaka = 32767;
    theirs.Onaka = 32000;
    // 10 + 32757 + 31990 is beyond qint16, so the result clamps at 32767.
    merged.Onaka = 32767;
    QTest::newRow("saturates") << mine << theirs << merged;

    mine = theirs = merged = base;
    theirs.SaruMinutes = 1;
    theirs.SaruWord = fixedText(QStringLiteral("there"), SaruTextWidth);
    mine.SaruOn = 0;
    merged.SaruMinutes = 1;
    merged.SaruWord = theirs.SaruWord;
    merged.SaruOn = 0;
    // Each option comes from the side that changed it from base.
    QTest::newRow("options changed on one side each") << mine << theirs << merged;

    mine = theirs = merged = base;
    mine.SaruMinutes = 3;
    theirs.SaruMinutes = 9;
    // Both changed it, so this computer's 3 wins over 9.
    merged.SaruMinutes = 3;
    QTest::newRow("the same option on both: this one's") << mine << theirs << merged;
}

void TestNoteSync::petMerge()
{
    QFETCH(SaruRecord, mine);
    QFETCH(SaruRecord, theirs);
    const SaruRecord base = petBase();
    // Three-way: mine, the base both sides last shared, and theirs.
    QTEST(mergePet(mine, base, theirs), "merged");
}

void TestNoteSync::replacedFileIsTakenIn()
{
    QTemporaryDir dir;
    Computer here(dir.path());
    here.edit(1, QStringLiteral("a"));
    // Slot 2 becomes "from there", put in by rename so the file held is no longer the one at the
    // name.
    replaceByRename(
        here.notePath(), changedThere(readAll(here.notePath()), QStringLiteral("2=from there")));
    // takeIn reads the file now at the name and merges it into memory.
    here.sync->takeIn();
    QCOMPARE(here.slotTexts(), QStringLiteral("a,from there"));
    // Only slot 2 is reported changed and no notice is raised, since nothing conflicted.
    QCOMPARE(here.changed, QList<int> { 2 });
    QVERIFY(here.notices.isEmpty());
    // The file at the name is the one held from now on.
    QVERIFY(here.core->fusen.file().stamp().sameFile([&] {
        FileStamp s;
        stampOf(here.notePath(), &s);
        return s;
    }()));
}

void TestNoteSync::writeIntoReplacedFileKeepsTheirNotes()
{
    QTemporaryDir dir;
    Computer here(dir.path());
    here.edit(1, QStringLiteral("a"));
    // Replaced before the watch told: the next write finds it.
    replaceByRename(here.notePath(), wholeFile(notes(QStringLiteral("a,b,c"))));
    // The write to slot 4 finds the replaced file first, so "b" and "c" reach memory and stay in
    // the file beside "d".
    here.edit(4, QStringLiteral("d"));
    QCOMPARE(here.fileTexts(), QStringLiteral("a,b,c,d"));
    QCOMPARE(here.slotTexts(), QStringLiteral("a,b,c,d"));
    QVERIFY(here.notices.isEmpty());
}

void TestNoteSync::writeIntoFileWrittenInPlace()
{
    QTemporaryDir dir;
    Computer here(dir.path());
    here.edit(1, QStringLiteral("a"));
    // cp over the file writes into it.
    QVERIFY(writeAll(here.notePath(), wholeFile(notes(QStringLiteral("a,,there")))));
    // Slot 3, written by cp into the held file, is neither overwritten by this write nor missing
    // from memory afterwards.
    here.edit(2, QStringLiteral("here"));
    QCOMPARE(here.fileTexts(), QStringLiteral("a,here,there"));
    QCOMPARE(here.slotTexts(), QStringLiteral("a,here,there"));
}

void TestNoteSync::replacedByCutFileLosesNoNote()
{
    QTemporaryDir dir;
    Computer here(dir.path());
    here.edit(1, QStringLiteral("a"));
    here.edit(Slots, QStringLiteral("last"));
    const QByteArray there = changedThere(readAll(here.notePath()), QStringLiteral("2=b"));
    // The last 100 bytes are cut, so the final record is incomplete; the merge still keeps the
    // last slot's "last" and takes slot 2's "b".
    replaceByRename(here.notePath(), there.left(there.size() - 100));
    here.sync->takeIn();
    QCOMPARE(here.slotTexts(), here.fileTexts());
    QVERIFY(here.fileTexts().startsWith(QStringLiteral("a,b,")));
    QVERIFY(here.fileTexts().endsWith(QStringLiteral(",last")));
}

void TestNoteSync::fileRenamedAwayIsNotWrittenInto()
{
    QTemporaryDir dir;
    Computer here(dir.path());
    here.edit(1, QStringLiteral("a"));
    const QString away = QDir(dir.path()).filePath(QStringLiteral("Petaro.old"));
    // The held file is moved to a name that is not a conflict-copy name.
    QVERIFY(QFile::rename(here.notePath(), away));
    const QByteArray before = readAll(away);
    here.edit(2, QStringLiteral("b"));
    // The write does not go into the renamed file; a new file at the name holds both notes.
    QCOMPARE(readAll(away), before);
    QCOMPARE(here.fileTexts(), QStringLiteral("a,b"));
}

void TestNoteSync::renamedAwayAndReplacedKeepsBothEdits()
{
    // Both computers edited note 1 (and each one other note); the sync tool
    // kept the other's file under the name and renamed this one's away.
    QTemporaryDir dir;
    Computer here(dir.path());
    here.edit(1, QStringLiteral("a"));
    here.edit(2, QStringLiteral("b"));
    here.edit(3, QStringLiteral("c"));
    // What the other side had before both edits.
    const QByteArray shared = readAll(here.notePath());
    here.edit(1, QStringLiteral("a here"));
    here.edit(3, QStringLiteral("c here"));
    const QString copy
        = QDir(dir.path())
              .filePath(QStringLiteral("Petaro.sync-conflict-20261214-101010-HERE.ini"));
    // This side's file goes to a conflict-copy name and the other side's is written at the name.
    QVERIFY(QFile::rename(here.notePath(), copy));
    QVERIFY(writeAll(here.notePath(), changedThere(shared, QStringLiteral("1=a there;2=b there"))));
    here.sync->takeIn();
    // Note 1 changed on both: theirs, at the name, keeps slot 1 and "a here" goes to slot 4, the
    // first free; note 2 changed only there, note 3 only here.
    QCOMPARE(here.fileTexts(), QStringLiteral("a there,b there,c here,a here"));
    QCOMPARE(here.slotTexts(), here.fileTexts());
    // One notice, for the note kept twice, quoting the other side's text; the copy is merged and
    // removed.
    QCOMPARE(here.notices.size(), 1);
    QVERIFY2(here.notices.first().contains(QStringLiteral("両方とも残しました")),
        qPrintable(here.notices.first()));
    QVERIFY(here.notices.first().contains(QStringLiteral("a there")));
    QCOMPARE(conflictCopiesIn(dir.path()), QStringList());
}

void TestNoteSync::conflictCopyIsMergedAndRemoved()
{
    // The other side's version lost: it arrives as a copy beside the file.
    QTemporaryDir dir;
    Computer here(dir.path());
    here.edit(1, QStringLiteral("a"));
    here.edit(2, QStringLiteral("b"));
    const QByteArray shared = readAll(here.notePath());
    here.edit(1, QStringLiteral("a here"));
    const QString copy
        = QDir(dir.path()).filePath(QStringLiteral("Petaro (conflicted copy 2026-12-14).ini"));
    // The copy's slot 1 holds "a", which this computer had, so "a here" wins without a second
    // copy; slot 3 is new there.
    QVERIFY(writeAll(copy, changedThere(shared, QStringLiteral("3=new there"))));
    here.sync->takeIn();
    QCOMPARE(here.fileTexts(), QStringLiteral("a here,b,new there"));
    QCOMPARE(here.slotTexts(), here.fileTexts());
    QVERIFY(here.notices.isEmpty());
    QVERIFY(!QFile::exists(copy));
}

void TestNoteSync::conflictCopyFromBeforeStartIsMerged()
{
    // What this computer had is known across runs: a copy found at the next
    // start holding an older version of a note does not undo the newer one.
    QTemporaryDir dir;
    QTemporaryDir local;
    QByteArray shared;
    {
        // Both runs share `local`, so what the first knew carries into the second.
        Computer first(dir.path(), local.path());
        first.edit(1, QStringLiteral("old"));
        shared = readAll(first.notePath());
        // The first Computer goes out of scope after this, before the copy is written and the next
        // start.
        first.edit(1, QStringLiteral("new"));
    }
    const QString copy
        = QDir(dir.path())
              .filePath(QStringLiteral("Petaro.sync-conflict-20261214-101010-THERE.ini"));
    // The copy holds the old slot 1 and a new slot 2.
    QVERIFY(writeAll(copy, changedThere(shared, QStringLiteral("2=there"))));
    Computer again(dir.path(), local.path());
    again.sync->takeIn();
    // "old" is known from the first run, so "new" stays, slot 2 comes in, and nothing is told.
    QCOMPARE(again.fileTexts(), QStringLiteral("new,there"));
    QVERIFY(again.notices.isEmpty());
    QVERIFY(!QFile::exists(copy));
}

void TestNoteSync::unreadableConflictCopyStays()
{
    QTemporaryDir dir;
    Computer here(dir.path());
    here.edit(1, QStringLiteral("a"));
    const QString copy
        = QDir(dir.path()).filePath(QStringLiteral("Petaro.sync-conflict-20261214-101010-CUT.ini"));
    // A whole note file cut to its first 1000 bytes, which the merge cannot read.
    QVERIFY(writeAll(copy, wholeFile(notes(QStringLiteral("x"))).left(1000)));
    here.sync->takeIn();
    here.sync->takeIn(); // told once
    // Left in place, told once with its native path, and the note file untouched.
    QVERIFY(QFile::exists(copy));
    QCOMPARE(here.notices.size(), 1);
    QVERIFY(here.notices.first().contains(QDir::toNativeSeparators(copy)));
    QCOMPARE(here.fileTexts(), QStringLiteral("a"));
}

void TestNoteSync::noFreeSlotKeepsTheText()
{
    QTemporaryDir dir;
    Computer here(dir.path());
    // Every slot in use, so no slot is free for a second copy.
    for (int n = 1; n <= Slots; ++n)
        here.edit(n, QStringLiteral("n%1").arg(n));
    const QByteArray shared = readAll(here.notePath());
    here.edit(7, QStringLiteral("seven here"));
    const QString copy
        = QDir(dir.path())
              .filePath(QStringLiteral("Petaro.sync-conflict-20261214-101010-FULL.ini"));
    QVERIFY(writeAll(copy, changedThere(shared, QStringLiteral("7=seven there"))));
    here.sync->takeIn();
    QVERIFY(QFile::exists(copy)); // nothing of it is lost
    // The file at the name keeps "seven here" in slot 7, and the copy's "seven there" goes to an
    // overflow file.
    QCOMPARE(textOf(here.core->fusen.file().read(7)), QStringLiteral("seven here"));
    QCOMPARE(here.notices.size(), 1);
    const QStringList overflow
        = QDir(dir.path()).entryList({ QStringLiteral("Petaro.overflow-*.txt") });
    QCOMPARE(overflow.size(), 1);
    QCOMPARE(readAll(QDir(dir.path()).filePath(overflow.first())),
        QByteArray("seven there\r\n--------\r\n"));
    QVERIFY(here.notices.first().contains(overflow.first()));
    here.sync->takeIn(); // an unchanged copy is not merged, nor told, again
    QCOMPARE(here.notices.size(), 1);
}

void TestNoteSync::petTakesCareFromBothSides()
{
    QTemporaryDir dir;
    Computer here(dir.path());
    // A reference, so the checks see the live state the merge updates.
    SaruState &pet = here.core->saruState;
    QCOMPARE(pet.Onaka, qint16(10));
    pet.Genki = 9; // a visit here, not yet saved
    SaruRecord there = *decodeSaruRecord(readAll(here.petPath()));
    there.Onaka = 13; // fed there
    there.SaruMinutes = 2;
    // There: Onaka 13 and 2 minutes, put in by rename.
    replaceByRename(here.petPath(), encodeSaruRecord(there));
    here.sync->takeIn();
    // Mine's unsaved Genki 9 survives, and the other side's changes come in.
    QCOMPARE(pet.Genki, qint16(9));
    QCOMPARE(pet.Onaka, qint16(13));
    QCOMPARE(pet.SaruMinutes, 2);
    // Saved here: no error, into the file at the name.
    QString reason;
    bool failed = false;
    // failed records any write error the pet store reports.
    here.core->saru.onWriteError = [&](const QString &) { failed = true; };
    pet.Situke = 11;
    // Replaced again without takeIn, so the write itself has to notice.
    replaceByRename(here.petPath(), encodeSaruRecord(there)); // again, unseen
    here.core->saru.SaruStateToRec(pet);
    QVERIFY(here.core->saru.PutSaruRec(1, true));
    QVERIFY(!failed);
    // The file at the name holds this side's Situke 11 with the other side's Onaka 13 and the
    // earlier Genki 9.
    const SaruRecord saved = *decodeSaruRecord(readAll(here.petPath()));
    QCOMPARE(saved.Situke, qint16(11));
    QCOMPARE(saved.Onaka, qint16(13));
    QCOMPARE(saved.Genki, qint16(9));
}

void TestNoteSync::petConflictCopyDoesNotPileUp()
{
    QTemporaryDir dir;
    Computer here(dir.path());
    here.core->saru.SaruStateToRec(here.core->saruState);
    // The current pet record, with Genki set to 1 for the copy.
    SaruRecord older = here.core->saru.SaruRec;
    older.Genki = 1;
    const QString copy
        = QDir(dir.path()).filePath(QStringLiteral("Saru.sync-conflict-20261214-101010-OLD.ini"));
    QVERIFY(writeAll(copy, encodeSaruRecord(older)));
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Dated a minute in the past.
    QVERIFY(file.setFileTime(
        QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    here.sync->takeIn();
    // The older copy is deleted rather than left beside the file, so copies do not build up.
    QVERIFY(!QFile::exists(copy));
    QCOMPARE(here.core->saruState.Genki, qint16(10)); // nothing older taken
}

QTEST_GUILESS_MAIN(TestNoteSync)
#include "tst_notesync.moc"
