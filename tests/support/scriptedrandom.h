#pragma once

#include "core/random.h"

#include <QList>

#include <utility>

namespace petaro {

// Returns the given draws in order, then repeats the last one (0 when none
// was given).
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
