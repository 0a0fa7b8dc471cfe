#include "platform/desktop/noterequest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <future>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace petaro;

// The channel of `petaro --new-note`, in a runtime folder of the test's own.
class TestNoteRequest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void deliveredOnce();
    void noneRunning();
    void secondListenerStandsBack();
    void leftoverSocketIsTakenOver();
    void otherLinesAreDropped_data();
    void otherLinesAreDropped();
    void folderOpenToOthersHasNoChannel_data();
    void folderOpenToOthersHasNoChannel();

private:
    // Sends from another thread while this one runs the listener's loop.
    NoteRequestSent sendWhileListening(int answerMs = 5000);
    QString socketPath() const
    {
        return QDir(m_dir->path()).filePath(QStringLiteral("petaro.socket"));
    }
    // A raw connection that says `bytes` and then hangs up.
    void sayAndHangUp(const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_oldRuntime;
};

void TestNoteRequest::init()
{
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::setPermissions(
        m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
}

void TestNoteRequest::cleanup()
{
    if (m_oldRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    m_dir.reset();
}

NoteRequestSent TestNoteRequest::sendWhileListening(int answerMs)
{
    auto sent = std::async(std::launch::async, [answerMs] { return sendNoteRequest(answerMs); });
    while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return sent.get();
}

void TestNoteRequest::sayAndHangUp(const QByteArray &bytes)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    if (!bytes.isEmpty())
        QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), 0), ssize_t(bytes.size()));
    ::close(fd);
}

void TestNoteRequest::deliveredOnce()
{
    auto listener = NoteRequestListener::listen();
    QVERIFY(listener);
    QSignalSpy requests(listener.get(), &NoteRequestListener::noteRequested);
    // Only the user may open it.
    struct stat st
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(socketPath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    QCOMPARE(requests.size(), 2);
}

void TestNoteRequest::noneRunning()
{
    QCOMPARE(sendNoteRequest(1000), NoteRequestSent::NoneRunning);
    // The listener gone, its channel is gone with it.
    NoteRequestListener::listen().reset();
    QCOMPARE(sendNoteRequest(1000), NoteRequestSent::NoneRunning);
}

void TestNoteRequest::secondListenerStandsBack()
{
    auto first = NoteRequestListener::listen();
    QVERIFY(first);
    QSignalSpy requests(first.get(), &NoteRequestListener::noteRequested);
    // The second copy's look at the channel is no request.
    QVERIFY(!NoteRequestListener::listen());
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    QCOMPARE(requests.size(), 1);
}

void TestNoteRequest::leftoverSocketIsTakenOver()
{
    // As a copy that ended without tidying up leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    QCOMPARE(sendNoteRequest(1000), NoteRequestSent::NoneRunning);

    auto listener = NoteRequestListener::listen();
    QVERIFY(listener);
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);

    // A file that is no socket is never removed.
    listener.reset();
    QFile::remove(socketPath());
    QFile plain(socketPath());
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(!NoteRequestListener::listen());
    QVERIFY(QFileInfo(socketPath()).isFile());
}

void TestNoteRequest::otherLinesAreDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("cut short") << QByteArray("new-no");
    QTest::newRow("another line") << QByteArray("open /etc/passwd\n");
    QTest::newRow("the request and more") << QByteArray("new-note\nnew-note\n");
    QTest::newRow("no line end") << QByteArray("new-note");
}

void TestNoteRequest::otherLinesAreDropped()
{
    QFETCH(QByteArray, bytes);
    auto listener = NoteRequestListener::listen();
    QVERIFY(listener);
    QSignalSpy requests(listener.get(), &NoteRequestListener::noteRequested);
    sayAndHangUp(bytes);
    // Then a real request, answered after the other was dealt with.
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    QCOMPARE(requests.size(), 1);
}

void TestNoteRequest::folderOpenToOthersHasNoChannel_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("unset");
    QTest::newRow("readable by the group") << 0750 << false;
    QTest::newRow("open to all") << 0777 << false;
    QTest::newRow("no runtime folder") << 0700 << true;
}

void TestNoteRequest::folderOpenToOthersHasNoChannel()
{
    QFETCH(int, mode);
    QFETCH(bool, unset);
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), mode_t(mode)), 0);
    if (unset)
        qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(!NoteRequestListener::listen());
    QVERIFY(!QFileInfo::exists(socketPath()));
    QCOMPARE(sendNoteRequest(1000), NoteRequestSent::NoneRunning);
}

QTEST_GUILESS_MAIN(TestNoteRequest)
#include "tst_noterequest.moc"
