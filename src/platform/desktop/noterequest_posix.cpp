#include "platform/desktop/noterequest.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace petaro {
namespace {

const QByteArray kRequest = QByteArrayLiteral("new-note\n");
const QByteArray kTaken = QByteArrayLiteral("ok\n");
const QByteArray kSocketName = QByteArrayLiteral("/petaro.socket");
// Connections that have not said their line yet; more wait in the queue
// until one of these is done.
constexpr size_t kMaxWaiting = 4;

// The socket's name in `folder`, or empty when that folder is missing, not
// the user's own, or open to others, or the name is too long for a socket:
// then there is no channel there.
QByteArray socketPathIn(const QByteArray &folder)
{
    if (!folder.startsWith('/'))
        return {};
    struct stat st
    {
    };
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return {};
    const QByteArray path = folder + kSocketName;
    if (size_t(path.size()) >= sizeof(sockaddr_un::sun_path))
        return {};
    return path;
}

// Where the channel may be, the runtime folder first.
std::vector<QByteArray> socketPaths(const QString &privateFolder)
{
    std::vector<QByteArray> paths;
    for (const QByteArray &folder :
        { qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(privateFolder) }) {
        const QByteArray path = socketPathIn(folder);
        if (!path.isEmpty() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    return paths;
}

// Only a socket of the user's own, not a link to one, is a channel.
bool ownSocket(const QByteArray &path)
{
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

sockaddr_un addressOf(const QByteArray &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

int newSocket(bool nonBlocking)
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

bool peerIsThisUser(int fd)
{
#ifdef SO_PEERCRED
    ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
#else
    Q_UNUSED(fd);
    return true;
#endif
}

// A connection to the copy that listens at `path`, or -1.
int connectTo(const QByteArray &path)
{
    if (!ownSocket(path))
        return -1;
    const int fd = newSocket(false);
    if (fd < 0)
        return -1;
    const sockaddr_un address = addressOf(path);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 || !peerIsThisUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A listening socket at `path`, or -1 where the name is another copy's or
// holds anything but a socket of the user's left by a copy that ended.
int listenAt(const QByteArray &path)
{
    const int fd = newSocket(true);
    if (fd < 0)
        return -1;
    const sockaddr_un address = addressOf(path);
    const auto bind = [&] {
        return ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    };
    bool bound = bind();
    if (!bound && errno == EADDRINUSE && ownSocket(path)) {
        const int other = connectTo(path);
        if (other >= 0)
            ::close(other);
        else if (::unlink(path.constData()) == 0)
            bound = bind();
    }
    // Nobody can connect before listen(), so the mode is set in time.
    if (!bound || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 8) != 0) {
        if (bound)
            ::unlink(path.constData());
        ::close(fd);
        return -1;
    }
    return fd;
}

class SocketListener final : public NoteRequestListener
{
public:
    SocketListener(const std::vector<int> &fds, int silenceMs)
        : m_silenceMs(silenceMs)
    {
        for (const int fd : fds) {
            auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, fd] { accept(fd); });
            m_listening.push_back({ fd, notifier });
        }
        // Runs only while a connection waits, so an idle run never wakes.
        m_expiry.setSingleShot(true);
        connect(&m_expiry, &QTimer::timeout, this, &SocketListener::dropSilent);
    }

    ~SocketListener() override
    {
        for (Waiting &w : m_waiting) {
            delete w.notifier;
            ::close(w.fd);
        }
        for (const Listening &l : m_listening) {
            delete l.notifier;
            ::close(l.fd);
        }
    }

    int waitingConnections() const override { return int(m_waiting.size()); }

private:
    struct Listening
    {
        int fd;
        QSocketNotifier *notifier;
    };
    struct Waiting
    {
        int fd;
        QSocketNotifier *notifier;
        QByteArray line;
        QDeadlineTimer deadline;
    };

    void accept(int listening)
    {
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (!peerIsThisUser(fd) || m_waiting.size() >= kMaxWaiting) {
            ::close(fd);
            return;
        }
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        m_waiting.push_back({ fd, notifier, {}, QDeadlineTimer(m_silenceMs) });
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { read(fd); });
        update();
    }

    void read(int fd)
    {
        auto it = std::find_if(
            m_waiting.begin(), m_waiting.end(), [fd](const Waiting &w) { return w.fd == fd; });
        if (it == m_waiting.end())
            return;
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n > 0)
            it->line.append(buffer, qsizetype(n));
        const bool whole = it->line == kRequest;
        // Anything but the one line, or a line cut short by a hang-up, is
        // dropped.
        if (!whole && n > 0 && kRequest.startsWith(it->line))
            return;
        if (whole)
            ::send(fd, kTaken.constData(), size_t(kTaken.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        drop(it);
        update();
        if (whole)
            emit noteRequested();
    }

    std::vector<Waiting>::iterator drop(std::vector<Waiting>::iterator it)
    {
        it->notifier->setEnabled(false);
        it->notifier->deleteLater();
        ::close(it->fd);
        return m_waiting.erase(it);
    }

    void dropSilent()
    {
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            it = it->deadline.hasExpired() ? drop(it) : it + 1;
        }
        update();
    }

    // While the waiting are full, new connections stay queued rather than
    // turned away; the timer is set for the first of the waiting to expire.
    void update()
    {
        const bool room = m_waiting.size() < kMaxWaiting;
        for (const Listening &l : m_listening)
            l.notifier->setEnabled(room);
        if (m_waiting.empty()) {
            m_expiry.stop();
            return;
        }
        const auto first = std::min_element(m_waiting.begin(), m_waiting.end(),
            [](const Waiting &a, const Waiting &b) { return a.deadline < b.deadline; });
        m_expiry.start(int(std::max<qint64>(0, first->deadline.remainingTime())));
    }

    int m_silenceMs;
    std::vector<Listening> m_listening;
    std::vector<Waiting> m_waiting;
    QTimer m_expiry;
};

} // namespace

NoteRequestSent sendNoteRequest(int answerMs, const QString &privateFolder)
{
    int fd = -1;
    for (const QByteArray &path : socketPaths(privateFolder)) {
        fd = connectTo(path);
        if (fd >= 0)
            break;
    }
    if (fd < 0)
        return NoteRequestSent::NoneRunning;
    NoteRequestSent result = NoteRequestSent::NoAnswer;
    if (::send(fd, kRequest.constData(), size_t(kRequest.size()), MSG_NOSIGNAL)
        == ssize_t(kRequest.size())) {
        QByteArray answer;
        pollfd p { fd, POLLIN, 0 };
        while (answer.size() < kTaken.size() && ::poll(&p, 1, answerMs) > 0) {
            char buffer[8];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, qsizetype(n));
        }
        if (answer == kTaken)
            result = NoteRequestSent::Delivered;
    }
    ::close(fd);
    return result;
}

std::unique_ptr<NoteRequestListener> NoteRequestListener::listen(
    const QString &privateFolder, int silenceMs)
{
    // A name another copy listens at is left to it, and so are its requests.
    std::vector<int> fds;
    for (const QByteArray &path : socketPaths(privateFolder)) {
        if (const int fd = listenAt(path); fd >= 0)
            fds.push_back(fd);
    }
    if (fds.empty())
        return nullptr;
    return std::unique_ptr<NoteRequestListener>(new SocketListener(fds, silenceMs));
}

} // namespace petaro
