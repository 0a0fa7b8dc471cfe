// Record files under failure: full disks, broken writes, vanished files and
// folders, short, huge and damaged files, backups, writes that must reach
// the system at once, and the folder syncs after renames.

#include "coretest.h"
#include "faultfile.h"
#include "platform/text/fixedtext.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace petaro;
using petaro::test::FaultFile;
using petaro::test::fixedScreen;
using petaro::test::fixture;
using petaro::test::hex;
using petaro::test::openFaulty;
using petaro::test::readAll;
using petaro::test::writeAll;

#ifdef Q_OS_LINUX
#include "core/draftfile.h"

#include <dlfcn.h>
#include <unistd.h>

// Every rename the code under test makes and every sync of a folder, in
// order: "rename <folder>" and "sync <folder>". The program's calls reach
// these first, and then the system's own.
static QStringList g_folderCalls;

// Resolves links so that rename paths compare equal to the fsync paths, which come from
// /proc/self/fd links that are already resolved. QFileInfo gives an empty string for a path that
// does not exist.
static QString canonicalFolder(const QString &folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

// Stands in front of the C library's rename for this test program. dlsym with RTLD_NEXT finds the
// next definition once, on the first call. Only a successful rename is logged, as the folder
// holding its target, so a failed rename can never satisfy the ordering check in
// renamesAreFollowedByAFolderSync.
extern "C" int rename(const char *from, const char *to) noexcept
{
    using Rename = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const int rc = real(from, to);
    if (rc == 0)
        g_folderCalls << QStringLiteral("rename ")
                + canonicalFolder(QFileInfo(QFile::decodeName(to)).absolutePath());
    return rc;
}

// Wraps fsync in the same way, but logs only descriptors that fstat reports as directories, so
// syncs of ordinary files pass through unlogged. The folder's path is read back from the
// descriptor's /proc/self/fd link. The real call always runs, even if fstat fails, and its result
// is what the caller sees.
extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        g_folderCalls << QStringLiteral("sync ")
                + QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    return real(fd);
}
#endif

namespace {

// Reports whether any character falls in the hiragana and katakana blocks, U+3040 to U+30FF. The
// tests use it to check that reasons handed to onWriteError are written in Japanese.
bool isJapanese(const QString &text)
{
    static const QRegularExpression kana(QStringLiteral("[\\x{3040}-\\x{30ff}]"));
    return text.contains(kana);
}

} // namespace

// Each private slot is one Qt Test case. A slot with the _data suffix fills the table of rows, and
// its namesake runs once per row, with init before and cleanup after every row.
class TestRecordFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fullDiskKeepsWholeRecords_data();
    void fullDiskKeepsWholeRecords();
    void brokenOverwriteLeavesTheRecordIntact_data();
    void brokenOverwriteLeavesTheRecordIntact();
    void vanishedFileIsRecreatedWithItsContent();
    void vanishedFolderIsMadeAgain_data();
    void vanishedFolderIsMadeAgain();
    void backupBeforeTheFirstChangingWrite_data();
    void backupBeforeTheFirstChangingWrite();
    void badRecordOrLengthIsNamed_data();
    void badRecordOrLengthIsNamed();
    void diskWaitOnlyWhenAsked();
    void damagedFileIsKeptAndReported_data();
    void damagedFileIsKeptAndReported();
    void hugeDamagedFileIsSetAsideAtOnce_data();
    void hugeDamagedFileIsSetAsideAtOnce();
    void writesReachTheSystemBeforeReturning();
    void renamesAreFollowedByAFolderSync_data();
    void renamesAreFollowedByAFolderSync();
    void shortNoteFileReadsFreeNotes_data();
    void shortNoteFileReadsFreeNotes();
    void shortPetFile_data();
    void shortPetFile();

private:
    // Places a file name inside the current row's temporary folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Made fresh in init and dropped in cleanup, so each row starts in an empty folder that is
    // removed, files and all, afterwards.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The services handed to every FusenStore the tests build.
    Services m_services = fixedScreen();
#ifdef Q_OS_UNIX
    // The file size limit in force when the row began. Rows that shrink the limit to act as a full
    // disk rely on cleanup to put it back, even when a check fails early and returns.
    rlimit m_fsize {};
#endif
};

void TestRecordFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
#ifdef Q_OS_UNIX
    getrlimit(RLIMIT_FSIZE, &m_fsize);
#endif
}

void TestRecordFile::cleanup()
{
#ifdef Q_OS_UNIX
    // Restores the limit before the folder is removed. SIGXFSZ returns to its default action,
    // which ends the process, after any row that set it to be ignored.
    setrlimit(RLIMIT_FSIZE, &m_fsize);
    std::signal(SIGXFSZ, SIG_DFL);
#endif
    m_dir.reset();
}

void TestRecordFile::fullDiskKeepsWholeRecords_data()
{
    QTest::addColumn<bool>("systemLimit");
    QTest::newRow("device that fills up") << false;
#ifdef Q_OS_UNIX
    // The system's own limit on a file's size stands in for a full disk.
    QTest::newRow("system file size limit") << true;
#endif
}

void TestRecordFile::fullDiskKeepsWholeRecords()
{
    QFETCH(bool, systemLimit);
    const QString file = path(QStringLiteral("Petaro.ini"));
    FusenStore store(m_services);
    QStringList reasons;
    store.onWriteError = [&](const QString &reason) { reasons << reason; };
    if (systemLimit) {
#ifdef Q_OS_UNIX
        // The file is opened before the limit drops. With SIGXFSZ ignored, a write past the limit
        // fails with an error instead of the signal ending the test process.
        QVERIFY(store.OpenFusenFile(file, nullptr));
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_fsize;
        small.rlim_cur = 10000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
#endif
    } else {
        // The other row wraps the file in a FaultFile that accepts at most 10,000 bytes.
        openFaulty(store.file(), file)->limit = 10000;
    }

    // 17 records fit in 10,000 bytes; the 18th would not.
    QList<bool> results;
    // Every record is reset to defaults before it is written, so all written records hold
    // identical bytes. Trace: 17 × 588 = 9,996 fits under 10,000, while 18 × 588 = 10,584 does
    // not, so record 18, at index 17, is the first put to fail.
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        store.SetFusenDefaults();
        results << store.PutFusenRec(n);
    }
    QCOMPARE(results.count(true), 17);
    QCOMPARE(results.indexOf(false), 17);
    // One reason is expected for each refused put after the seventeenth. Thirteen refusals plus
    // seventeen successes make thirty, the record count that 17,640 = 30 × 588 implies elsewhere
    // in this test.
    QCOMPARE(reasons.size(), 13);
    QVERIFY2(isJapanese(reasons.first()), qPrintable(reasons.first()));
#ifdef Q_OS_UNIX
    // The limit comes back here as well as in cleanup, so nothing after the loop runs under it.
    setrlimit(RLIMIT_FSIZE, &m_fsize);
#endif

    const QByteArray bytes = readAll(file);
    // No partial 18th record is left behind: the file ends exactly at the last whole record.
    QCOMPARE(bytes.size(), 17 * 588);
    QCOMPARE(bytes, encodeFusenRecord(store.FusenRec).repeated(17));
}

void TestRecordFile::brokenOverwriteLeavesTheRecordIntact_data()
{
    QTest::addColumn<qint64>("after");
    QTest::addColumn<bool>("withError");
    QTest::newRow("write comes back short") << qint64(100) << false;
    QTest::newRow("write fails part way") << qint64(100) << true;
    QTest::newRow("write fails at once") << qint64(0) << true;
}

void TestRecordFile::brokenOverwriteLeavesTheRecordIntact()
{
    QFETCH(qint64, after);
    QFETCH(bool, withError);
    const QString file = path(QStringLiteral("Petaro.ini"));
    const QByteArray original = fixture(QStringLiteral("Petaro-real.ini"));
    QVERIFY(writeAll(file, original));
    FusenStore store(m_services);
    // With backups off, no .bak rename happens before the write, so the fault lands on the
    // overwrite of record 1 itself.
    store.file().setKeepBackup(false);
    FaultFile *fail = openFaulty(store.file(), file);
    QStringList reasons;
    store.onWriteError = [&](const QString &reason) { reasons << reason; };

    store.GetFusenRec(1);
    store.FusenRec.FusenText = fixedText(QStringLiteral("書き換え"), 512);
    // The rows give a short write of 100 bytes with no error, an error after 100 bytes, and an
    // error before any byte. In each case the put must report one Japanese reason and leave the
    // file byte for byte as it was; hex makes a mismatch readable in the output.
    fail->failNextAfter = after;
    fail->failWithError = withError;
    QVERIFY(!store.PutFusenRec(1));
    QCOMPARE(reasons.size(), 1);
    QVERIFY(isJapanese(reasons.first()));
    QCOMPARE(hex(readAll(file)), hex(original));

    // The next write goes through.
    QVERIFY(store.PutFusenRec(1));
    // Only the first 588 bytes change. The remainder still matches the fixture, so the retry
    // neither rewrote nor truncated other records.
    QCOMPARE(readAll(file).left(588), encodeFusenRecord(store.FusenRec));
    QCOMPARE(readAll(file).mid(588), original.mid(588));
}

void TestRecordFile::vanishedFileIsRecreatedWithItsContent()
{
    const QString file = path(QStringLiteral("Petaro.ini"));
    const QByteArray original = fixture(QStringLiteral("Petaro-real.ini"));
    QVERIFY(writeAll(file, original));
    FusenStore store(m_services);
    QVERIFY(store.OpenFusenFile(file, nullptr));
    // The file is removed after opening, so the put must produce a whole new file rather than
    // patch one that is gone.
    QVERIFY(QFile::remove(file));

    store.GetFusenRec(5);
    store.FusenRec.FusenText = fixedText(QStringLiteral("消えても残る"), 512);
    QVERIFY(store.PutFusenRec(5));
    const QByteArray now = readAll(file);
    // Record 5 starts at 4 × 588 = 2,352. The recreated file keeps the fixture's length, with
    // records 1 to 4 and 6 onward unchanged, so the earlier notes come back and not only the one
    // just written.
    QCOMPARE(now.size(), original.size());
    QCOMPARE(now.left(4 * 588), original.left(4 * 588));
    QCOMPARE(now.mid(4 * 588, 588), encodeFusenRecord(store.FusenRec));
    QCOMPARE(now.mid(5 * 588), original.mid(5 * 588));
}

void TestRecordFile::vanishedFolderIsMadeAgain_data()
{
    QTest::addColumn<QString>("standing"); // what stands where the folder was
    QTest::addColumn<bool>("atEnd"); // the end of the run, else a note's write
    QTest::addColumn<QString>("said"); // empty: the folder is made again
    QTest::newRow("a note written") << QString() << false << QString();
    QTest::newRow("the run ends") << QString() << true << QString();
    QTest::newRow("a link where the folder was")
        << QStringLiteral("link") << false << QStringLiteral("シンボリックリンク");
    QTest::newRow("a file where the folder was")
        << QStringLiteral("file") << true << QStringLiteral("作り直せませんでした");
}

void TestRecordFile::vanishedFolderIsMadeAgain()
{
    QFETCH(QString, standing);
    QFETCH(bool, atEnd);
    QFETCH(QString, said);
    const QString folder = path(QStringLiteral("data"));
    const QString file = QDir(folder).filePath(QStringLiteral("Petaro.ini"));
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(elsewhere));
    const QByteArray original = fixture(QStringLiteral("Petaro-real.ini"));
    QVERIFY(writeAll(file, original));
    FusenStore store(m_services);
    QStringList reasons;
    store.onWriteError = [&](const QString &reason) { reasons << reason; };
    QVERIFY(store.OpenFusenFile(file, nullptr));
    // The folder goes only after opening. The two rows that put something in its place check that
    // the store refuses to make a folder there.
    QVERIFY(QDir(folder).removeRecursively());
    if (standing == u"link")
        QVERIFY(QFile::link(elsewhere, folder));
    else if (standing == u"file")
        QVERIFY(writeAll(folder, "x"));

    QByteArray expected = original;
    bool kept = false;
    // atEnd calls sync, the end-of-run step, instead of a record put. Its reason is added by hand
    // because sync reports through its out parameter, not through onWriteError.
    if (atEnd) {
        QString reason;
        kept = store.file().sync(&reason);
        reasons << reason;
    } else {
        store.GetFusenRec(5);
        store.FusenRec.FusenText = fixedText(QStringLiteral("消えても残る"), 512);
        // The expected bytes are the fixture with record 5 replaced at offset 2,352.
        expected.replace(4 * 588, 588, encodeFusenRecord(store.FusenRec));
        kept = store.PutFusenRec(5);
    }
    // A row that names a message must fail; a row without one must succeed.
    QCOMPARE(kept, said.isEmpty());
    if (!kept) {
        QVERIFY2(reasons.last().contains(said), qPrintable(reasons.last()));
        // The link pointed at the elsewhere folder. That folder staying empty shows nothing was
        // written through the link.
        QCOMPARE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        return;
    }
    // Made again, private, with every note the run holds.
    const QFileInfo made(folder);
    QVERIFY(made.isDir() && !made.isSymLink());
    // Group and others may not read the remade folder, and others may not enter it. The file must
    // not be readable by group or others.
    QCOMPARE(made.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    QCOMPARE(hex(readAll(file)), hex(expected));
}

void TestRecordFile::backupBeforeTheFirstChangingWrite_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<bool>("backup");
    const QByteArray notes = fixture(QStringLiteral("Petaro-real.ini"));
    QTest::newRow("notes of a past run") << notes << true;
    QTest::newRow("short file: kept as damaged instead") << QByteArray("x") << false;
    QTest::newRow("new empty file") << QByteArray() << false;
}

void TestRecordFile::backupBeforeTheFirstChangingWrite()
{
    QFETCH(QByteArray, existing);
    QFETCH(bool, backup);
    const QString file = path(QStringLiteral("Petaro.ini"));
    const QString bak = file + QStringLiteral(".bak");
    QVERIFY(writeAll(file, existing));
    FusenStore store(m_services);
    QVERIFY(store.OpenFusenFile(file, nullptr));

    // Writing back what is there changes nothing and makes no copy.
    store.GetFusenRec(1);
    // Only the fixture row holds real notes. Putting record 1 back unchanged must neither create
    // .bak nor alter the file.
    if (backup) {
        QVERIFY(store.PutFusenRec(1));
        QVERIFY(!QFileInfo::exists(bak));
        QCOMPARE(readAll(file), existing);
    }

    // Defaults plus new text differ from what record 1 held, so this is the first changing write.
    store.SetFusenDefaults();
    store.FusenRec.FusenText = fixedText(QStringLiteral("変えた"), 512);
    QVERIFY(store.PutFusenRec(1));
    // A one-byte file is treated as damaged, and an empty new file has nothing to keep, so neither
    // row makes a backup.
    QCOMPARE(QFileInfo::exists(bak), backup);
    if (!backup)
        return;
    QCOMPARE(readAll(bak), existing);
    // The backup is as private as the notes file.
    QCOMPARE(QFileInfo(bak).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // Only the first changing write of a run makes it.
    QVERIFY(store.PutFusenRec(2));
    QCOMPARE(readAll(bak), existing);
}

void TestRecordFile::badRecordOrLengthIsNamed_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("said");
    // Valid record numbers run from 1 to 30 here, so 0 and 31 are refused by number. 587 bytes is
    // one short of the record size.
    QTest::newRow("record 0") << 0 << 588 << QStringLiteral("記録の番号 0 は");
    QTest::newRow("record 31") << 31 << 588 << QStringLiteral("記録の番号 31 は");
    QTest::newRow("short bytes") << 1 << 587 << QStringLiteral("記録の長さが 587 バイト");
}

void TestRecordFile::badRecordOrLengthIsNamed()
{
    QFETCH(int, record);
    QFETCH(int, length);
    QFETCH(QString, said);
    // Records of 588 bytes, 30 of them. Opening creates the file empty.
    RecordFile file(588, 30, 30 * 588);
    QVERIFY(file.open(path(QStringLiteral("Petaro.ini")), nullptr));
    QString error;
    QVERIFY(!file.write(record, QByteArray(length, ' '), &error));
    QVERIFY2(error.contains(said), qPrintable(error));
    // The file stays empty: a refused write adds no bytes at all.
    QCOMPARE(QFileInfo(path(QStringLiteral("Petaro.ini"))).size(), 0);
}

void TestRecordFile::diskWaitOnlyWhenAsked()
{
    const QString file = path(QStringLiteral("Petaro.ini"));
    QVERIFY(writeAll(file, fixture(QStringLiteral("Petaro-real.ini"))));
    RecordFile records(588, 30, 30 * 588);
    records.setKeepBackup(false);
    // The FaultFile counts every sync the RecordFile asks of it.
    FaultFile *disk = openFaulty(records, file);
    const QByteArray changed(588, 'a');

    // A write without the fourth argument never syncs. Trace: the commit of the same bytes syncs
    // once, because the earlier write is still pending. Repeating it finds nothing pending, so the
    // count stays. A new record that asks for a sync brings the count to 2.
    QVERIFY(records.write(1, changed, nullptr)); // a drag
    QCOMPARE(disk->syncs, 0);
    QVERIFY(records.write(1, changed, nullptr, true)); // a commit of the same bytes
    QCOMPARE(disk->syncs, 1);
    QVERIFY(records.write(1, changed, nullptr, true)); // nothing left to wait for
    QCOMPARE(disk->syncs, 1);
    QVERIFY(records.write(2, changed, nullptr, true));
    QCOMPARE(disk->syncs, 2);
    // The end of the run waits for the drags, once.
    QVERIFY(records.write(3, changed, nullptr));
    QVERIFY(records.write(4, changed, nullptr));
    QCOMPARE(disk->syncs, 2);
    // The pending writes to records 3 and 4 are covered by one sync at the end of the run, for 3.
    // A second sync with nothing pending keeps the count.
    QVERIFY(records.sync(nullptr));
    QCOMPARE(disk->syncs, 3);
    QVERIFY(records.sync(nullptr));
    QCOMPARE(disk->syncs, 3);

    // A disk that fails the wait fails the write that asked for it, and the
    // end of the run, with a reason; nothing counts as waited for.
    disk->failSync = true;
    QString reason;
    // With failSync set, the write that asks for a sync fails with a reason. The plain write to
    // record 6 still succeeds, but sync then fails, because no pending data counted as synced.
    // Once failSync is cleared, sync succeeds.
    QVERIFY(!records.write(5, changed, &reason, true));
    QVERIFY(!reason.isEmpty());
    QVERIFY(records.write(6, changed, nullptr));
    QVERIFY(!records.sync(&reason));
    disk->failSync = false;
    QVERIFY(records.sync(nullptr));
}

void TestRecordFile::damagedFileIsKeptAndReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("badFrom");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("earlier"); // copies kept at earlier starts
    const QByteArray notes = fixture(QStringLiteral("Petaro-real.ini"));
    const QByteArray pet = fixture(QStringLiteral("Saru-real.ini"));
    // 17,639 = 30 × 588 − 1, so only record 30 is incomplete.
    QTest::newRow("note file one byte short")
        << QStringLiteral("Petaro.ini") << notes.left(17639) << qint64(-1)
        << QStringLiteral("ふせん 30 は読めなかった") << 1;
    QTest::newRow("note file with a long tail")
        << QStringLiteral("Petaro.ini") << notes + QByteArray(5000, 'z') << qint64(-1)
        << QStringLiteral("後ろに余計なデータ") << 1;
    // The bad sector begins 10 bytes into record 5, at offset 2,362, so records 5 to 30 cannot be
    // read.
    QTest::newRow("note file unreadable in part")
        << QStringLiteral("Petaro.ini") << notes << qint64(4 * 588 + 10)
        << QStringLiteral("ふせん 5〜30 は読めなかった") << 1;
    // shortPetFile shows that 104 bytes is the shortest pet file whose record is decoded, so 103
    // bytes falls back to defaults.
    QTest::newRow("pet file under 104 bytes")
        << QStringLiteral("Saru.ini") << pet.left(103) << qint64(-1)
        << QStringLiteral("はじめの値に戻しました") << 1;
    QTest::newRow("ninety-nine copies kept already")
        << QStringLiteral("Petaro.ini") << notes.left(17639) << qint64(-1)
        << QStringLiteral("ふせん 30 は読めなかった") << 99;
}

void TestRecordFile::damagedFileIsKeptAndReported()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(qint64, badFrom);
    QFETCH(QString, said);
    QFETCH(int, earlier);
    const QString file = path(name);
    QVERIFY(writeAll(file, content));
    // A copy kept at an earlier start is never replaced.
    const QString first
        = file + QStringLiteral(".damaged-") + QDate::currentDate().toString(u"yyyyMMdd");
    // Seeds the dated copies earlier starts would have left: the first without a suffix, later
    // ones with -2, -3 and so on. The new copy must then take suffix earlier + 1, for example -2
    // after one copy and -100 after ninety-nine.
    for (int i = 1; i <= earlier; ++i) {
        const QString name = i == 1 ? first : first + QStringLiteral("-%1").arg(i);
        QVERIFY(writeAll(name, "earlier"));
    }

    FusenStore notes(m_services);
    SaruStore pet;
    const bool isNotes = name == QStringLiteral("Petaro.ini");
    RecordFile &records = isNotes ? notes.file() : pet.file();
    QStringList told;
    notes.onNotice = pet.onNotice = [&](const QString &message) { told << message; };
    // Rows with a bad sector bypass the store's open and hand RecordFile a FaultFile around the
    // privately opened file.
    if (badFrom >= 0) {
        // A disk with a bad sector: the unreadable part is kept as zeros.
        auto bad
            = std::make_unique<FaultFile>(openPrivateFile(file, OpenHow::OpenOrCreate, nullptr));
        bad->badFrom = badFrom;
        records.openFile(std::move(bad), file);
    } else if (isNotes) {
        QVERIFY(notes.OpenFusenFile(file, nullptr));
    } else {
        QVERIFY(pet.OpenSaruFile(file, nullptr));
    }
    // Damage is found on open, but no notice is given yet; it arrives with the first write.
    QVERIFY(records.damage() != RecordFile::Damage::None);
    QVERIFY(told.isEmpty());

    if (isNotes) {
        notes.SetFusenDefaults();
        notes.FusenRec.FusenText = fixedText(QStringLiteral("新しい"), 512);
        // Writing record 30 means that, for the short and long-tail rows, the damaged part is
        // exactly the record being replaced.
        QVERIFY(notes.PutFusenRec(30));
    } else {
        pet.SetSaruDefaults();
        QVERIFY(pet.PutSaruRec(1));
    }
    const QString copy = first + QStringLiteral("-%1").arg(earlier + 1);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(said) && told.first().contains(copy), qPrintable(told.first()));
    // The damaged file itself, whole, unreadable parts and all.
    QCOMPARE(hex(readAll(copy)), hex(content));
    QCOMPARE(readAll(first), QByteArray("earlier"));
    // Repair leaves neither a .bak nor a leftover .new file.
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".bak")));
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".new")));
    // The file is whole again, private, with the records that could be
    // read; the tail lives on in the copy only.
    const QByteArray now = readAll(file);
    // 17,640 bytes is 30 records of 588; the pet file is a single record.
    QCOMPARE(now.size(), isNotes ? 17640 : 588);
    QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    if (isNotes) {
        // Trace: for the bad-sector row, 2,362 / 588 = 4 whole records, so 2,352 bytes are
        // readable. The other note rows keep records 1 to 29, which is 17,052 bytes.
        const qint64 readable = badFrom < 0 ? 29 * 588 : badFrom / 588 * 588;
        QCOMPARE(hex(now.left(readable)), hex(content.left(readable)));
        QCOMPARE(now.mid(29 * 588), encodeFusenRecord(notes.FusenRec));
        // A record that could not be read holds the free note it read as.
        if (readable < 28 * 588) {
            FusenStore free(m_services);
            free.SetFusenDefaults();
            free.FusenRec.FusenTime = QString(8, QChar(u'\0'));
            QCOMPARE(hex(now.mid(28 * 588, 588)), hex(encodeFusenRecord(free.FusenRec)));
        }
    } else {
        QCOMPARE(now, encodeSaruRecord(pet.SaruRec));
    }
}

void TestRecordFile::hugeDamagedFileIsSetAsideAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("room"); // how large a file the disk takes
    QTest::addColumn<bool>("kept");
#ifdef Q_OS_UNIX
    // 1 MiB holds a new 17,640-byte notes file but nothing like a 4 GiB copy, so the damaged file
    // can only be kept by moving it aside. 10,000 bytes is too small even for the new notes file.
    QTest::newRow("note file of 4 GiB on a small disk")
        << QStringLiteral("Petaro.ini") << (qint64(1) << 20) << true;
    QTest::newRow("pet file of 4 GiB on a small disk")
        << QStringLiteral("Saru.ini") << (qint64(1) << 20) << true;
    QTest::newRow("no room even for the notes")
        << QStringLiteral("Petaro.ini") << qint64(10000) << false;
#endif
}

void TestRecordFile::hugeDamagedFileIsSetAsideAtOnce()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, name);
    QFETCH(qint64, room);
    QFETCH(bool, kept);
    const bool isNotes = name == QStringLiteral("Petaro.ini");
    const QString file = path(name);
    const QByteArray content
        = fixture(isNotes ? QStringLiteral("Petaro-real.ini") : QStringLiteral("Saru-real.ini"));
    constexpr qint64 huge = qint64(4) << 30;
    QVERIFY(writeAll(file, content));
    QVERIFY(QFile::resize(file, huge)); // sparse: nothing on the disk
    struct stat before
    {
    };
    // The inode recorded here is compared later to tell a rename from a copy.
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);

    FusenStore notes(m_services);
    SaruStore pet;
    QStringList told;
    QStringList reasons;
    notes.onNotice = pet.onNotice = [&](const QString &message) { told << message; };
    notes.onWriteError = pet.onWriteError = [&](const QString &reason) { reasons << reason; };
    QVERIFY(isNotes ? notes.OpenFusenFile(file, nullptr) : pet.OpenSaruFile(file, nullptr));

    // A small disk: no file grows past `room`.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = m_fsize;
    small.rlim_cur = rlim_t(room);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = false;
    if (isNotes) {
        notes.GetFusenRec(2);
        notes.FusenRec.FusenText = fixedText(QStringLiteral("新しい"), 512);
        written = notes.PutFusenRec(2);
    } else {
        pet.GetSaruRec(1);
        pet.SaruRec.Genki = 3;
        written = pet.PutSaruRec(1);
    }
    // The normal limit returns before any check, so the retry below runs without it.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &m_fsize), 0);
    QCOMPARE(written, kept);

    const QString copy
        = file + QStringLiteral(".damaged-") + QDate::currentDate().toString(u"yyyyMMdd");
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".new")));
    struct stat now
    {
    };
    if (!kept) {
        // Nothing moved, and the next write tries again.
        QCOMPARE(reasons.size(), 1);
        QVERIFY2(isJapanese(reasons.first()), qPrintable(reasons.first()));
        QVERIFY(!QFileInfo::exists(copy));
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &now), 0);
        // The same inode and the full size show the file was neither moved nor cut short. With the
        // limit lifted, the retried write succeeds and makes the dated copy.
        QCOMPARE(now.st_ino, before.st_ino);
        QCOMPARE(qint64(now.st_size), huge);
        QVERIFY(notes.PutFusenRec(2));
        QVERIFY(QFileInfo::exists(copy));
        return;
    }
    // The damaged file itself went aside, by its name: not a byte copied.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(copy), qPrintable(told.first()));
    QCOMPARE(::stat(QFile::encodeName(copy).constData(), &now), 0);
    // The copy has the original inode and length: it is the same file under a new name.
    QCOMPARE(now.st_ino, before.st_ino);
    QCOMPARE(qint64(now.st_size), huge);
    const QByteArray fresh = readAll(file);
    if (isNotes) {
        QCOMPARE(fresh.size(), 17640);
        QCOMPARE(hex(fresh.left(588)), hex(content.left(588)));
        QCOMPARE(fresh.mid(588, 588), encodeFusenRecord(notes.FusenRec));
        // The new file keeps only 30 records' worth of the fixture: record 1 as it was, record 2
        // new, and records 3 to 30 from offset 1,176 up to 17,640.
        QCOMPARE(hex(fresh.mid(2 * 588)), hex(content.mid(2 * 588, 17640 - 2 * 588)));
    } else {
        QCOMPARE(fresh, encodeSaruRecord(pet.SaruRec, content));
    }
#endif
}

void TestRecordFile::writesReachTheSystemBeforeReturning()
{
    const QString notes = path(QStringLiteral("Petaro.ini"));
    const QString pet = path(QStringLiteral("Saru.ini"));
    FusenStore fusen(m_services);
    SaruStore saru;
    QVERIFY(fusen.OpenFusenFile(notes, nullptr));
    QVERIFY(saru.OpenSaruFile(pet, nullptr));
    // This second handle is opened before any write. Seeing the new bytes through it shows each
    // write left the process's buffers before its put returned.
    QFile reader(notes);
    QVERIFY(reader.open(QIODevice::ReadOnly));

    fusen.SetFusenDefaults();
    fusen.FusenRec.FusenText = fixedText(QStringLiteral("すぐに"), 512);
    QVERIFY(fusen.PutFusenRec(2));
    // Record 2 starts at offset 588.
    QVERIFY(reader.seek(588));
    QCOMPARE(reader.read(588), encodeFusenRecord(fusen.FusenRec));

    saru.SetSaruDefaults();
    QVERIFY(saru.PutSaruRec(1));
    QCOMPARE(readAll(pet), encodeSaruRecord(saru.SaruRec));
}

void TestRecordFile::renamesAreFollowedByAFolderSync_data()
{
    QTest::addColumn<QString>("step");
#ifdef Q_OS_LINUX
    QTest::newRow("backup before the first change") << QStringLiteral("backup");
    QTest::newRow("damaged file set aside") << QStringLiteral("damaged");
    QTest::newRow("draft replaced") << QStringLiteral("draft");
    QTest::newRow("damaged draft set aside") << QStringLiteral("bad draft");
    QTest::newRow("deleted file made again, at the end of the run") << QStringLiteral("vanished");
#endif
}

void TestRecordFile::renamesAreFollowedByAFolderSync()
{
#ifdef Q_OS_LINUX
    QFETCH(QString, step);
    const QString file = path(QStringLiteral("Petaro.ini"));
    const QByteArray notes = fixture(QStringLiteral("Petaro-real.ini"));
    // Only the damaged step starts from a 100-byte file, which the first write sets aside.
    QVERIFY(writeAll(file, step == u"damaged" ? notes.left(100) : notes));
    FusenStore store(m_services);
    QVERIFY(store.OpenFusenFile(file, nullptr));
    // Deleting the file after opening makes the end-of-run sync create it again.
    if (step == u"vanished")
        QVERIFY(QFile::remove(file));
    // Canonical, so it can be compared with the logged paths.
    const QString folder = canonicalFolder(m_dir->path());
    // Calls made during setup are dropped, so only the step's own calls are checked.
    g_folderCalls.clear();

    if (step == u"draft") {
        QVERIFY(saveDraft(m_dir->path(), { 3, QStringLiteral("下書き") }));
    } else if (step == u"bad draft") {
        QVERIFY(writeAll(path(QStringLiteral("Petaro.draft")), QByteArrayLiteral("not a draft\n")));
        // Cleared again so that only the calls made by loadDraft remain.
        g_folderCalls.clear();
        // A non-empty setAside shows that loadDraft moved away the draft it could not read.
        QVERIFY(!loadDraft(m_dir->path(), FusenStore::FusenMax).setAside.isEmpty());
    } else if (step == u"vanished") {
        QVERIFY(store.file().sync(nullptr));
    } else {
        store.SetFusenDefaults();
        store.FusenRec.FusenText = fixedText(QStringLiteral("変えた"), 512);
        QVERIFY(store.PutFusenRec(1));
    }
    const QString renamed = QStringLiteral("rename ") + folder;
    const QString synced = QStringLiteral("sync ") + folder;
    // Every step except vanished must rename something into the temporary folder.
    QVERIFY2(step == u"vanished" || g_folderCalls.contains(renamed),
        qPrintable(g_folderCalls.join(u'|')));
    // The last folder sync must come after the last rename. Trace for vanished: with no rename,
    // lastIndexOf gives −1, so the check only requires one sync of the folder.
    QVERIFY2(g_folderCalls.lastIndexOf(synced) > g_folderCalls.lastIndexOf(renamed),
        qPrintable(g_folderCalls.join(u'|')));
#endif
}

void TestRecordFile::shortNoteFileReadsFreeNotes_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("whole");
    // One byte holds no whole record, 588 + 300 = 888 bytes hold one, and 1,176 bytes hold two.
    QTest::newRow("one byte") << 1 << 0;
    QTest::newRow("one record and a partial one") << 588 + 300 << 1;
    QTest::newRow("two records") << 2 * 588 << 2;
}

void TestRecordFile::shortNoteFileReadsFreeNotes()
{
    QFETCH(int, length);
    QFETCH(int, whole);
    const QString file = path(QStringLiteral("Petaro.ini"));
    const QByteArray original = fixture(QStringLiteral("Petaro-real.ini"));
    QVERIFY(writeAll(file, original.left(length)));
    FusenStore store(m_services);
    QVERIFY(store.OpenFusenFile(file, nullptr));
    // A short file still counts as existing.
    QVERIFY(store.FusenFileExisted);

    FusenStore defaults(m_services);
    defaults.SetFusenDefaults();
    for (int n = 1; n <= 3; ++n) {
        store.GetFusenRec(n);
        // A whole record re-encodes onto its own bytes unchanged and reads as in use (−1). A
        // record not fully present reads as the defaults and is not in use (0).
        if (n <= whole) {
            QCOMPARE(encodeFusenRecord(store.FusenRec, original.mid((n - 1) * 588, 588)),
                original.mid((n - 1) * 588, 588));
            QCOMPARE(store.FusenRec.FusenInUse, qint16(-1));
        } else {
            QCOMPARE(store.FusenRec, defaults.FusenRec);
            QCOMPARE(store.FusenRec.FusenInUse, qint16(0));
        }
    }
    // Reading leaves the file at its short length.
    QCOMPARE(QFileInfo(file).size(), qint64(length));
}

void TestRecordFile::shortPetFile_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("stored");
    // The rows sit on either side of the 104-byte boundary.
    QTest::newRow("one byte") << 1 << false;
    QTest::newRow("103 bytes") << 103 << false;
    QTest::newRow("104 bytes") << 104 << true;
    QTest::newRow("whole record") << 588 << true;
}

void TestRecordFile::shortPetFile()
{
    QFETCH(int, length);
    QFETCH(bool, stored);
    const QString file = path(QStringLiteral("Saru.ini"));
    const QByteArray original = fixture(QStringLiteral("Saru-real.ini"));
    QVERIFY(writeAll(file, original.left(length)));
    SaruStore store;
    QVERIFY(store.OpenSaruFile(file, nullptr));
    QVERIFY(store.SaruFileExisted);
    store.GetSaruRec(1);
    SaruStore defaults;
    defaults.SetSaruDefaults();
    // A file of 104 bytes or more must read the same record as decoding the whole fixture; below
    // 104 bytes, the defaults are read.
    QCOMPARE(store.SaruRec, stored ? *decodeSaruRecord(original) : defaults.SaruRec);
}

// Runs the tests with a Qt core application and no GUI.
QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
