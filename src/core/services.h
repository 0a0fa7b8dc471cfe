#pragma once

#include <QSize>

#include <functional>

namespace petaro {

class Clock;
class RandomSource;

// What the stores and rules need from the outside world. The program wires
// the system clock, the fixed-start random source and the primary screen;
// tests wire fakes.
struct Services
{
    Clock *clock = nullptr;
    RandomSource *random = nullptr;
    // The screen's size in twips at the moment of the call.
    std::function<QSize()> screenTwips;
};

} // namespace petaro
