#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace petaro {

// The source of "now". The program uses the system clock; tests inject a
// fixed one.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};

// Dates as stored in the records: days since 30 December 1899.
double oleDate(const QDate &date);
QDate dateFromOle(double value);

// A stored date in the system's short date form; an unreadable value gives
// an empty text.
QString shortDateText(double oleValue);

// Today's date as the print header writes it: mm-dd-yyyy.
QString printDateText(const QDate &date);

// A time of day as hh:mm:ss on the 24-hour clock.
QString timeText(const QTime &time);

} // namespace petaro
