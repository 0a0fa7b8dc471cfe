#include "platform/text/convert.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace petaro {
namespace {

QString plain(double value)
{
    // Whole numbers print without a fraction; others with up to 15
    // significant digits and a '.' whatever the locale.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QLocale::c().toString(value, 'g', 15);
}

// The blanks allowed before and after a number: space, tab and the
// ideographic space.
bool isSpaceAroundNumber(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000);
}

// Reads a decimal number at position `pos`; returns the number of
// characters used (0 when there is no number there).
qsizetype scanNumber(const QString &text, qsizetype pos, double *out)
{
    qsizetype i = pos;
    QString digits;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        digits += text[i++];
    bool any = false;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80) {
        digits += text[i++];
        any = true;
    }
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        QString frac;
        while (j < text.size() && text[j].isDigit() && text[j].unicode() < 0x80)
            frac += text[j++];
        if (!frac.isEmpty() || any) {
            digits += QLatin1Char('.') + frac;
            any = any || !frac.isEmpty();
            i = j;
        }
    }
    if (!any)
        return 0;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            exp += text[j++];
        qsizetype k = j;
        while (k < text.size() && text[k].isDigit() && text[k].unicode() < 0x80)
            exp += text[k++];
        if (k > j) {
            digits += exp;
            i = k;
        }
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(digits, &ok);
    // Too large for a double: keep the infinity, so whole-number
    // conversions reject it instead of taking 0.
    *out = ok || std::isinf(v) ? v : 0.0;
    return i - pos;
}

template <typename T> std::optional<T> toWhole(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = roundHalfEven(value);
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(r);
}

} // namespace

QString numberWithSign(double value)
{
    const QString s = plain(value);
    return value < 0 ? s : QLatin1Char(' ') + s;
}

QString numberText(double value)
{
    return plain(value);
}

double leadingNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && isSpaceAroundNumber(text[i]))
        ++i;
    double v = 0;
    return scanNumber(text, i, &v) > 0 ? v : 0.0;
}

std::optional<double> wholeNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && isSpaceAroundNumber(text[i]))
        ++i;
    double v = 0;
    const qsizetype used = scanNumber(text, i, &v);
    if (used == 0)
        return std::nullopt;
    i += used;
    while (i < text.size() && isSpaceAroundNumber(text[i]))
        ++i;
    if (i != text.size())
        return std::nullopt;
    return v;
}

double roundHalfEven(double value)
{
    return std::nearbyint(value); // default rounding mode is to nearest, ties to even
}

std::optional<int16_t> toInt16(double value)
{
    return toWhole<int16_t>(value);
}

std::optional<int32_t> toInt32(double value)
{
    return toWhole<int32_t>(value);
}

int floorInt(double value)
{
    // Saturates instead of overflowing; NaN gives 0.
    if (std::isnan(value))
        return 0;
    const double f = std::floor(value);
    if (f <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (f >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(f);
}

int centredStart(double screen, double window)
{
    const double diff = roundHalfEven(screen - window);
    return int(qint64(diff) / 2);
}

int16_t saturatingAdd16(int16_t a, int b)
{
    const long sum = long(a) + long(b);
    if (sum > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    if (sum < std::numeric_limits<int16_t>::min())
        return std::numeric_limits<int16_t>::min();
    return int16_t(sum);
}

} // namespace petaro
