#pragma once

#include "core/clock.h"

#include <QDateTime>

#include <utility>

namespace petaro {

// A clock that shows the time it is set to.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime at = {})
        : m_at(std::move(at))
    { }
    QDateTime now() const override { return m_at; }
    void set(const QDateTime &at) { m_at = at; }

private:
    QDateTime m_at;
};

} // namespace petaro
