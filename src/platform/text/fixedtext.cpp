/*
 * Helpers for padded fixed-width fields, counted in QString units.
 */
#include "platform/text/fixedtext.h"

namespace petaro {

QString fixedText(const QString &text, int width)
{
    if (width <= 0)
        return {};
    // Longer text is cut to exactly width units.
    if (text.size() >= width)
        return text.left(width);
    return text + QString(width - text.size(), QLatin1Char(' '));
}

int TrimmedLength(const QString &text)
{
    // The scan runs from the end, so trailing spaces and NULs are skipped.
    for (qsizetype i = text.size(); i > 0; --i) {
        const QChar c = text.at(i - 1);
        if (c != QLatin1Char(' ') && c != QChar(u'\0'))
            return int(i);
    }
    return 0;
}

bool HasPrintableText(const QString &text)
{
    return TrimmedLength(text) > 0;
}

QString visiblePart(const QString &text)
{
    return text.left(TrimmedLength(text));
}

QString rtrimSpaces(const QString &text)
{
    qsizetype n = text.size();
    // Only U+0020 is removed here, unlike TrimmedLength.
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

} // namespace petaro
