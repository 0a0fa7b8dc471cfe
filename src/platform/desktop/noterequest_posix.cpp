#include "platform/desktop/noterequest.h"

#include <QByteArray>
#include <QSocketNotifier>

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
// Connections that have not said their line yet; more are turned away.
constexpr size_t kMaxWaiting = 4;

// The socket's name in $XDG_RUNTIME_DIR, or empty when that folder is
// missing, not the user's own, or open to others: then there is no channel.
QByteArray socketPath()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    if (!folder.startsWith('/'))
        return {};
    struct stat st
    {
    };
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return {};
    const QByteArray path = folder + "/petaro.socket";
    if (size_t(path.size()) >= sizeof(sockaddr_un::sun_path))
        return {};
    return path;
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

// Whether a copy listens at `path`: a name left by a copy that ended
// refuses the connection.
bool someoneListens(const QByteArray &path)
{
    const int fd = newSocket(false);
    if (fd < 0)
        return false;
    const sockaddr_un address = addressOf(path);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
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

class SocketListener final : public NoteRequestListener
{
public:
    explicit SocketListener(int fd)
        : m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &SocketListener::accept);
    }

    ~SocketListener() override
    {
        for (Waiting &w : m_waiting) {
            delete w.notifier;
            ::close(w.fd);
        }
        ::close(m_fd);
    }

private:
    struct Waiting
    {
        int fd;
        QSocketNotifier *notifier;
        QByteArray line;
    };

    void accept()
    {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (!peerIsThisUser(fd) || m_waiting.size() >= kMaxWaiting) {
            ::close(fd);
            return;
        }
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        m_waiting.push_back({ fd, notifier, {} });
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { read(fd); });
    }

    void read(int fd)
    {
        auto it = m_waiting.begin();
        while (it != m_waiting.end() && it->fd != fd)
            ++it;
        if (it == m_waiting.end())
            return;
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n > 0)
            it->line.append(buffer, qsizetype(n));
        const bool whole = it->line == kRequest;
        // Anything but the one line, or a line cut short, is dropped.
        if (!whole && n > 0 && kRequest.startsWith(it->line))
            return;
        if (whole)
            ::send(fd, kTaken.constData(), size_t(kTaken.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        it->notifier->setEnabled(false);
        it->notifier->deleteLater();
        ::close(fd);
        m_waiting.erase(it);
        if (whole)
            emit noteRequested();
    }

    int m_fd;
    QSocketNotifier m_notifier;
    std::vector<Waiting> m_waiting;
};

} // namespace

NoteRequestSent sendNoteRequest(int answerMs)
{
    const QByteArray path = socketPath();
    if (path.isEmpty())
        return NoteRequestSent::NoneRunning;
    const int fd = newSocket(false);
    if (fd < 0)
        return NoteRequestSent::NoneRunning;
    const sockaddr_un address = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return NoteRequestSent::NoneRunning;
    }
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

std::unique_ptr<NoteRequestListener> NoteRequestListener::listen()
{
    const QByteArray path = socketPath();
    if (path.isEmpty())
        return nullptr;
    const int fd = newSocket(true);
    if (fd < 0)
        return nullptr;
    const sockaddr_un address = addressOf(path);
    const auto bind = [&] {
        return ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    };
    bool bound = bind();
    if (!bound && errno == EADDRINUSE) {
        // A socket left by a copy that ended is ours to replace; one that a
        // copy still listens on is that copy's, and anything else is left
        // alone.
        struct stat st
        {
        };
        if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()
            && !someoneListens(path) && ::unlink(path.constData()) == 0)
            bound = bind();
    }
    // Nobody can connect before listen(), so the mode is set in time.
    if (!bound || ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 8) != 0) {
        if (bound)
            ::unlink(path.constData());
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SocketListener>(fd);
}

} // namespace petaro
