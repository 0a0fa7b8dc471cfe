// Record files under failure: full disks, broken writes, vanished files,
// short files, backups, and writes that must reach the system at once.

#include "coretest.h"
#include "text/fixedtext.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace petaro;
using petaro::test::fixedScreen;
using petaro::test::fixture;
using petaro::test::hex;
using petaro::test::readAll;
using petaro::test::writeAll;

namespace {

// A file that fails the way disks do. Writes that would make the file
// longer than `limit` stop there (a full disk); `failNextAfter` makes the
// next write stop after that many bytes, coming back short or, with
// `failWithError`, with an error; reads of bytes from `badFrom` on fail (a
// bad sector). It counts the waits for the disk.
class FaultFile : public PrivateFile
{
public:
    explicit FaultFile(std::unique_ptr<PrivateFile> real)
        : m_real(std::move(real))
    { }

    qint64 limit = -1;
    qint64 failNextAfter = -1;
    bool failWithError = false;
    qint64 badFrom = -1;
    int syncs = 0;

    qint64 size() override { return m_real->size(); }
    qint64 readAt(qint64 pos, char *data, qint64 length) override
    {
        if (badFrom >= 0 && pos + length > badFrom) {
            m_fault = FileFault::Io;
            return -1;
        }
        return m_real->readAt(pos, data, length);
    }
    qint64 writeAt(qint64 pos, const char *data, qint64 length) override
    {
        qint64 allowed = length;
        if (failNextAfter >= 0) {
            allowed = std::min(allowed, failNextAfter);
            failNextAfter = -1;
        }
        if (limit >= 0)
            allowed = std::min(allowed, std::max<qint64>(0, limit - pos));
        if (allowed == length)
            return m_real->writeAt(pos, data, length);
        const qint64 done = allowed > 0 ? m_real->writeAt(pos, data, allowed) : 0;
        m_fault = FileFault::NoSpace;
        return failWithError || done == 0 ? -1 : done;
    }
    bool resize(qint64 length) override { return m_real->resize(length); }
    bool syncData() override
    {
        ++syncs;
        return m_real->syncData();
    }
    bool hasName() override { return m_real->hasName(); }

private:
    std::unique_ptr<PrivateFile> m_real;
};

FaultFile *openFaulty(RecordFile &file, const QString &path)
{
    auto fault = std::make_unique<FaultFile>(openPrivateFile(path, OpenHow::OpenOrCreate, nullptr));
    FaultFile *raw = fault.get();
    file.openFile(std::move(fault), path);
    return raw;
}

bool isJapanese(const QString &text)
{
    static const QRegularExpression kana(QStringLiteral("[\\x{3040}-\\x{30ff}]"));
    return text.contains(kana);
}

} // namespace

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
    void vanishedFolderIsReported();
    void backupBeforeTheFirstChangingWrite_data();
    void backupBeforeTheFirstChangingWrite();
    void badRecordOrLengthIsNamed_data();
    void badRecordOrLengthIsNamed();
    void diskWaitOnlyWhenAsked();
    void damagedFileIsKeptAndReported_data();
    void damagedFileIsKeptAndReported();
    void writesReachTheSystemBeforeReturning();
    void shortNoteFileReadsFreeNotes_data();
    void shortNoteFileReadsFreeNotes();
    void shortPetFile_data();
    void shortPetFile();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    Services m_services = fixedScreen();
#ifdef Q_OS_UNIX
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
        QVERIFY(store.OpenFusenFile(file, nullptr));
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_fsize;
        small.rlim_cur = 10000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
#endif
    } else {
        openFaulty(store.file(), file)->limit = 10000;
    }

    // 17 records fit in 10,000 bytes; the 18th would not.
    QList<bool> results;
    for (int n = 1; n <= FusenStore::FusenMax; ++n) {
        store.SetFusenDefaults();
        results << store.PutFusenRec(n);
    }
    QCOMPARE(results.count(true), 17);
    QCOMPARE(results.indexOf(false), 17);
    QCOMPARE(reasons.size(), 13);
    QVERIFY2(isJapanese(reasons.first()), qPrintable(reasons.first()));
#ifdef Q_OS_UNIX
    setrlimit(RLIMIT_FSIZE, &m_fsize);
#endif

    const QByteArray bytes = readAll(file);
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
    store.file().setKeepBackup(false);
    FaultFile *fail = openFaulty(store.file(), file);
    QStringList reasons;
    store.onWriteError = [&](const QString &reason) { reasons << reason; };

    store.GetFusenRec(1);
    store.FusenRec.FusenText = fixedText(QStringLiteral("書き換え"), 512);
    fail->failNextAfter = after;
    fail->failWithError = withError;
    QVERIFY(!store.PutFusenRec(1));
    QCOMPARE(reasons.size(), 1);
    QVERIFY(isJapanese(reasons.first()));
    QCOMPARE(hex(readAll(file)), hex(original));

    // The next write goes through.
    QVERIFY(store.PutFusenRec(1));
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
    QVERIFY(QFile::remove(file));

    store.GetFusenRec(5);
    store.FusenRec.FusenText = fixedText(QStringLiteral("消えても残る"), 512);
    QVERIFY(store.PutFusenRec(5));
    const QByteArray now = readAll(file);
    QCOMPARE(now.size(), original.size());
    QCOMPARE(now.left(4 * 588), original.left(4 * 588));
    QCOMPARE(now.mid(4 * 588, 588), encodeFusenRecord(store.FusenRec));
    QCOMPARE(now.mid(5 * 588), original.mid(5 * 588));
}

void TestRecordFile::vanishedFolderIsReported()
{
    const QString folder = path(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    SaruStore store;
    QStringList reasons;
    store.onWriteError = [&](const QString &reason) { reasons << reason; };
    QVERIFY(store.OpenSaruFile(QDir(folder).filePath(QStringLiteral("Saru.ini")), nullptr));
    store.SetSaruDefaults();
    QVERIFY(store.PutSaruRec(1));
    QVERIFY(QDir(folder).removeRecursively());

    QVERIFY(!store.PutSaruRec(1));
    QCOMPARE(reasons.size(), 1);
    QVERIFY2(reasons.first().contains(QStringLiteral("フォルダが見つかりません")),
        qPrintable(reasons.first()));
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
    if (backup) {
        QVERIFY(store.PutFusenRec(1));
        QVERIFY(!QFileInfo::exists(bak));
        QCOMPARE(readAll(file), existing);
    }

    store.SetFusenDefaults();
    store.FusenRec.FusenText = fixedText(QStringLiteral("変えた"), 512);
    QVERIFY(store.PutFusenRec(1));
    QCOMPARE(QFileInfo::exists(bak), backup);
    if (!backup)
        return;
    QCOMPARE(readAll(bak), existing);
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
    QTest::newRow("record 0") << 0 << 588 << QStringLiteral("記録の番号 0 は");
    QTest::newRow("record 31") << 31 << 588 << QStringLiteral("記録の番号 31 は");
    QTest::newRow("short bytes") << 1 << 587 << QStringLiteral("記録の長さが 587 バイト");
}

void TestRecordFile::badRecordOrLengthIsNamed()
{
    QFETCH(int, record);
    QFETCH(int, length);
    QFETCH(QString, said);
    RecordFile file(588, 30, 30 * 588);
    QVERIFY(file.open(path(QStringLiteral("Petaro.ini")), nullptr));
    QString error;
    QVERIFY(!file.write(record, QByteArray(length, ' '), &error));
    QVERIFY2(error.contains(said), qPrintable(error));
    QCOMPARE(QFileInfo(path(QStringLiteral("Petaro.ini"))).size(), 0);
}

void TestRecordFile::diskWaitOnlyWhenAsked()
{
    const QString file = path(QStringLiteral("Petaro.ini"));
    QVERIFY(writeAll(file, fixture(QStringLiteral("Petaro-real.ini"))));
    RecordFile records(588, 30, 30 * 588);
    records.setKeepBackup(false);
    FaultFile *disk = openFaulty(records, file);
    const QByteArray changed(588, 'a');

    QVERIFY(records.write(1, changed, nullptr));        // a drag
    QCOMPARE(disk->syncs, 0);
    QVERIFY(records.write(1, changed, nullptr, true));  // a commit of the same bytes
    QCOMPARE(disk->syncs, 1);
    QVERIFY(records.write(1, changed, nullptr, true));  // nothing left to wait for
    QCOMPARE(disk->syncs, 1);
    QVERIFY(records.write(2, changed, nullptr, true));
    QCOMPARE(disk->syncs, 2);
}

void TestRecordFile::damagedFileIsKeptAndReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("badFrom");
    QTest::addColumn<QString>("said");
    const QByteArray notes = fixture(QStringLiteral("Petaro-real.ini"));
    const QByteArray pet = fixture(QStringLiteral("Saru-real.ini"));
    QTest::newRow("note file one byte short")
        << QStringLiteral("Petaro.ini") << notes.left(17639) << qint64(-1)
        << QStringLiteral("ふせん 30 は読めなかった");
    QTest::newRow("note file with a long tail")
        << QStringLiteral("Petaro.ini") << notes + QByteArray(5000, 'z') << qint64(-1)
        << QStringLiteral("後ろに余計なデータ");
    QTest::newRow("note file unreadable in part")
        << QStringLiteral("Petaro.ini") << notes << qint64(4 * 588 + 10)
        << QStringLiteral("ふせん 5〜30 は読めなかった");
    QTest::newRow("pet file under 104 bytes")
        << QStringLiteral("Saru.ini") << pet.left(103) << qint64(-1)
        << QStringLiteral("はじめの値に戻しました");
}

void TestRecordFile::damagedFileIsKeptAndReported()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(qint64, badFrom);
    QFETCH(QString, said);
    const QString file = path(name);
    QVERIFY(writeAll(file, content));
    // A copy kept at an earlier start is never replaced.
    const QString earlier
        = file + QStringLiteral(".damaged-") + QDate::currentDate().toString(u"yyyyMMdd");
    QVERIFY(writeAll(earlier, "earlier"));

    FusenStore notes(m_services);
    SaruStore pet;
    const bool isNotes = name == QStringLiteral("Petaro.ini");
    RecordFile &records = isNotes ? notes.file() : pet.file();
    QStringList told;
    notes.onNotice = pet.onNotice = [&](const QString &message) { told << message; };
    if (badFrom >= 0) {
        // A disk with a bad sector: the unreadable part is kept as zeros.
        auto bad = std::make_unique<FaultFile>(
            openPrivateFile(file, OpenHow::OpenOrCreate, nullptr));
        bad->badFrom = badFrom;
        records.openFile(std::move(bad), file);
    } else if (isNotes) {
        QVERIFY(notes.OpenFusenFile(file, nullptr));
    } else {
        QVERIFY(pet.OpenSaruFile(file, nullptr));
    }
    QVERIFY(records.damage() != RecordFile::Damage::None);
    QVERIFY(told.isEmpty());

    if (isNotes) {
        notes.SetFusenDefaults();
        notes.FusenRec.FusenText = fixedText(QStringLiteral("新しい"), 512);
        QVERIFY(notes.PutFusenRec(30));
    } else {
        pet.SetSaruDefaults();
        QVERIFY(pet.PutSaruRec(1));
    }
    const QString copy = earlier + QStringLiteral("-2");
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(said) && told.first().contains(copy), qPrintable(told.first()));
    const qint64 readable = badFrom < 0 ? content.size() : badFrom / 512 * 512;
    QCOMPARE(hex(readAll(copy)),
        hex(content.left(readable) + QByteArray(content.size() - readable, '\0')));
    QCOMPARE(readAll(earlier), QByteArray("earlier"));
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".bak")));
    // The file is whole again; the tail lives on in the copy only.
    QCOMPARE(QFileInfo(file).size(), qint64(isNotes ? 17640 : 588));
}

void TestRecordFile::writesReachTheSystemBeforeReturning()
{
    const QString notes = path(QStringLiteral("Petaro.ini"));
    const QString pet = path(QStringLiteral("Saru.ini"));
    FusenStore fusen(m_services);
    SaruStore saru;
    QVERIFY(fusen.OpenFusenFile(notes, nullptr));
    QVERIFY(saru.OpenSaruFile(pet, nullptr));
    QFile reader(notes);
    QVERIFY(reader.open(QIODevice::ReadOnly));

    fusen.SetFusenDefaults();
    fusen.FusenRec.FusenText = fixedText(QStringLiteral("すぐに"), 512);
    QVERIFY(fusen.PutFusenRec(2));
    QVERIFY(reader.seek(588));
    QCOMPARE(reader.read(588), encodeFusenRecord(fusen.FusenRec));

    saru.SetSaruDefaults();
    QVERIFY(saru.PutSaruRec(1));
    QCOMPARE(readAll(pet), encodeSaruRecord(saru.SaruRec));
}

void TestRecordFile::shortNoteFileReadsFreeNotes_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("whole");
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
    QVERIFY(store.FusenFileExisted);

    FusenStore defaults(m_services);
    defaults.SetFusenDefaults();
    for (int n = 1; n <= 3; ++n) {
        store.GetFusenRec(n);
        if (n <= whole) {
            QCOMPARE(encodeFusenRecord(store.FusenRec, original.mid((n - 1) * 588, 588)),
                original.mid((n - 1) * 588, 588));
            QCOMPARE(store.FusenRec.FusenInUse, qint16(-1));
        } else {
            QCOMPARE(store.FusenRec, defaults.FusenRec);
            QCOMPARE(store.FusenRec.FusenInUse, qint16(0));
        }
    }
    QCOMPARE(QFileInfo(file).size(), qint64(length));
}

void TestRecordFile::shortPetFile_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("stored");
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
    QCOMPARE(store.SaruRec, stored ? *decodeSaruRecord(original) : defaults.SaruRec);
}

QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
