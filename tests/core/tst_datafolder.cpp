// Where the records live and who may touch them: the choice of folder, the
// one-time move, planted links, private modes and the single-copy lock.

#include "coretest.h"
#include "platform/text/fixedtext.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace petaro;
using petaro::test::fixedScreen;
using petaro::test::fixture;
using petaro::test::readAll;
using petaro::test::RecordingHost;
using petaro::test::writeAll;

namespace {

int modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestDataFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void folderChoice_data();
    void folderChoice();
    void unusableRecordIsNamedNotReplaced();
    void plantedLinkIsRefused_data();
    void plantedLinkIsRefused();
    void filesArePrivate();
    void leftLockIsTakenOver_data();
    void leftLockIsTakenOver();
    void lockThatCannotBeMadeSaysWhy();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QString m_user;
    mode_t m_umask = 0;
    rlimit m_fsize {};
};

void TestDataFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = path(QStringLiteral("program"));
    m_user = path(QStringLiteral("xdg/petaro"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("xdg"))));
    m_umask = ::umask(022);
    getrlimit(RLIMIT_FSIZE, &m_fsize);
}

void TestDataFolder::cleanup()
{
    setrlimit(RLIMIT_FSIZE, &m_fsize);
    std::signal(SIGXFSZ, SIG_DFL);
    ::umask(m_umask);
    qunsetenv("XDG_DATA_HOME");
    m_dir.reset();
}

void TestDataFolder::folderChoice_data()
{
    QTest::addColumn<int>("programMode"); // 0: no program folder
    QTest::addColumn<int>("programOwner"); // owner of the files beside the program; -1: none
    QTest::addColumn<QString>("userRecords"); // "", "user", "old" (the doubled folder)
    QTest::addColumn<bool>("inUserFolder");
    QTest::addColumn<bool>("seeded");
    QTest::addColumn<bool>("noticed");
    const int me = int(::geteuid());
    QTest::newRow("own program folder, first start") << 0755 << -1 << "" << false << false << false;
    QTest::newRow("own program folder with records") << 0700 << me << "" << false << false << false;
    QTest::newRow("world-writable folder, own records") << 0777 << me << "" << true << true << true;
    QTest::newRow("world-writable folder, another's records")
        << 01777 << 65534 << "" << true << false << true;
    QTest::newRow("group-writable folder, nothing yet")
        << 0775 << -1 << "" << true << false << false;
    QTest::newRow("no program folder") << 0 << -1 << "" << true << false << false;
    QTest::newRow("user folder already holds records")
        << 0755 << me << "user" << true << false << true;
    QTest::newRow("records in the old doubled folder")
        << 0755 << -1 << "old" << true << false << false;
}

void TestDataFolder::folderChoice()
{
    QFETCH(int, programMode);
    QFETCH(int, programOwner);
    QFETCH(QString, userRecords);
    QFETCH(bool, inUserFolder);
    QFETCH(bool, seeded);
    QFETCH(bool, noticed);
    const QByteArray programNotes = fixture(QStringLiteral("Petaro-real.ini"));
    const QByteArray userNotes(17640, 'u');
    const QString programFile = QDir(m_program).filePath(QStringLiteral("Petaro.ini"));
    if (programMode) {
        QVERIFY(QDir().mkpath(m_program));
        if (programOwner >= 0) {
            QVERIFY(writeAll(programFile, programNotes));
            QCOMPARE(
                ::chown(QFile::encodeName(programFile).constData(), uid_t(programOwner), gid_t(-1)),
                0);
        }
        QCOMPARE(::chmod(QFile::encodeName(m_program).constData(), mode_t(programMode)), 0);
    }
    if (!userRecords.isEmpty()) {
        const QString folder
            = userRecords == QStringLiteral("old") ? m_user + QStringLiteral("/petaro") : m_user;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeAll(QDir(folder).filePath(QStringLiteral("Petaro.ini")), userNotes));
    }

    QCOMPARE(userDataFolder(), m_user);
    const DataFolder chosen = chooseDataFolder(m_program);
    QCOMPARE(chosen.error, QString());
    QCOMPARE(chosen.path, inUserFolder ? m_user : m_program);
    QCOMPARE(chosen.notices.size(), noticed ? 1 : 0);
    if (noticed)
        QVERIFY2(chosen.notices.first().contains(m_user), qPrintable(chosen.notices.first()));
    const QString userFile = QDir(m_user).filePath(QStringLiteral("Petaro.ini"));
    if (seeded)
        QCOMPARE(readAll(userFile), programNotes);
    else if (!userRecords.isEmpty())
        QCOMPARE(readAll(userFile), userNotes);
    else
        QVERIFY(!QFileInfo::exists(userFile));
    if (userRecords == QStringLiteral("old"))
        QVERIFY(!QFileInfo::exists(m_user + QStringLiteral("/petaro")));
    if (inUserFolder)
        QCOMPARE(modeOf(m_user), 040700 & 07777);
    // Files beside the program are never changed from here.
    if (programOwner >= 0)
        QCOMPARE(readAll(programFile), programNotes);

    // The choice holds at the next start, and what was said is not said again.
    if (inUserFolder && !QFileInfo::exists(userFile))
        QVERIFY(writeAll(userFile, userNotes));
    if (inUserFolder) {
        const DataFolder again = chooseDataFolder(m_program);
        QCOMPARE(again.path, m_user);
        QVERIFY(again.notices.isEmpty());
    }
}

void TestDataFolder::unusableRecordIsNamedNotReplaced()
{
    // The user's own folder, whose note file will not open (a folder of the
    // same name fails even for the administrator).
    QVERIFY(QDir().mkpath(QDir(m_program).filePath(QStringLiteral("Petaro.ini"))));
    const DataFolder chosen = chooseDataFolder(m_program);
    QCOMPARE(chosen.path, QString());
    QVERIFY2(chosen.error.contains(QStringLiteral("Petaro.ini"))
            && chosen.error.contains(QStringLiteral("同じ名前のフォルダ")),
        qPrintable(chosen.error));
    QVERIFY(!QFileInfo::exists(m_user));
}

void TestDataFolder::plantedLinkIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("note file") << QStringLiteral("Petaro.ini");
    QTest::newRow("pet file") << QStringLiteral("Saru.ini");
    QTest::newRow("backup copy") << QStringLiteral("Petaro.ini.bak");
    QTest::newRow("lock") << QStringLiteral(".petaro.lock");
}

void TestDataFolder::plantedLinkIsRefused()
{
    QFETCH(QString, name);
    const QString victim = path(QStringLiteral("bashrc"));
    QVERIFY(writeAll(victim, "victim's own"));
    QVERIFY(QDir().mkpath(m_program));
    const QDir folder(m_program);
    const QByteArray notes = fixture(QStringLiteral("Petaro-real.ini"));
    QVERIFY(writeAll(folder.filePath(QStringLiteral("Petaro.ini")), notes));
    QFile::remove(folder.filePath(name));
    QVERIFY(QFile::link(victim, folder.filePath(name)));

    QString error;
    if (name == QStringLiteral(".petaro.lock")) {
        const FolderLock held = lockDataFolder(m_program);
        QVERIFY(!held.lock);
        error = held.error;
    } else {
        Core core(fixedScreen());
        RecordingHost host(core);
        const bool started = Main(core, host, m_program, &error);
        if (started) {
            // The backup is made at the first change: the link is replaced
            // by a private copy, never written through.
            core.fusen.GetFusenRec(1);
            core.fusen.FusenRec.FusenFontSize = 40;
            QVERIFY(core.fusen.PutFusenRec(1));
            QVERIFY(!QFileInfo(folder.filePath(name)).isSymLink());
            QCOMPARE(readAll(folder.filePath(name)), notes);
            QCOMPARE(modeOf(folder.filePath(name)), 0600);
        }
        QCOMPARE(started, name.endsWith(QStringLiteral(".bak")));
    }
    QCOMPARE(readAll(victim), QByteArray("victim's own"));
    if (!error.isEmpty())
        QVERIFY2(error.contains(name) && error.contains(QStringLiteral("シンボリックリンク")),
            qPrintable(error));
}

void TestDataFolder::filesArePrivate()
{
    // Under umask 022 a plain file would be readable by everyone.
    QVERIFY(QDir().mkpath(m_program));
    QVERIFY(::chmod(QFile::encodeName(m_program).constData(), 0777) == 0);
    const DataFolder chosen = chooseDataFolder(m_program);
    QCOMPARE(chosen.path, m_user);
    const QDir folder(m_user);
    QVERIFY(writeAll(
        folder.filePath(QStringLiteral("Saru.ini")), fixture(QStringLiteral("Saru-real.ini"))));
    QCOMPARE(modeOf(folder.filePath(QStringLiteral("Saru.ini"))), 0644);
    const FolderLock held = lockDataFolder(m_user);
    QVERIFY(held.lock);
    Core core(fixedScreen());
    RecordingHost host(core);
    QVERIFY(Main(core, host, m_user, nullptr));
    core.saru.SaruRec.Genki = 1;
    QVERIFY(core.saru.PutSaruRec(1));

    QCOMPARE(modeOf(m_user), 0700);
    for (const QString &name : { QStringLiteral("Petaro.ini"), QStringLiteral("Saru.ini"),
             QStringLiteral("Saru.ini.bak"), QStringLiteral(".petaro.lock") })
        QCOMPARE(modeOf(folder.filePath(name)), 0600);
}

void TestDataFolder::leftLockIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::newRow("empty, as a power cut leaves it") << QByteArray() << 0600;
    QTest::newRow("garbage") << QByteArray("\xff\x00garbage", 9) << 0600;
    QTest::newRow("a process that is gone") << QByteArray("2147483646\npetaro\nhost\n") << 0600;
    QTest::newRow("unreadable") << QByteArray("1\n") << 0;
}

void TestDataFolder::leftLockIsTakenOver()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    const QString lock = path(QStringLiteral(".petaro.lock"));
    QVERIFY(writeAll(lock, content));
    QVERIFY(::chmod(QFile::encodeName(lock).constData(), mode_t(mode)) == 0);

    FolderLock first = lockDataFolder(m_dir->path());
    QVERIFY2(first.lock, qPrintable(first.error));
    const FolderLock second = lockDataFolder(m_dir->path());
    QVERIFY(!second.lock);
    QCOMPARE(second.error, QStringLiteral("ペタロはすでに起動しています。"));
    first.lock.reset();
    QVERIFY(lockDataFolder(m_dir->path()).lock);
}

void TestDataFolder::lockThatCannotBeMadeSaysWhy()
{
    // A full disk: the lock is the kernel's, so no byte needs to be written.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = m_fsize;
    none.rlim_cur = 0;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &none), 0);
    QVERIFY(lockDataFolder(m_dir->path()).lock);
    setrlimit(RLIMIT_FSIZE, &m_fsize);

    // A folder that cannot take the lock file says so.
    const FolderLock held = lockDataFolder(path(QStringLiteral("gone")));
    QVERIFY(!held.lock);
    QVERIFY2(held.error.contains(QStringLiteral(".petaro.lock"))
            && held.error.contains(QStringLiteral("フォルダが見つかりません"))
            && !held.error.contains(QStringLiteral("すでに起動")),
        qPrintable(held.error));
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
