#pragma once

#include "platform/ui/petpause.h"

class QString;

namespace petaro {

class Clock;
class Dialogs;
class RandomSource;
class SaruStore;
struct SaruState;

// What the pet's windows may use of the running program.
class PetApp
{
public:
    virtual ~PetApp() = default;

    virtual SaruState &saru() = 0;
    virtual SaruStore &saruStore() = 0;
    // SaruStateToRec then PutSaruRec(1), a failure reported to the user.
    virtual void savePet() = 0;

    virtual Dialogs &dialogs() = 0;
    virtual Clock &clock() = 0;
    virtual RandomSource &random() = 0;
    // The folder the pictures are read from.
    virtual QString programDir() const = 0;

    virtual void beep() = 0;
    // The blocking pause of the care actions and the game.
    virtual void SaruPause(PauseLength length) = 0;

protected:
    PetApp() = default;
    PetApp(const PetApp &) = default;
    PetApp &operator=(const PetApp &) = default;
};

} // namespace petaro
