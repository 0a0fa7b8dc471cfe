#pragma once

namespace petaro {

// The blocking pauses of the pet's animations: the thread sleeps and no
// event is handled, so input waits and is handled afterwards.
enum class PauseLength { Short, Medium, Long };

// Milliseconds of a pause, given the short one's: medium and long are 3
// and 5 times it.
int pauseMs(PauseLength length, int shortMs);

// Sleeps for `ms` milliseconds without handling events; 0 returns at once.
void blockingPause(int ms);

} // namespace petaro
