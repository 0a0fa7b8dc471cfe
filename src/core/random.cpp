/*
 * Advances a 24-bit state and scales it into [0, 1).
 */
#include "core/random.h"

namespace petaro {

double SequenceRandom::next()
{
    m_state = (m_state * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return double(m_state) / double(0x1000000);
}

} // namespace petaro
