#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace petaro {

// `petaro --new-note` asks the copy that runs for a new note. The request
// goes over a socket in the user's runtime folder, or in the private folder
// of the data folder (this computer's own, which no one else may enter
// either) where the runtime folder cannot be trusted. It is one fixed line:
// nothing else travels, and nothing else is taken.

enum class NoteRequestSent {
    Delivered, // the running copy took it
    NoneRunning, // no copy listens (or no private channel can be had)
    NoAnswer, // a copy listens but did not take it in time
};

// How long a connection may stay silent before it is dropped, so that a
// few that never speak cannot hold back a real request.
constexpr int NoteRequestSilenceMs = 2000;

// Asks the running copy for a note, through the runtime folder, else
// through `privateFolder` (empty: none); waits up to `answerMs` for it to
// take the request.
NoteRequestSent sendNoteRequest(int answerMs, const QString &privateFolder);

// Takes requests while it lives, each one a noteRequested().
class NoteRequestListener : public QObject
{
    Q_OBJECT

public:
    ~NoteRequestListener() override = default;

    // Listens in the runtime folder when it is private, and in
    // `privateFolder`; a silent connection is dropped after `silenceMs`.
    // A name where another copy listens is left to it (it gets those
    // requests), and anything else at the name but a channel left by a copy
    // that ended is left alone. Null where no name can be had.
    static std::unique_ptr<NoteRequestListener> listen(
        const QString &privateFolder, int silenceMs = NoteRequestSilenceMs);

    // Connections that have not said their line yet.
    virtual int waitingConnections() const = 0;

signals:
    void noteRequested();

protected:
    NoteRequestListener() = default;
};

} // namespace petaro
