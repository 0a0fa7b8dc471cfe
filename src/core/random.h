#pragma once

#include <QList>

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

// Returns the given draws in order, then repeats the last one (0 when none
// was given). For tests.
class ScriptedRandom final : public RandomSource
{
public:
    ScriptedRandom() = default;
    explicit ScriptedRandom(QList<double> draws)
        : m_draws(std::move(draws))
    { }
    void push(double r) { m_draws.append(r); }
    void setDraws(QList<double> draws)
    {
        m_draws = std::move(draws);
        m_pos = 0;
    }
    double next() override;
    int drawn() const { return m_count; }

private:
    QList<double> m_draws;
    qsizetype m_pos = 0;
    int m_count = 0;
};

} // namespace petaro
