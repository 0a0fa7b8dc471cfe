#include "platform/files/folderwatch.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>
#else
#include <QFileSystemWatcher>
#endif

namespace petaro {
namespace {

// Long enough that a tool's replace (write a copy, rename it over) or a
// sync of several files is told once; short enough to look prompt.
constexpr int kSettleMs = 300;

} // namespace

#ifdef Q_OS_LINUX

namespace {

// No IN_MODIFY: the program writes its records in place and never closes
// them, so its own writes stay silent.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE
    | IN_DELETE_SELF | IN_MOVE_SELF;
// The folder itself went, or events were lost: a change whatever the names.
constexpr uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW;
// After these the watch no longer stands for the folder at its name.
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

struct Events
{
    bool matter = false; // a name the filter lets through, or the folder itself
    bool folderGone = false;
};

// Takes every event queued on `fd`.
Events readEvents(int fd, const std::function<bool(QStringView)> &filter)
{
    Events events;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return events;
        for (const char *at = buffer; at < buffer + length;) {
            inotify_event event;
            std::memcpy(&event, at, sizeof event);
            const char *name = at + sizeof event;
            at += sizeof event + event.len;
            if (event.mask & kFolderGone)
                events.folderGone = true;
            if ((event.mask & kFolderEvents)
                || (event.len > 0 && (!filter || filter(QFile::decodeName(name)))))
                events.matter = true;
        }
    }
}

} // namespace

// An inotify instance of its own per folder, so a restart drops whatever
// the old one had queued.
struct FolderWatch::Source
{
    int fd = -1;
    QSocketNotifier *notifier = nullptr; // a child of the FolderWatch

    ~Source()
    {
        if (notifier) {
            // It may be the sender of the slot that runs now.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (fd >= 0)
            ::close(fd);
    }
};

bool FolderWatch::watch(const QString &folder)
{
    stop();
    auto source = std::make_unique<Source>();
    source->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (source->fd < 0
        || ::inotify_add_watch(
               source->fd, QFile::encodeName(folder).constData(), kEvents | IN_ONLYDIR)
            < 0)
        return false;
    source->notifier = new QSocketNotifier(source->fd, QSocketNotifier::Read, this);
    connect(source->notifier, &QSocketNotifier::activated, this, [this] {
        const Events events = readEvents(m_source->fd, m_filter);
        if (events.matter)
            noteChange();
        if (events.folderGone)
            stop();
    });
    m_source = std::move(source);
    return true;
}

bool FolderWatch::isWatching() const
{
    return m_source != nullptr;
}

#else

// The system tells no names here: any change in the folder counts.
struct FolderWatch::Source
{
    QFileSystemWatcher watcher;
};

bool FolderWatch::watch(const QString &folder)
{
    stop();
    auto source = std::make_unique<Source>();
    if (!source->watcher.addPath(folder))
        return false;
    connect(
        &source->watcher, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::noteChange);
    m_source = std::move(source);
    return true;
}

bool FolderWatch::isWatching() const
{
    // The watcher lets go of a folder that was deleted.
    return m_source && !m_source->watcher.directories().isEmpty();
}

#endif

FolderWatch::FolderWatch(QObject *parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &FolderWatch::changed);
}

FolderWatch::~FolderWatch() = default;

void FolderWatch::setNameFilter(std::function<bool(QStringView name)> filter)
{
    m_filter = std::move(filter);
}

void FolderWatch::stop()
{
    m_source.reset();
}

void FolderWatch::noteChange()
{
    // Timed from the first change of a burst: the rest ride along.
    if (!m_settle.isActive())
        m_settle.start();
}

} // namespace petaro
