#pragma once

namespace petaro {

// Hands memory the program has freed back to the system where the C library
// keeps it otherwise, so that a window closed for good shows in the resident
// size. Does nothing where there is no such call.
void releaseFreeMemory();

} // namespace petaro
