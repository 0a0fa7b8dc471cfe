// Where the records live and who may touch them: the choice of folder, the
// one-time move, planted links, private modes, the single-copy lock and the
// local folder of what stays on this computer.

#include "core/draftfile.h"
#include "core/filenames.h"
#include "coretest.h"
#include "platform/text/fixedtext.h"

#include <QCryptographicHash>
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

// Gives the permission bits of the path itself, masked with 07777, or -1 when lstat fails. Because
// lstat does not follow a symbolic link, a planted link reports its own mode rather than its
// target's, and a missing path gives -1.
int modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Each test starts in a fresh temporary folder. init points XDG_DATA_HOME and XDG_STATE_HOME
// inside it, sets umask 022, and saves HOME and the file size limit; cleanup puts them back. That
// way a test that changes them, such as localFolderPlace or lockThatCannotBeMadeSaysWhy, cannot
// leak into the next one.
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
    void plantedLinkHoldsNoLockNorDraft();
    void localFolderPlace_data();
    void localFolderPlace();
    void localFolderPerDataFolder_data();
    void localFolderPerDataFolder();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The expected parent of every per-computer folder: the program's folder under the
    // XDG_STATE_HOME that init sets.
    QString stateRoot() const { return path(QStringLiteral("state/petaro")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Stands for the folder beside the program. init does not create it, so each test decides
    // whether it exists and with which mode.
    QString m_program;
    // The user data folder expected under the XDG_DATA_HOME set in init; folderChoice first checks
    // that userDataFolder returns exactly this.
    QString m_user;
    // HOME as found before the test, put back by cleanup because localFolderPlace overrides it.
    QByteArray m_home;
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
    qputenv("XDG_STATE_HOME", QFile::encodeName(path(QStringLiteral("state"))));
    m_home = qgetenv("HOME");
    // umask returns the previous mask, which is kept for cleanup. Under 022 new files come out
    // 0644 and folders 0755, so every 0600 or 0700 the tests find must have been set by the code
    // itself.
    m_umask = ::umask(022);
    // Saved so that cleanup, and lockThatCannotBeMadeSaysWhy right after its own check, can
    // restore the limit it lowers.
    getrlimit(RLIMIT_FSIZE, &m_fsize);
}

void TestDataFolder::cleanup()
{
    setrlimit(RLIMIT_FSIZE, &m_fsize);
    // lockThatCannotBeMadeSaysWhy ignores SIGXFSZ; the default action is restored so a later
    // oversized write is not silently turned into an error return.
    std::signal(SIGXFSZ, SIG_DFL);
    ::umask(m_umask);
    // These are unset rather than restored, since init set them without saving any earlier value.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_STATE_HOME");
    qputenv("HOME", m_home);
    // Dropping the QTemporaryDir deletes everything the test made, planted links included.
    m_dir.reset();
}

void TestDataFolder::folderChoice_data()
{
    // A nonzero mode is applied with chmod only after any file has been written inside.
    QTest::addColumn<int>("programMode"); // 0: no program folder
    // When not -1, Petaro.ini is written from the fixture and handed to this owner; when -1, no
    // file is made.
    QTest::addColumn<int>("programOwner"); // owner of the files beside the program; -1: none
    QTest::addColumn<QString>("userRecords"); // "", "user", "old" (the doubled folder)
    QTest::addColumn<bool>("inUserFolder");
    QTest::addColumn<bool>("seeded");
    QTest::addColumn<bool>("noticed");
    // The effective uid, so rows using it hold records owned by the running user, while 65534
    // stands for a different owner.
    const int me = int(::geteuid());
    // A folder only its owner can write is kept, whether it is empty or holds records; these two
    // rows pin that case.
    QTest::newRow("own program folder, first start") << 0755 << -1 << "" << false << false << false;
    QTest::newRow("own program folder with records") << 0700 << me << "" << false << false << false;
    // Worked row: mode 0777 with the user's own records, so the user folder is chosen, the records
    // are copied there, and one notice is given.
    QTest::newRow("world-writable folder, own records") << 0777 << me << "" << true << true << true;
    // The sticky bit does not stop 01777 from counting as world-writable, so the user folder is
    // chosen. The records there belong to another owner, so nothing is copied, but the move is
    // still noticed.
    QTest::newRow("world-writable folder, another's records")
        << 01777 << 65534 << "" << true << false << true;
    // Group-writable with nothing in it: the user folder is chosen, but with nothing to copy there
    // is nothing to tell.
    QTest::newRow("group-writable folder, nothing yet")
        << 0775 << -1 << "" << true << false << false;
    QTest::newRow("no program folder") << 0 << -1 << "" << true << false << false;
    // Records already in the user folder win over a usable program folder that also has records,
    // and the user is told so.
    QTest::newRow("user folder already holds records")
        << 0755 << me << "user" << true << false << true;
    // Records one level too deep, in m_user/petaro, are expected to be moved up silently.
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
    // Filler that differs from the fixture, so the readAll checks below can tell which copy ended
    // up where.
    const QByteArray userNotes(17640, 'u');
    const QString programFile = QDir(m_program).filePath(QStringLiteral("Petaro.ini"));
    if (programMode) {
        QVERIFY(QDir().mkpath(m_program));
        // chown with gid -1 leaves the group unchanged; only the owner is set, so that the test
        // can check whose records are copied.
        if (programOwner >= 0) {
            QVERIFY(writeAll(programFile, programNotes));
            QCOMPARE(
                ::chown(QFile::encodeName(programFile).constData(), uid_t(programOwner), gid_t(-1)),
                0);
        }
        QCOMPARE(::chmod(QFile::encodeName(m_program).constData(), mode_t(programMode)), 0);
    }
    if (!userRecords.isEmpty()) {
        // The "old" layout nests a second petaro folder inside the user folder.
        const QString folder
            = userRecords == QStringLiteral("old") ? m_user + QStringLiteral("/petaro") : m_user;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeAll(QDir(folder).filePath(QStringLiteral("Petaro.ini")), userNotes));
        // A backup beside the records shows where backups end up: left in place in the user
        // folder, or moved to the local folder.
        QVERIFY(writeAll(QDir(folder).filePath(QStringLiteral("Petaro.ini.bak")), "backup"));
    }

    QCOMPARE(userDataFolder(), m_user);
    const DataFolder chosen = chooseDataFolder(m_program);
    QCOMPARE(chosen.error, QString());
    QCOMPARE(chosen.path, inUserFolder ? m_user : m_program);
    // There must be exactly one notice when one is expected, and it must name the user folder.
    QCOMPARE(chosen.notices.size(), noticed ? 1 : 0);
    if (noticed)
        QVERIFY2(chosen.notices.first().contains(m_user), qPrintable(chosen.notices.first()));
    const QString userFile = QDir(m_user).filePath(QStringLiteral("Petaro.ini"));
    // There are three outcomes: the program's records copied in, the user's own records left as
    // they were, or no record file at all.
    if (seeded)
        QCOMPARE(readAll(userFile), programNotes);
    else if (!userRecords.isEmpty())
        QCOMPARE(readAll(userFile), userNotes);
    else
        QVERIFY(!QFileInfo::exists(userFile));
    // The backups stay on this computer.
    QCOMPARE(QFileInfo::exists(m_user + QStringLiteral("/Petaro.ini.bak")), userRecords == u"user");
    // After the move the doubled folder is gone, and its backup is found in the local folder that
    // belongs to m_user.
    if (userRecords == QStringLiteral("old")) {
        QVERIFY(!QFileInfo::exists(m_user + QStringLiteral("/petaro")));
        QCOMPARE(readAll(QDir(localFolder(m_user)).filePath(QStringLiteral("Petaro.ini.bak"))),
            QByteArray("backup"));
    }
    // What was said is remembered on this computer, not in the data folder.
    QVERIFY(!QFileInfo::exists(m_user + QStringLiteral("/.program-folder-noted")));
    // The marker under the state root exists exactly when a notice was given.
    QCOMPARE(QFileInfo::exists(stateRoot() + QStringLiteral("/.program-folder-noted")), noticed);
    // 040700 & 07777 is 0700: only the owner may enter the chosen user folder.
    if (inUserFolder)
        QCOMPARE(modeOf(m_user), 040700 & 07777);
    // Files beside the program are never changed from here.
    if (programOwner >= 0)
        QCOMPARE(readAll(programFile), programNotes);

    // The choice holds at the next start, and what was said is not said again.
    if (inUserFolder && !QFileInfo::exists(userFile))
        QVERIFY(writeAll(userFile, userNotes));
    // Records are made first if none exist, so the second start finds a user folder with records
    // and must neither switch back nor repeat the notice.
    if (inUserFolder) {
        const DataFolder again = chooseDataFolder(m_program);
        QCOMPARE(again.path, m_user);
        QVERIFY(again.notices.isEmpty());
    }
    // What was said of another program folder is said again of this one.
    if (noticed) {
        // A marker that names another program folder must not silence the notice for this one.
        QVERIFY(writeAll(stateRoot() + QStringLiteral("/.program-folder-noted"), "/elsewhere"));
        QCOMPARE(chooseDataFolder(m_program).notices.size(), 1);
    }
}

// A directory named Petaro.ini in the program folder cannot be opened as a file, even with root's
// rights.
void TestDataFolder::unusableRecordIsNamedNotReplaced()
{
    // The user's own folder, whose note file will not open (a folder of the
    // same name fails even for the administrator).
    QVERIFY(QDir().mkpath(QDir(m_program).filePath(QStringLiteral("Petaro.ini"))));
    const DataFolder chosen = chooseDataFolder(m_program);
    // There is no folder to use: the path is empty and the error names the file and the same-name
    // folder.
    QCOMPARE(chosen.path, QString());
    QVERIFY2(chosen.error.contains(QStringLiteral("Petaro.ini"))
            && chosen.error.contains(QStringLiteral("同じ名前のフォルダ")),
        qPrintable(chosen.error));
    // Nothing is created in the user folder when the choice fails.
    QVERIFY(!QFileInfo::exists(m_user));
}

void TestDataFolder::plantedLinkIsRefused_data()
{
    // Every name is one the program opens. The lock lives in the local folder; the others live in
    // the data folder.
    QTest::addColumn<QString>("name");
    QTest::newRow("note file") << QStringLiteral("Petaro.ini");
    QTest::newRow("pet file") << QStringLiteral("Saru.ini");
    QTest::newRow("backup copy") << QStringLiteral("Petaro.ini.bak");
    QTest::newRow("lock") << kLockFile;
}

// A link to an outside file is planted under one name. Whatever happens, the outside file must
// keep its bytes.
void TestDataFolder::plantedLinkIsRefused()
{
    QFETCH(QString, name);
    const QString victim = path(QStringLiteral("bashrc"));
    QVERIFY(writeAll(victim, "victim's own"));
    QVERIFY(QDir().mkpath(m_program));
    const QDir folder(m_program);
    const QByteArray notes = fixture(QStringLiteral("Petaro-real.ini"));
    QVERIFY(writeAll(folder.filePath(QStringLiteral("Petaro.ini")), notes));
    // The lock link goes into localFolder(m_program), because that is where kLockFile lives
    // (filesArePrivate checks it there).
    const QString planted
        = QDir(name == kLockFile ? localFolder(m_program) : m_program).filePath(name);
    // QFile::link will not replace an existing file, so whatever the setup left under this name is
    // removed first; for the note file this is the record just written.
    QFile::remove(planted);
    QVERIFY(QFile::link(victim, planted));

    QString error;
    if (name == kLockFile) {
        // A refused lock gives a null handle, and its error is checked below like Main's.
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
            // The backup holds the notes as they were before the change, is a regular file, and
            // has mode 0600 despite umask 022.
            QCOMPARE(modeOf(folder.filePath(name)), 0600);
        }
        // Only the backup row lets the program start: a linked note or pet file stops Main.
        QCOMPARE(started, name.endsWith(QStringLiteral(".bak")));
    }
    QCOMPARE(readAll(victim), QByteArray("victim's own"));
    // Any error must name the file and mention the symbolic link.
    if (!error.isEmpty())
        QVERIFY2(error.contains(name) && error.contains(QStringLiteral("シンボリックリンク")),
            qPrintable(error));
}

// A 0777 program folder sends the choice to the user folder, where the files are made and checked.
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
    // Before the program runs, Saru.ini is 0644 under umask 022, so the 0600 checked later shows
    // the code narrowed an existing file.
    QCOMPARE(modeOf(folder.filePath(QStringLiteral("Saru.ini"))), 0644);
    const FolderLock held = lockDataFolder(m_user);
    QVERIFY(held.lock);
    Core core(fixedScreen());
    RecordingHost host(core);
    QVERIFY(Main(core, host, m_user, nullptr));
    // Writing pet record 1 is a change, so it also makes Saru.ini.bak.
    core.saru.SaruRec.Genki = 1;
    QVERIFY(core.saru.PutSaruRec(1));

    // Mode 0700 on the data folder, the local folder and the state root; mode 0600 on the records,
    // the backup and the lock.
    QCOMPARE(modeOf(m_user), 0700);
    for (const QString &name : { QStringLiteral("Petaro.ini"), QStringLiteral("Saru.ini"),
             QStringLiteral("Saru.ini.bak") })
        QCOMPARE(modeOf(folder.filePath(name)), 0600);
    const QString local = localFolder(m_user);
    QCOMPARE(modeOf(QDir(local).filePath(kLockFile)), 0600);
    QCOMPARE(modeOf(local), 0700);
    QCOMPARE(modeOf(stateRoot()), 0700);
}

// Each row leaves behind a lock file that no running copy holds: empty, unreadable bytes, naming a
// process the row calls gone, or with no permissions at all.
void TestDataFolder::leftLockIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::newRow("empty, as a power cut leaves it") << QByteArray() << 0600;
    QTest::newRow("garbage") << QByteArray("\xff\x00garbage", 9) << 0600;
    QTest::newRow("a process that is gone") << QByteArray("2147483646\npetaro\nhost\n") << 0600;
    QTest::newRow("unreadable") << QByteArray("1\n") << 0;
}

// The file's content and mode must not matter. The first lock succeeds, a second one in the same
// process is refused as already running, and resetting the first lets a new lock succeed.
void TestDataFolder::leftLockIsTakenOver()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    // The lock file is written directly into the local folder of the temporary folder before any
    // lock is taken.
    const QString lock = QDir(localFolder(m_dir->path())).filePath(kLockFile);
    QVERIFY(writeAll(lock, content));
    QVERIFY(::chmod(QFile::encodeName(lock).constData(), mode_t(mode)) == 0);

    FolderLock first = lockDataFolder(m_dir->path());
    QVERIFY2(first.lock, qPrintable(first.error));
    const FolderLock second = lockDataFolder(m_dir->path());
    QVERIFY(!second.lock);
    QCOMPARE(second.error, QStringLiteral("ペタロはすでに起動しています。"));
    // Resetting the handle releases the lock.
    first.lock.reset();
    QVERIFY(lockDataFolder(m_dir->path()).lock);
}

// With a soft file size limit of 0, any write past byte 0 fails. SIGXFSZ is ignored so the write
// returns an error instead of ending the process.
void TestDataFolder::lockThatCannotBeMadeSaysWhy()
{
    // A full disk: the lock is the kernel's, so no byte needs to be written.
    std::signal(SIGXFSZ, SIG_IGN);
    // Starting from the saved limit keeps the hard limit unchanged; only the soft limit is
    // lowered.
    rlimit none = m_fsize;
    none.rlim_cur = 0;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &none), 0);
    QVERIFY(lockDataFolder(m_dir->path()).lock);
    // Restored at once, since writeAll below must be able to write.
    setrlimit(RLIMIT_FSIZE, &m_fsize);

    // A local folder that cannot be made (a file in its way) says so.
    QVERIFY(QDir().mkpath(path(QStringLiteral("blocked"))));
    QVERIFY(writeAll(path(QStringLiteral("blocked/petaro")), "in the way"));
    // A file named petaro in the state home stops the local folder from being made.
    qputenv("XDG_STATE_HOME", QFile::encodeName(path(QStringLiteral("blocked"))));
    const FolderLock held = lockDataFolder(m_dir->path());
    QVERIFY(!held.lock);
    // The error must name the lock file and say that the folder is missing, not that a copy is
    // already running.
    QVERIFY2(held.error.contains(kLockFile)
            && held.error.contains(QStringLiteral("フォルダが見つかりません"))
            && !held.error.contains(QStringLiteral("すでに起動")),
        qPrintable(held.error));
}

// The local folder is removed, and a link to another folder that holds a valid-looking draft is
// put in its place.
void TestDataFolder::plantedLinkHoldsNoLockNorDraft()
{
    // This computer's folder taken away and a link to another put there:
    // neither the lock nor the typing goes through it.
    const QString local = localFolder(m_dir->path());
    const QString other = path(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    // Slot 1 with the text x, so loadDraft would take it if it followed the link.
    QVERIFY(writeAll(QDir(other).filePath(QStringLiteral("Petaro.draft")), "petaro-draft 1\n1\nx"));
    QVERIFY(QDir(local).removeRecursively());
    QVERIFY(QFile::link(other, local));
    const FolderLock held = lockLocalFolder(local);
    QVERIFY(!held.lock);
    QVERIFY2(held.error.contains(QStringLiteral("シンボリックリンク")), qPrintable(held.error));
    // Saving and loading both refuse the link.
    QVERIFY(!saveDraft(local, { 1, QStringLiteral("typed") }));
    QVERIFY(!loadDraft(local, 30).draft);
    QCOMPARE(readAll(QDir(other).filePath(QStringLiteral("Petaro.draft"))),
        QByteArray("petaro-draft 1\n1\nx"));
    // Hidden entries are counted too, so a lock file or a set-aside draft left in the other folder
    // would show up.
    QCOMPARE(QDir(other).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestDataFolder::localFolderPlace_data()
{
    // A value of "-" unsets the variable. An empty or relative value must be ignored, falling back
    // to HOME/.local/state.
    QTest::addColumn<QString>("stateHome"); // XDG_STATE_HOME; "-": unset
    QTest::addColumn<QString>("root"); // under the test's folder
    QTest::newRow("XDG_STATE_HOME") << QStringLiteral("state") << QStringLiteral("state/petaro");
    QTest::newRow("unset") << QStringLiteral("-") << QStringLiteral("home/.local/state/petaro");
    QTest::newRow("empty") << QString() << QStringLiteral("home/.local/state/petaro");
    QTest::newRow("relative, so ignored")
        << QStringLiteral("rel") << QStringLiteral("home/.local/state/petaro");
}

// HOME is moved into the temporary folder so that the fallback stays inside it. "rel" and the
// empty value are set as they are, not made absolute.
void TestDataFolder::localFolderPlace()
{
    QFETCH(QString, stateHome);
    QFETCH(QString, root);
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
    if (stateHome == u"-")
        qunsetenv("XDG_STATE_HOME");
    else if (stateHome.isEmpty() || stateHome == u"rel")
        qputenv("XDG_STATE_HOME", stateHome.toUtf8());
    else
        qputenv("XDG_STATE_HOME", QFile::encodeName(path(stateHome)));
    QVERIFY(QDir().mkpath(m_user));

    const QString local = localFolder(m_user);
    QCOMPARE(QFileInfo(local).absolutePath(), path(root));
    // The local folder is named by the first 16 hex digits of the SHA-256 of the data folder's
    // canonical path: a 64-digit digest cut to 16.
    const QByteArray key = QCryptographicHash::hash(
        QFile::encodeName(QFileInfo(m_user).canonicalFilePath()), QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    QCOMPARE(QFileInfo(local).fileName(), QString::fromLatin1(key));
    QCOMPARE(modeOf(local), 0700);
    QCOMPARE(modeOf(path(root)), 0700);
    // A file inside records the canonical path of the data folder it serves, followed by a
    // newline.
    QCOMPARE(readAll(QDir(local).filePath(QStringLiteral("folder"))),
        QFile::encodeName(QFileInfo(m_user).canonicalFilePath()) + '\n');
    // Only the state home's own folders, nothing in the data folder.
    QCOMPARE(QDir(m_user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
    // The relative value must not have made rel/petaro under the process's working folder.
    QVERIFY(!QFileInfo::exists(QStringLiteral("rel/petaro"))); // from the working folder
}

void TestDataFolder::localFolderPerDataFolder_data()
{
    // "link" points to a; "b/../a/" spells a differently; "new" is never created.
    QTest::addColumn<QString>("other"); // the second copy's data folder
    QTest::addColumn<bool>("same");
    QTest::newRow("another folder") << QStringLiteral("b") << false;
    QTest::newRow("the same through a link") << QStringLiteral("link") << true;
    QTest::newRow("the same spelled otherwise") << QStringLiteral("b/../a/") << true;
    QTest::newRow("a folder not made yet") << QStringLiteral("new") << false;
}

// Copies on two data folders both run; two names of one folder share one
// lock.
void TestDataFolder::localFolderPerDataFolder()
{
    QFETCH(QString, other);
    QFETCH(bool, same);
    QVERIFY(QDir().mkpath(path(QStringLiteral("a"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("b"))));
    QVERIFY(QFile::link(path(QStringLiteral("a")), path(QStringLiteral("link"))));

    // The first copy holds a; the second copy's lock succeeds only if its name means a different
    // folder.
    const FolderLock first = lockDataFolder(path(QStringLiteral("a")));
    QVERIFY2(first.lock, qPrintable(first.error));
    const FolderLock second = lockDataFolder(path(other));
    QCOMPARE(bool(second.lock), !same);
    QCOMPARE(localFolder(path(other)) == localFolder(path(QStringLiteral("a"))), same);
    // Every local folder sits under the state root, even one for a folder that does not exist yet.
    QCOMPARE(QFileInfo(localFolder(path(other))).absolutePath(), stateRoot());
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
