#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace petaro {

// Number to text, the form that puts a space before numbers of 0 and above
// (" 5", "-5").
QString numberWithSign(double value);

// Number to text with nothing before non-negative numbers ("5", "-5").
QString numberText(double value);

// The number at the start of the text, leading blanks skipped; 0 when there
// is none. "2.5abc" gives 2.5, "abc" gives 0. A number too large for a
// double gives an infinity, which the whole-number conversions reject.
double leadingNumber(const QString &text);

// The whole text as a number, blanks before and after allowed; nothing
// when any other character is left over or the text is empty.
std::optional<double> wholeNumber(const QString &text);

// Rounds to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value);

// Whole-number conversions with halves to even. Nothing when the result
// does not fit the type.
std::optional<int16_t> toInt16(double value);
std::optional<int32_t> toInt32(double value);

// Greatest whole number not above the value, held to the range of int.
int floorInt(double value);

// Where a window starts when centred on the screen along one axis:
// (screen - window) made whole with halves to even, then halved with the
// remainder dropped (toward zero).
int centredStart(double screen, double window);

// Adds with saturation at the 16-bit limits, so counts never wrap.
int16_t saturatingAdd16(int16_t a, int b);

} // namespace petaro
