#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>

#include <functional>
#include <memory>

namespace petaro {

// Tells when another program (a sync or backup tool, cp) changes the files
// of a folder: made, replaced, renamed, deleted, or written and closed. The
// program's own writes into files it holds open are not seen, and nothing
// wakes while nothing changes. Where the system tells no names, any change
// in the folder counts.
class FolderWatch : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatch(QObject *parent = nullptr);
    ~FolderWatch() override;

    // Which names in the folder matter (the file name alone, no folder).
    // Unset: all.
    void setNameFilter(std::function<bool(QStringView name)> filter);
    // Starts (or restarts, e.g. after the folder was deleted and made again)
    // watching `folder`. False when it cannot be watched.
    bool watch(const QString &folder);
    // False once the folder went away (deleted or moved) until watch() again.
    bool isWatching() const;

signals:
    // Once for a burst of changes, a moment after the first of them; also
    // when the folder itself goes away or changes were too many to tell.
    void changed();

private:
    struct Source;

    void stop();
    void noteChange();

    std::function<bool(QStringView)> m_filter;
    std::unique_ptr<Source> m_source;
    QTimer m_settle;
};

} // namespace petaro
