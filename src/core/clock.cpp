#include "core/clock.h"

#include <QLocale>

#include <cmath>

namespace petaro {
namespace {
const QDate kOleEpoch(1899, 12, 30);
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

double oleDate(const QDate &date)
{
    return double(kOleEpoch.daysTo(date));
}

QDate dateFromOle(double value)
{
    // The whole part is the day; a fraction (a time of day) counts away from
    // day 0 on both sides, so -1.5 is still 29 December 1899. Values far
    // outside any calendar give an invalid date rather than overflowing.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    return kOleEpoch.addDays(qint64(std::trunc(value)));
}

QString shortDateText(double oleValue)
{
    const QDate d = dateFromOle(oleValue);
    if (!d.isValid())
        return {};
    return QLocale::system().toString(d, QLocale::ShortFormat);
}

QString printDateText(const QDate &date)
{
    return date.toString(QStringLiteral("MM-dd-yyyy"));
}

QString timeText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace petaro
