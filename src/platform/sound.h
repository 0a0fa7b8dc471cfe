#pragma once

#include <functional>

namespace petaro {

// The system beep. Tests replace it to count beeps.
void beep();
void setBeepHandler(std::function<void()> handler);

// The blocking pauses of the pet's animations: the thread sleeps and no
// event is handled, so input waits and is handled afterwards.
enum class PauseLength { Short, Medium, Long };
void SaruPause(PauseLength length);
// Milliseconds of the short pause; medium and long follow as 3 and 5 times
// it. Tests set 0.
void setShortPauseMs(int ms);
int pauseMs(PauseLength length);

} // namespace petaro
