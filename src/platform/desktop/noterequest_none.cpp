#include "platform/desktop/noterequest.h"

// Where there is no private socket to listen on, a second start finds the
// first by its lock alone.

namespace petaro {

NoteRequestSent sendNoteRequest(int, const QString &)
{
    return NoteRequestSent::NoneRunning;
}

std::unique_ptr<NoteRequestListener> NoteRequestListener::listen(const QString &, int)
{
    return nullptr;
}

} // namespace petaro
