/*
 * Tests how the program picks its display platform and input method, and how each way of ending a
 * run keeps the notes and the pet. The signal tests install two counting hooks on qApp once;
 * because those counters are members that persist across test functions, each test compares
 * against the value it reads first. The fixture tests take the data folder away, block it, or swap
 * its files under a running App, then end the run through endRun and check the exit code, the
 * dialogs asked and the bytes on disk. The last test starts a copy of the real program as a child
 * process and ends it with SIGTERM.
 */
#include "core/coretest.h"
#include "core/datafolder.h"
#include "faultfile.h"
#include "platform/desktop/displayserver.h"
#include "platform/desktop/shutdown.h"
#include "platform/text/fixedtext.h"
#include "trayfixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace petaro;

namespace {

// Ends the run the way `end` names: "exit" (the tray's command), "signal"
// or "session" (its end, with the event loop still running). What the run
// ends with.
int endRun(App &app, const QString &end)
{
    // The session end does not go through exec(): keepAtSessionEnd runs at once, processEvents
    // then runs whatever it posted, and the code it leaves in exitCode is the result.
    if (end == u"session") {
        app.keepAtSessionEnd();
        QCoreApplication::processEvents(); // what it tells, it tells from the loop
        return app.exitCode();
    }
    // The exit command and the signal are queued on a zero timer so that they run inside exec().
    // Capturing app by reference holds because exec() returns only after the lambda has run.
    QTimer::singleShot(0, &app, [&app, end] {
        if (end == u"signal")
            app.endFromOutside();
        else
            app.exitProgram();
    });
    // Returns the code that the queued ending passed on to the application's exit.
    return QApplication::exec();
}

} // namespace

// Runs several data-driven cases per slot through QTest; the hook counters below are shared by
// every slot in the process.
class TestShutdown : public QObject
{
    Q_OBJECT

private slots:
    void platformChoice_data();
    void platformChoice();
    void inputMethodChoice_data();
    void inputMethodChoice();
    void signalsQuitFromEventLoop();
    void endOfLoopSaves();
    void failedSaveAtExitIsReported_data();
    void failedSaveAtExitIsReported();
    void recordsAreKeptAtEveryEnd_data();
    void recordsAreKeptAtEveryEnd();
    void secondCopyStaysOutOfAFolderMadeAgain_data();
    void secondCopyStaysOutOfAFolderMadeAgain();
    void programEndsCleanlyOnTerm();

private:
    // Counts calls of the save hook over the whole test run, not per test.
    int m_saves = 0;
    // Counts calls of the quit hook; the signal tests wait for it to rise by one for each signal.
    int m_quits = 0;
    // Guards installShutdownHooks so that it runs only once per process, whichever slot reaches
    // hook() first.
    bool m_hooked = false;
    void hook();
};

// Each row gives the session type, the Wayland display, the user's own platform choice and whether
// one came as an argument, then the request expected back. Only a Wayland session or display with
// no real choice asks for "xcb;wayland".
void TestShutdown::platformChoice_data()
{
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<bool>("argument");
    QTest::addColumn<QByteArray>("request");
    // An empty array stands for an unset variable in the inputs and for no request in the expected
    // column.
    const QByteArray none;
    const QByteArray x11 = "xcb;wayland";
    QTest::newRow("X11 session") << QByteArray("x11") << none << none << false << none;
    QTest::newRow("no session type") << none << none << none << false << none;
    QTest::newRow("Wayland session") << QByteArray("wayland") << none << none << false << x11;
    QTest::newRow("Wayland, other case") << QByteArray("Wayland") << none << none << false << x11;
    QTest::newRow("Wayland display only")
        << none << QByteArray("wayland-0") << none << false << x11;
    QTest::newRow("user chose wayland") << QByteArray("wayland") << QByteArray("wayland-0")
                                        << QByteArray("wayland") << false << none;
    QTest::newRow("user chose offscreen")
        << QByteArray("wayland") << none << QByteArray("offscreen") << false << none;
    QTest::newRow("user chose by argument")
        << QByteArray("wayland") << none << none << true << none;
    // A choice made only of a space is treated as no choice, so the Wayland request is still made.
    QTest::newRow("empty choice is no choice")
        << QByteArray("wayland") << none << QByteArray(" ") << false << x11;
}

void TestShutdown::platformChoice()
{
    QFETCH(QByteArray, session);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, chosen);
    QFETCH(bool, argument);
    QFETCH(QByteArray, request);
    // platformRequest is a pure function of its four inputs, so each row checks it directly.
    QCOMPARE(platformRequest(session, waylandDisplay, chosen, argument), request);
}

// Columns are the user's own choice, XMODIFIERS, the GTK module, and the expected request. Per the
// rows, the name after "@im=" runs up to the next '@', fcitx5 maps to fcitx, X wins unless it
// names a method Qt lacks, and any user choice gives no request.
void TestShutdown::inputMethodChoice_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("xModifiers");
    QTest::addColumn<QByteArray>("gtk");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("ibus named for X and GTK")
        << QByteArray() << QByteArray("@im=ibus") << QByteArray("ibus") << QByteArray("ibus");
    QTest::newRow("ibus named for GTK only")
        << QByteArray() << QByteArray() << QByteArray("ibus") << QByteArray("ibus");
    QTest::newRow("fcitx5 for X") << QByteArray() << QByteArray("@im=fcitx5") << QByteArray()
                                  << QByteArray("fcitx");
    QTest::newRow("fcitx for GTK")
        << QByteArray() << QByteArray() << QByteArray("fcitx") << QByteArray("fcitx");
    QTest::newRow("X wins over GTK")
        << QByteArray() << QByteArray("@im=fcitx") << QByteArray("ibus") << QByteArray("fcitx");
    QTest::newRow("an X method Qt lacks, GTK's ibus")
        << QByteArray() << QByteArray("@im=kinput2") << QByteArray("ibus") << QByteArray("ibus");
    QTest::newRow("modifiers after the name")
        << QByteArray() << QByteArray("@im=ibus@foo=bar") << QByteArray() << QByteArray("ibus");
    QTest::newRow("the user's choice stays")
        << QByteArray("xim") << QByteArray("@im=ibus") << QByteArray("ibus") << QByteArray();
    QTest::newRow("none named") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    // Neither "none" from X nor "xim" from GTK produces a request.
    QTest::newRow("one Qt does not know")
        << QByteArray() << QByteArray("@im=none") << QByteArray("xim") << QByteArray();
}

void TestShutdown::inputMethodChoice()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, xModifiers);
    QFETCH(QByteArray, gtk);
    QFETCH(QByteArray, request);
    QCOMPARE(inputMethodRequest(chosen, xModifiers, gtk), request);
}

// Installing the hooks again would add a second pair of counters to the same application; the flag
// makes later calls return early.
void TestShutdown::hook()
{
    if (m_hooked)
        return;
    m_hooked = true;
    // The first callback counts saves and the second counts quits; both capture this, which lives
    // as long as the test run.
    installShutdownHooks(*qApp, { [this] { ++m_saves; }, [this] { ++m_quits; } });
}

void TestShutdown::signalsQuitFromEventLoop()
{
    hook();
    // Earlier slots may already have quit, so the count starts from its present value rather than
    // from zero.
    int expected = m_quits;
    for (const int sig : { SIGTERM, SIGINT, SIGHUP }) {
        // raise returns 0 and the process keeps running because the installed handler catches each
        // of the three signals.
        QVERIFY(std::raise(sig) == 0); // the process lives on
        // The handler only wrote a byte; the quit comes from the event loop.
        QCOMPARE(m_quits, expected);
        // QTRY_COMPARE spins the event loop until the quit posted by the handler has run.
        QTRY_COMPARE(m_quits, expected + 1);
        ++expected;
    }
    // Two signals before the loop runs: the run ends once.
    std::raise(SIGTERM);
    // Both signals arrive before the loop gets a turn; they must fold into a single quit.
    std::raise(SIGTERM);
    QTRY_VERIFY(m_quits > expected);
    // One more zero wait lets any second, late quit run, so the next check would catch it.
    QTest::qWait(0);
    QCOMPARE(m_quits, expected + 1);
}

// A zero-timer exit ends exec() with 0; the save hook must run exactly once as the loop ends.
void TestShutdown::endOfLoopSaves()
{
    hook();
    const int before = m_saves;
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(m_saves, before + 1);
}

void TestShutdown::failedSaveAtExitIsReported_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("exit command") << QStringLiteral("exit");
    QTest::newRow("signal") << QStringLiteral("signal");
    QTest::newRow("end of the session") << QStringLiteral("session");
}

// Each row ends the run a different way; all three must fail the same way when nothing can be
// saved.
void TestShutdown::failedSaveAtExitIsReported()
{
    QFETCH(QString, end);
    TrayFixture f;
    // A file takes the data folder's place under the running program: the
    // folder cannot be made again, the pet and the notes cannot be kept,
    // and the run says so before it ends, and ends with an error.
    QVERIFY(f.dir.remove());
    // Opening for writing and closing creates an empty file at the folder's path, so the folder
    // cannot be made again there.
    QFile blocker(f.dir.path());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const int code = endRun(*f.app, end);
    // The blocking file is removed before any check, since a failing QCOMPARE returns early and
    // would leave it in place.
    QVERIFY(blocker.remove());
    QCOMPARE(code, 1);
    // Two dialogs are expected; the second must name both Saru.ini and Petaro.ini.
    QCOMPARE(f.dialogs.asked.size(), 2);
    for (const QString &name : { QStringLiteral("Saru.ini"), QStringLiteral("Petaro.ini") })
        QVERIFY2(f.dialogs.asked.at(1).contains(name), qPrintable(f.dialogs.asked.at(1)));
}

void TestShutdown::recordsAreKeptAtEveryEnd_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("folderGone"); // the data folder deleted during the run
    QTest::newRow("exit command") << QStringLiteral("exit") << false;
    QTest::newRow("signal") << QStringLiteral("signal") << false;
    QTest::newRow("end of the session") << QStringLiteral("session") << false;
    QTest::newRow("exit command, folder deleted") << QStringLiteral("exit") << true;
    QTest::newRow("end of the session, folder deleted") << QStringLiteral("session") << true;
}

// Writes one note without a sync, optionally deletes the folder, then ends the run and checks that
// the note reached the disk.
void TestShutdown::recordsAreKeptAtEveryEnd()
{
    QFETCH(QString, end);
    QFETCH(bool, folderGone);
    TrayFixture f;
    const QString notes = QDir(f.dir.path()).filePath(QStringLiteral("Petaro.ini"));
    const QString pet = QDir(f.dir.path()).filePath(QStringLiteral("Saru.ini"));
    // Wraps the note file so that syncs are counted; disk stays owned by the helper, not by this
    // test.
    test::FaultFile *disk = test::openFaulty(f.app->fusen().file(), notes);
    // Written as a drag writes: without waiting for the disk.
    f.app->fusen().slot(3).FusenText = fixedText(QStringLiteral("ここにある"), 512);
    f.app->writeNote(3);
    const QByteArray written = test::readAll(notes);
    // Records are 588 bytes each and slot 3 sits at offset 2 × 588 = 1176, so slot n starts at (n
    // − 1) × 588.
    QCOMPARE(written.mid(2 * 588, 588), encodeFusenRecord(f.app->fusen().slot(3)));
    // The write went out without a sync, the way a drag writes.
    QCOMPARE(disk->syncs, 0);
    if (folderGone)
        QVERIFY(f.dir.remove());

    // Every ending must succeed here, including those whose folder was deleted during the run.
    QCOMPARE(endRun(*f.app, end), 0);
    if (!folderGone) {
        // With the folder intact, the ending adds exactly one sync of the note file.
        QCOMPARE(disk->syncs, 1);
        return;
    }
    // Made again, private, with every note and the pet.
    QCOMPARE(QFileInfo(f.dir.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Compared as hex so that a failing check prints readable bytes.
    QCOMPARE(test::readAll(notes).toHex(), written.toHex());
    // The pet's file is rewritten from the record held in memory.
    QCOMPARE(test::readAll(pet), encodeSaruRecord(f.app->saruStore().SaruRec));
}

void TestShutdown::secondCopyStaysOutOfAFolderMadeAgain_data()
{
    QTest::addColumn<QString>("change"); // what befalls the data folder meanwhile
    QTest::newRow("deleted, then a note written") << QStringLiteral("note");
    QTest::newRow("deleted, then the pet saved") << QStringLiteral("pet");
    QTest::newRow("deleted and made again") << QStringLiteral("mkdir");
    QTest::newRow("each file replaced by a rename") << QStringLiteral("rename");
}

// A sync tool replaces the files by renames, or the whole folder goes and
// comes back: a second copy started on it then still finds the files in use.
void TestShutdown::secondCopyStaysOutOfAFolderMadeAgain()
{
    // Each row changes the data folder in a different way under the running first copy.
    QFETCH(QString, change);
    TrayFixture f;
    const QDir data(f.dir.path());
    if (change == u"rename") {
        // Hidden files are included, so every file in the folder is replaced.
        for (const QString &name : data.entryList(QDir::Files | QDir::Hidden)) {
            // Each file's bytes go into a ".sync" copy that is then renamed over the original, so
            // the name now refers to a new file.
            const QString copy = data.filePath(name + QStringLiteral(".sync"));
            QVERIFY(test::writeAll(copy, test::readAll(data.filePath(name))));
            QCOMPARE(std::rename(QFile::encodeName(copy).constData(),
                         QFile::encodeName(data.filePath(name)).constData()),
                0);
        }
    } else {
        // Deleting the folder removes the temporary directory; the note, pet and mkdir rows then
        // bring the folder back.
        QVERIFY(f.dir.remove());
        if (change == u"note")
            f.app->writeNote(3);
        else if (change == u"pet")
            f.app->savePet();
        else
            QVERIFY(QDir().mkpath(f.dir.path()));
    }
    // In every row the folder exists again before the second copy starts.
    QVERIFY(QFileInfo::exists(f.dir.path()));
    std::unique_ptr<App> second;
    QString error;
    // The second start must fail even though the files and the folder are new, and it must report
    // the error text checked next.
    QVERIFY(!test::startApp(second, f.dir.path(), f.clock, f.random, f.dialogs, &error));
    QCOMPARE(error, QStringLiteral("ペタロはすでに起動しています。"));
}

// Ends the real program with SIGTERM and checks that it saves the pet's record at exit and ends
// with code 0.
void TestShutdown::programEndsCleanlyOnTerm()
{
    QTemporaryDir dir;
    // The program is copied into a fresh directory, and its note and pet files are looked for
    // beside the copy.
    const QString program = dir.filePath(QStringLiteral("petaro"));
    QVERIFY(QFile::copy(QStringLiteral(PETARO_PROGRAM_DIR "/petaro"), program));
    QProcess run;
    run.setProgram(program);
    // Forwarding the child's error channel lets its messages show up in the test output.
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A private state directory keeps the child's state apart from the real one.
    env.insert(QStringLiteral("XDG_STATE_HOME"), test::privateStateHome());
    run.setProcessEnvironment(env);
    run.start();
    QVERIFY(run.waitForStarted());

    // Start-up has written every note record and the pet.
    const QString notes = QDir(dir.path()).filePath(QStringLiteral("Petaro.ini"));
    const QString pet = QDir(dir.path()).filePath(QStringLiteral("Saru.ini"));
    // 17640 bytes is 30 records of 588, and the pet's file is one record; the wait allows up to
    // 20000 ms for start-up to write both.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo(notes).size() == 17640 && QFileInfo(pet).size() == 588, 20000);
    // Take the pet's file away: only the save at exit brings it back. (A
    // file spoiled in place would not do: the program writes only bytes that
    // differ from what it read.)
    QFile file(pet);
    // The pet's bytes are kept so that the file written at exit can be compared with them.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    // With the file gone, only the save at exit can bring it back.
    QVERIFY(QFile::remove(pet));
    ::kill(pid_t(run.processId()), SIGTERM);

    // The child must end within 20000 ms.
    QVERIFY(run.waitForFinished(20000));
    // A normal exit with code 0 means the signal was turned into an orderly quit rather than
    // killing the process.
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    // file still names the pet's path, so reopening it reads the file written at exit.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The rewritten file must hold the same bytes as before.
    QCOMPARE(file.readAll().toHex(), saved.toHex());
}

QTEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
