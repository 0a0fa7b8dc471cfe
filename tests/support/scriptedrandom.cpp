/*
 * Hands out the scripted draws in order, then repeats the last, counting every call.
 */
#include "support/scriptedrandom.h"

namespace petaro {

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
