/*
 * Turns floating-point numbers into text. Two of the entry points take the shortest digits that
 * read back to the same value and lay them out either as a plain decimal or with an exponent; the
 * third rounds to a requested count of significant digits through snprintf.
 */
#include "engine/core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace engine {
namespace {

// Lays out a scientific-form string "d[.ddd]e±x" (as to_chars writes it) by the %g rule.
std::string Layout(std::string_view sci, bool negative) {
  size_t epos = sci.find('e');
  std::string_view mantissa = sci.substr(0, epos);
  int exponent = std::atoi(std::string(sci.substr(epos + 1)).c_str());
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Exponents -4 to 14 print without "e": 1e14 gives "100000000000000", 1e15 gives "1e+15".
  if (exponent > -5 && exponent < 15) {
    if (exponent < 0) {
      out += "0.";
      // For 1.5e-3, digits is "15" and two zeros go in, giving "0.0015".
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      size_t intLen = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= intLen) {
        out += digits;
        out.append(intLen - digits.size(), '0');
      } else {
        out += digits.substr(0, intLen);
        out += '.';
        out += digits.substr(intLen);
      }
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  char exp[8];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exp;
}

// Kept generic so a float gets its own shortest digits: 0.1f prints "0.1", but widened to double
// it would print "0.10000000149011612".
template <typename T>
std::string Format(T value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // signbit also sees the sign of -0.0, which a comparison with zero would miss.
  bool negative = std::signbit(value);
  T magnitude = negative ? -value : value;
  if (magnitude == 0) return negative ? "-0" : "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  if (res.ec != std::errc()) return "nan";  // cannot happen with this buffer size
  return Layout(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), negative);
}

}  // namespace

std::string FormatNumber(double value) {
  return Format(value);
}

std::string FormatFloat(float value) {
  return Format(value);
}

std::string FormatSignificant(double value, int digits) {
  if (digits < 1) digits = 1;
  // 17 significant digits are enough to tell any two doubles apart.
  if (digits > 17) digits = 17;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, value);
  return buf;
}

}  // namespace engine
