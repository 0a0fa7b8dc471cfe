#include "desktop/displayserver.h"
#include "desktop/shutdown.h"
#include "trayfixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace petaro;

class TestShutdown : public QObject
{
    Q_OBJECT

private slots:
    void platformChoice_data();
    void platformChoice();
    void signalsQuitFromEventLoop();
    void endOfLoopSaves();
    void failedSaveAtExitIsReported();
    void programEndsCleanlyOnTerm();

private:
    int m_saves = 0;
    int m_quits = 0;
    bool m_hooked = false;
    void hook();
};

void TestShutdown::platformChoice_data()
{
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<bool>("argument");
    QTest::addColumn<QByteArray>("request");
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
    QCOMPARE(platformRequest(session, waylandDisplay, chosen, argument), request);
}

void TestShutdown::hook()
{
    if (m_hooked)
        return;
    m_hooked = true;
    installShutdownHooks(*qApp, { [this] { ++m_saves; }, [this] { ++m_quits; } });
}

void TestShutdown::signalsQuitFromEventLoop()
{
    hook();
    int expected = m_quits;
    for (const int sig : { SIGTERM, SIGINT, SIGHUP }) {
        QVERIFY(std::raise(sig) == 0); // the process lives on
        // The handler only wrote a byte; the quit comes from the event loop.
        QCOMPARE(m_quits, expected);
        QTRY_COMPARE(m_quits, expected + 1);
        ++expected;
    }
    // Two signals before the loop runs: the run ends once.
    std::raise(SIGTERM);
    std::raise(SIGTERM);
    QTRY_VERIFY(m_quits > expected);
    QTest::qWait(0);
    QCOMPARE(m_quits, expected + 1);
}

void TestShutdown::endOfLoopSaves()
{
    hook();
    const int before = m_saves;
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(m_saves, before + 1);
}

void TestShutdown::failedSaveAtExitIsReported()
{
    TrayFixture f;
    // The data folder goes away under the running program: the pet cannot
    // be kept, and the run says so before it ends, and ends with an error.
    QVERIFY(f.dir.remove());
    QTimer::singleShot(0, f.app.get(), [&f] { f.app->exitProgram(); });
    QCOMPARE(QApplication::exec(), 1);
    QCOMPARE(f.dialogs.asked.size(), 2);
    QVERIFY2(f.dialogs.asked.at(1).contains(QStringLiteral("Saru.ini")),
        qPrintable(f.dialogs.asked.at(1)));
}

void TestShutdown::programEndsCleanlyOnTerm()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("petaro"));
    QVERIFY(QFile::copy(QStringLiteral(PETARO_PROGRAM_DIR "/petaro"), program));
    QProcess run;
    run.setProgram(program);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    run.start();
    QVERIFY(run.waitForStarted());

    // Start-up has written every note record and the pet.
    const QString notes = QDir(dir.path()).filePath(QStringLiteral("Petaro.ini"));
    const QString pet = QDir(dir.path()).filePath(QStringLiteral("Saru.ini"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(notes).size() == 17640 && QFileInfo(pet).size() == 588, 20000);
    // Take the pet's file away: only the save at exit brings it back. (A
    // file spoiled in place would not do: the program writes only bytes that
    // differ from what it read.)
    QFile file(pet);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    QVERIFY(QFile::remove(pet));
    ::kill(pid_t(run.processId()), SIGTERM);

    QVERIFY(run.waitForFinished(20000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toHex(), saved.toHex());
}

QTEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
