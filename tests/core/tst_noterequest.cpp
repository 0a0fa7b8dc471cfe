/*
 * Drives the note-request channel end to end: a listener opened with a private folder, requests
 * sent from a second thread with sendNoteRequest, and raw Unix sockets that stand in for leftover
 * sockets, silent peers and malformed lines. init points XDG_RUNTIME_DIR at a fresh owner-only
 * folder and cleanup restores the caller's value, so every test starts with both folders empty.
 * The socket is named petaro.socket in each folder; rawConnection and the leftover-socket setup
 * reach the runtime folder's one directly, while listen and sendNoteRequest are handed the private
 * folder.
 */
#include "platform/desktop/noterequest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace petaro;

// The channel of `petaro --new-note`, in a runtime folder and a private
// folder of the test's own.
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
    void privateFolderWhenRuntimeUnusable_data();
    void privateFolderWhenRuntimeUnusable();
    void silentConnectionsDoNotBlock();
    void hangUpIsDroppedAtOnce_data();
    void hangUpIsDroppedAtOnce();

private:
    // Sends from another thread while this one runs the listener's loop.
    NoteRequestSent sendWhileListening(int answerMs = 5000);
    QString privateFolder() const { return m_private->path(); }
    // The socket name in the runtime folder that init sets, which some rows of
    // privateFolderWhenRuntimeUnusable point XDG_RUNTIME_DIR away from.
    QString socketPath() const
    {
        return QDir(m_dir->path()).filePath(QStringLiteral("petaro.socket"));
    }
    // A raw connection to the runtime folder's socket, or -1.
    int rawConnection() const;
    // A raw connection that says `bytes` and then hangs up.
    void sayAndHangUp(const QByteArray &bytes);

    // m_dir stands as the runtime folder, m_private as the private folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_private;
    // The caller's XDG_RUNTIME_DIR, null when it was unset, put back in cleanup.
    QByteArray m_oldRuntime;
};

namespace {

// Fills a Unix-domain address with the path's bytes in the local file encoding; the
// zero-initialised struct leaves the bytes after them as NUL.
sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

// A socket bound at `path`, listening when `listening`; -1 on failure.
int boundSocket(const QString &path, bool listening)
{
    // With `listening` false the socket is only bound: its file stays on disk but connections to
    // it are refused, like one left by a process that ended.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || (listening && ::listen(fd, 8) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void TestNoteRequest::init()
{
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_dir = std::make_unique<QTemporaryDir>();
    m_private = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_private->isValid());
    // Owner-only (0700) folders, so the runtime folder counts as usable unless a test changes it.
    for (const QString &folder : { m_dir->path(), privateFolder() })
        QVERIFY(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
}

void TestNoteRequest::cleanup()
{
    // qgetenv gives a null array only when the variable was unset, so an unset variable is
    // restored as unset rather than as empty.
    if (m_oldRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    m_dir.reset();
    m_private.reset();
}

NoteRequestSent TestNoteRequest::sendWhileListening(int answerMs)
{
    // sendNoteRequest blocks for the answer, so it runs on another thread while this one pumps
    // events every 5 ms; without that the listener, living on this thread's loop, would never
    // accept and the call would wait out answerMs.
    auto sent = std::async(std::launch::async,
        [answerMs, folder = privateFolder()] { return sendNoteRequest(answerMs, folder); });
    while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return sent.get();
}

int TestNoteRequest::rawConnection() const
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(socketPath());
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

void TestNoteRequest::sayAndHangUp(const QByteArray &bytes)
{
    const int fd = rawConnection();
    QVERIFY(fd >= 0);
    // An empty message sends nothing, so the peer only connects and closes.
    if (!bytes.isEmpty())
        QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), 0), ssize_t(bytes.size()));
    ::close(fd);
}

void TestNoteRequest::deliveredOnce()
{
    auto listener = NoteRequestListener::listen(privateFolder());
    QVERIFY(listener);
    QSignalSpy requests(listener.get(), &NoteRequestListener::noteRequested);
    // Only the user may open them.
    for (const QString &folder : { m_dir->path(), privateFolder() }) {
        struct stat st
        {
        };
        const QString path = QDir(folder).filePath(QStringLiteral("petaro.socket"));
        // lstat, not stat, so the mode checked is the socket's own and not that of a link's
        // target.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        // Only the permission bits are compared, against owner read and write.
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // Two sends in a row give one signal each: a request counts once and the channel keeps working
    // after it.
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    QCOMPARE(requests.size(), 2);
}

void TestNoteRequest::noneRunning()
{
    // With no listener yet, both folders are empty and the send reports NoneRunning within its
    // 1000 ms.
    QCOMPARE(sendNoteRequest(1000, privateFolder()), NoteRequestSent::NoneRunning);
    // The listener gone, its channel is gone with it.
    NoteRequestListener::listen(privateFolder()).reset();
    QCOMPARE(sendNoteRequest(1000, privateFolder()), NoteRequestSent::NoneRunning);
}

void TestNoteRequest::secondListenerStandsBack()
{
    auto first = NoteRequestListener::listen(privateFolder());
    QVERIFY(first);
    QSignalSpy requests(first.get(), &NoteRequestListener::noteRequested);
    // The second copy's look at the channel is no request.
    QVERIFY(!NoteRequestListener::listen(privateFolder()));
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    QCOMPARE(requests.size(), 1);
}

void TestNoteRequest::leftoverSocketIsTakenOver()
{
    // As a copy that ended without tidying up leaves them.
    for (const QString &folder : { m_dir->path(), privateFolder() })
        ::close(boundSocket(QDir(folder).filePath(QStringLiteral("petaro.socket")), false));
    // Both names hold sockets that refuse connections, which the sender reports as none running.
    QCOMPARE(sendNoteRequest(1000, privateFolder()), NoteRequestSent::NoneRunning);

    // The listener replaces the leftover sockets and answers at them.
    auto listener = NoteRequestListener::listen(privateFolder());
    QVERIFY(listener);
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    listener.reset();
    // Only the private folder's is left, and is taken over too.
    QVERIFY(QFile::remove(socketPath()));
    listener = NoteRequestListener::listen(privateFolder());
    QVERIFY(listener);
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
}

void TestNoteRequest::otherLinesAreDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Every row differs from a connection carrying one "new-note" line ended by a newline, and
    // each must give no signal.
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("cut short") << QByteArray("new-no");
    QTest::newRow("another line") << QByteArray("open /etc/passwd\n");
    // Two request lines in one connection count as no request, not as two.
    QTest::newRow("the request and more") << QByteArray("new-note\nnew-note\n");
    QTest::newRow("no line end") << QByteArray("new-note");
}

void TestNoteRequest::otherLinesAreDropped()
{
    QFETCH(QByteArray, bytes);
    auto listener = NoteRequestListener::listen(privateFolder());
    QVERIFY(listener);
    QSignalSpy requests(listener.get(), &NoteRequestListener::noteRequested);
    sayAndHangUp(bytes);
    // Then a real request, answered after the other was dealt with.
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    QCOMPARE(requests.size(), 1);
}

void TestNoteRequest::privateFolderWhenRuntimeUnusable_data()
{
    // How init's runtime folder is spoiled before listening; "0750" and "0755" are octal modes
    // handed to chmod.
    QTest::addColumn<QString>("runtime");
    QTest::newRow("no runtime folder") << "unset";
    QTest::newRow("readable by the group") << "0750";
    QTest::newRow("open to all") << "0755";
    QTest::newRow("another user's") << "other";
    QTest::newRow("a file at the name") << "file";
    QTest::newRow("a link at the name") << "link";
    // A 110-character folder name makes the socket path longer than sun_path can hold, 108 bytes
    // on Linux.
    QTest::newRow("too long a name for a socket") << "long";
}

// The copy that runs is still reached, through the private folder, and
// whatever stands in the runtime folder is left as it is.
void TestNoteRequest::privateFolderWhenRuntimeUnusable()
{
    QFETCH(QString, runtime);
    const QByteArray folder = QFile::encodeName(m_dir->path());
    // Outside the runtime folder; holds the decoy socket the link points to.
    QTemporaryDir elsewhere;
    const QString decoy = QDir(elsewhere.path()).filePath(QStringLiteral("decoy.socket"));
    int decoyFd = -1;
    if (runtime == u"unset") {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (runtime == u"other") {
        // Skipped unless running as root, since only root may hand a folder to another user.
        if (::getuid() != 0)
            QSKIP("only root can give the folder to another user");
        QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
    } else if (runtime == u"file") {
        QFile plain(socketPath());
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else if (runtime == u"link") {
        // A socket that would take the connection but never answers it.
        decoyFd = boundSocket(decoy, true);
        QVERIFY(decoyFd >= 0);
        // The final check wants the link still pointing at the decoy, so the listener must neither
        // follow nor replace it.
        QVERIFY(QFile::link(decoy, socketPath()));
    } else if (runtime == u"long") {
        const QString deep = QDir(m_dir->path()).filePath(QString(110, u'x'));
        QVERIFY(QDir().mkdir(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    } else {
        // Parsed as octal: "0750" lets the group read and enter, "0755" everyone.
        QCOMPARE(::chmod(folder.constData(), mode_t(runtime.toInt(nullptr, 8))), 0);
    }

    auto listener = NoteRequestListener::listen(privateFolder());
    QVERIFY(listener);
    QSignalSpy requests(listener.get(), &NoteRequestListener::noteRequested);
    // The request still arrives, so the listener was reached through the private folder.
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    QCOMPARE(requests.size(), 1);

    const QFileInfo name(socketPath());
    // Whatever stood at the runtime name stays: the plain file, the link to the decoy, or nothing
    // at all for the other rows.
    if (runtime == u"file")
        QVERIFY(name.isFile());
    else if (runtime == u"link")
        QCOMPARE(name.symLinkTarget(), decoy);
    else
        QVERIFY(!name.exists());
    ::close(decoyFd);
}

void TestNoteRequest::silentConnectionsDoNotBlock()
{
    // The second argument is the silence limit in milliseconds; 200 ms lets silent peers be
    // dropped within QTRY's wait.
    auto listener = NoteRequestListener::listen(privateFolder(), 200);
    QVERIFY(listener);
    QSignalSpy requests(listener.get(), &NoteRequestListener::noteRequested);
    std::vector<int> silent;
    for (int i = 0; i < 5; ++i) {
        // Five peers connect and say nothing.
        silent.push_back(rawConnection());
        QVERIFY(silent.back() >= 0);
    }
    // The request is still delivered while the five wait, so silent peers do not hold it up.
    QCOMPARE(sendWhileListening(), NoteRequestSent::Delivered);
    QCOMPARE(requests.size(), 1);
    // Each silent one is hung up on in the end.
    QTRY_COMPARE(listener->waitingConnections(), 0);
    for (const int fd : silent) {
        char byte;
        // recv returning 0 is end of stream: the listener closed its side rather than leaving the
        // peer open.
        QCOMPARE(::recv(fd, &byte, 1, 0), ssize_t(0));
        ::close(fd);
    }
}

void TestNoteRequest::hangUpIsDroppedAtOnce_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing said") << QByteArray();
    QTest::newRow("half a line") << QByteArray("new-");
}

void TestNoteRequest::hangUpIsDroppedAtOnce()
{
    QFETCH(QByteArray, bytes);
    // Silence alone would not drop it within the test.
    auto listener = NoteRequestListener::listen(privateFolder(), 3600 * 1000);
    QVERIFY(listener);
    QSignalSpy requests(listener.get(), &NoteRequestListener::noteRequested);
    const int fd = rawConnection();
    QVERIFY(fd >= 0);
    if (!bytes.isEmpty())
        QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), 0), ssize_t(bytes.size()));
    // The connection must be accepted and counted as waiting before the hang-up, or the drop to 0
    // would show nothing.
    QTRY_COMPARE(listener->waitingConnections(), 1);
    ::close(fd);
    // With an hour's limit, reaching 0 shows the hang-up itself dropped it, and half a line counts
    // as no request.
    QTRY_COMPARE(listener->waitingConnections(), 0);
    QCOMPARE(requests.size(), 0);
}

QTEST_GUILESS_MAIN(TestNoteRequest)
#include "tst_noterequest.moc"
