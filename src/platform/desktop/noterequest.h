#pragma once

#include <QObject>

#include <memory>

namespace petaro {

// `petaro --new-note` asks the copy that runs for a new note. The request
// goes over a socket in the user's runtime folder, which no one else may
// enter, and is one fixed line: nothing else travels, and nothing else is
// taken.

enum class NoteRequestSent {
    Delivered, // the running copy took it
    NoneRunning, // no copy listens (or no private channel can be had)
    NoAnswer, // a copy listens but did not take it in time
};

// Asks the running copy for a note; waits up to `answerMs` for it to take
// the request.
NoteRequestSent sendNoteRequest(int answerMs);

// Takes requests while it lives, each one a noteRequested().
class NoteRequestListener : public QObject
{
    Q_OBJECT

public:
    ~NoteRequestListener() override = default;

    // Null where there is no private runtime folder, or where another copy
    // listens already (that copy gets the requests). A channel left by a
    // copy that ended is taken over.
    static std::unique_ptr<NoteRequestListener> listen();

signals:
    void noteRequested();

protected:
    NoteRequestListener() = default;
};

} // namespace petaro
