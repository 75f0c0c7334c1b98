#pragma once
// Numbers as text, the way players and scripts see them: the shortest form that reads back
// as the same number, with no trailing ".0" ("4", not "4.0").
//
// Choice: the digits are the shortest decimal string that parses back to the exact same
// value (std::to_chars); the layout follows printf's %g rule: plain decimal when the decimal
// exponent e satisfies -5 < e < 15, otherwise scientific with a signed two-digit-or-more
// exponent ("1e+20", "1.5e-07"). Special values are "nan", "inf" and "-inf"; negative zero
// is "-0".
//   FormatNumber(4.0) == "4"        FormatNumber(0.1) == "0.1"
//   FormatNumber(1e20) == "1e+20"   FormatNumber(123456789012345.0) == "123456789012345"
//   FormatFloat(0.1f) == "0.1"      (the float's own shortest form, not 0.100000001490116)
// FormatSignificant is printf's "%.<digits>g" (at most `digits` significant digits, trailing
// zeros dropped), for texts that must cut precision rather than round-trip.
// All calls are pure and thread-safe; each returns a new string.

#include <string>

namespace engine {

std::string FormatNumber(double value);
std::string FormatFloat(float value);
// digits is clamped to 1..17.
std::string FormatSignificant(double value, int digits);

}  // namespace engine
