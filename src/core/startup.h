#pragma once

#include "core/datafolder.h"
#include "core/fusenstore.h"
#include "core/sarustore.h"
#include "core/services.h"

#include <QString>

#include <memory>

namespace petaro {

// The windows that start-up loads. The program's window layer implements
// it; tests use a recorder.
class StartupHost
{
public:
    virtual ~StartupHost() = default;
    // Load note window n (FusenIndex is n); its load handler runs to the end
    // before this returns. Then its tag is set to n.
    virtual void loadNoteWindow(int n) = 0;
    // Load the tray host, last.
    virtual void loadTrayHost() = 0;
};

// The state of one run: the stores and the pet. Owned by the application
// object, so a test can build a fresh one in a temporary folder.
struct Core
{
    explicit Core(const Services &s)
        : services(s)
        , fusen(services)
    { }

    Services services;
    FusenStore fusen;
    SaruStore saru;
    SaruState saruState;
};

// Start-up: opens the two files in `folder`, fills the stores, loads the 30
// note windows and then the tray host. On a file that cannot be opened it
// returns false with a Japanese message naming the file and the reason,
// having written nothing.
bool Main(Core &core, StartupHost &host, const QString &folder, QString *error);

} // namespace petaro
