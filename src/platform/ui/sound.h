#pragma once

namespace petaro {

// The system beep.
void beep();

} // namespace petaro
