// Record files under failure: full disks, broken writes, vanished files,
// short files, backups, and writes that must reach the system at once.

#include "coretest.h"
#include "platform/fixedtext.h"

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
// longer than `limit` stop there and fail (a full disk); `failNextAfter`
// makes the next write stop after that many bytes and fail (an I/O error).
class FailDevice : public QFile
{
public:
    using QFile::QFile;
    qint64 limit = -1;
    qint64 failNextAfter = -1;

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        qint64 allowed = len;
        if (failNextAfter >= 0) {
            allowed = std::min(allowed, failNextAfter);
            failNextAfter = -1;
        }
        if (limit >= 0)
            allowed = std::min(allowed, std::max<qint64>(0, limit - pos()));
        if (allowed == len)
            return QFile::writeData(data, len);
        if (allowed > 0)
            QFile::writeData(data, allowed);
        return -1;
    }
};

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
    void brokenOverwriteLeavesTheRecordIntact();
    void vanishedFileIsRecreatedWithItsContent();
    void vanishedFolderIsReported();
    void backupBeforeTheFirstWrite_data();
    void backupBeforeTheFirstWrite();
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
        auto device = std::make_unique<FailDevice>(file);
        device->limit = 10000;
        QVERIFY(device->open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        store.file().openDevice(std::move(device), file);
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

void TestRecordFile::brokenOverwriteLeavesTheRecordIntact()
{
    const QString file = path(QStringLiteral("Petaro.ini"));
    const QByteArray original = fixture(QStringLiteral("Petaro-real.ini"));
    QVERIFY(writeAll(file, original));
    auto device = std::make_unique<FailDevice>(file);
    FailDevice *fail = device.get();
    QVERIFY(device->open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    FusenStore store(m_services);
    store.file().setKeepBackup(false);
    store.file().openDevice(std::move(device), file);
    QStringList reasons;
    store.onWriteError = [&](const QString &reason) { reasons << reason; };

    store.GetFusenRec(1);
    store.FusenRec.FusenText = fixedText(QStringLiteral("書き換え"), 512);
    fail->failNextAfter = 100;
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

void TestRecordFile::backupBeforeTheFirstWrite_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::newRow("notes of a past run") << fixture(QStringLiteral("Petaro-real.ini"));
    QTest::newRow("short file") << QByteArray("x");
    QTest::newRow("new empty file") << QByteArray();
}

void TestRecordFile::backupBeforeTheFirstWrite()
{
    QFETCH(QByteArray, existing);
    const QString file = path(QStringLiteral("Petaro.ini"));
    const QString bak = file + QStringLiteral(".bak");
    QVERIFY(writeAll(file, existing));
    FusenStore store(m_services);
    QVERIFY(store.OpenFusenFile(file, nullptr));
    QVERIFY(!QFileInfo::exists(bak));

    store.SetFusenDefaults();
    QVERIFY(store.PutFusenRec(1));
    if (existing.isEmpty()) {
        QVERIFY(!QFileInfo::exists(bak));
        return;
    }
    QCOMPARE(readAll(bak), existing);
    // Only the first write of a run makes it.
    QVERIFY(store.PutFusenRec(2));
    QCOMPARE(readAll(bak), existing);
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
