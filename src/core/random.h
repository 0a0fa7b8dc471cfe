#pragma once

#include <QtGlobal>

namespace petaro {

// Uniform draws in [0, 1). The program never seeds its source, so every run
// draws the same sequence; tests script the draws.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual double next() = 0;
};

// A 24-bit linear congruential generator with a fixed start.
class SequenceRandom final : public RandomSource
{
public:
    double next() override;

private:
    quint32 m_state = 0x50000;
};

} // namespace petaro
