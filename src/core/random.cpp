#include "core/random.h"

namespace petaro {

double SequenceRandom::next()
{
    m_state = (m_state * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return double(m_state) / double(0x1000000);
}

double ScriptedRandom::next()
{
    ++m_count;
    if (m_draws.isEmpty())
        return 0.0;
    if (m_pos < m_draws.size())
        return m_draws.at(m_pos++);
    return m_draws.last();
}

} // namespace petaro
