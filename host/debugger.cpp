/*
 * Fills placeholders of the form {index,width:format}, in the style of .NET format strings, and
 * sends the result to the engine log. Format parses the text and pads each value; FormatNumberArg
 * chooses between a standard letter format and a custom pattern. Most number formats go through
 * Decimal, a digit string with a point position, so rounding works on decimal digits instead of
 * the binary value. Malformed formats raise std::invalid_argument.
 */
#include "host/debugger.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/core/number_format.h"

namespace {

[[noreturn]] void Bad(const std::string& str) {
  throw std::invalid_argument("Debugger: malformed format \"" + str + "\"");
}

[[noreturn]] void BadSpec(const std::string& spec, const std::string& why) {
  throw std::invalid_argument("Debugger: format string \"" + spec + "\" " + why);
}

// |v| as decimal digits: v = 0.digits x 10^point (digits without leading zeros; "" for zero).
struct Decimal {
  // For example, 123.45 is digits "12345" with point 3, and 0.05 is digits "5" with point -1.
  std::string digits;
  int point = 0;
  bool negative = false;
};

// Without a precision, to_chars gives the shortest digits that read back as the same double, so
// 0.1 yields "1" without a binary tail. The value must be finite: infinity and NaN have no
// exponent to find.
Decimal ToDecimal(double v) {
  Decimal d;
  d.negative = std::signbit(v);
  v = std::fabs(v);
  if (v == 0) return d;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, res.ptr);
  const size_t e = s.find('e');
  const int exp10 = std::stoi(s.substr(e + 1));
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') d.digits += s[i];
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  d.point = exp10 + 1;
  return d;
}

// Keeps the digits before position `keep` (counted from the first digit, may be <= 0), rounding half
// away from zero on the next one.
void RoundAt(Decimal& d, int keep) {
  if (keep >= static_cast<int>(d.digits.size())) return;
  // Here even the first digit lies beyond the rounding position, so the value becomes zero. With
  // keep at 0 the first digit still decides: 0.6 rounds to 1.
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    // A carry stops at the first digit below 9. If all kept digits were 9, a new leading 1 moves
    // the point: 9.96 kept to two digits turns "99" into "100" and point 1 into 2, which reads 10.
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
}

// Positions outside the stored digits read as zero, which supplies both trailing zeros and those
// right after the point: 0.05 with two decimals reads positions -1 and 0 as "05".
char DigitAt(const Decimal& d, int i) {  // i-th digit of the integer-and-fraction expansion from the first
  return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
}

std::string Group(const std::string& integer) {
  std::string out;
  const size_t n = integer.size();
  for (size_t i = 0; i < n; ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one with six left
    // and one with three left, giving 1,234,567.
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += integer[i];
  }
  return out;
}

// Fixed notation with `frac` fraction digits; the integer part grouped when asked.
std::string Fixed(double v, int frac, bool grouped) {
  Decimal d = ToDecimal(v);
  // The digits to keep are those before the point plus the fraction: 1234.567 with two decimals
  // keeps 4 + 2 and becomes 1234.57.
  RoundAt(d, d.point + frac);
  std::string integer;
  for (int i = 0; i < d.point; ++i) integer += DigitAt(d, i);
  if (integer.empty()) integer = "0";
  std::string out = grouped ? Group(integer) : integer;
  if (frac > 0) {
    out += '.';
    for (int i = 0; i < frac; ++i) out += DigitAt(d, d.point + i);
  }
  // A value rounded to zero loses its sign, so -0.001 with two decimals prints 0.00.
  const bool zero = d.digits.empty();
  return (d.negative && !zero ? "-" : "") + out;
}

std::string Exponent(int e, char letter, int min_digits) {
  std::string digits = std::to_string(e < 0 ? -e : e);
  if (static_cast<int>(digits.size()) < min_digits) digits.insert(0, min_digits - digits.size(), '0');
  return std::string(1, letter) + (e < 0 ? "-" : "+") + digits;
}

std::string Scientific(double v, int frac, char letter) {
  Decimal d = ToDecimal(v);
  RoundAt(d, frac + 1);
  const bool zero = d.digits.empty();
  std::string out(1, DigitAt(d, 0));
  if (frac > 0) {
    out += '.';
    for (int i = 1; i <= frac; ++i) out += DigitAt(d, i);
  }
  // Digits are stored as 0.d, so moving one digit before the point lowers the exponent by one:
  // 1234.5 with two decimals has point 4 and prints 1.23E+003.
  return (d.negative && !zero ? "-" : "") + out + Exponent(zero ? 0 : d.point - 1, letter, 3);
}

std::string General(double v, int precision, char letter) {
  // Without a precision, or with 0, the engine's own number form is used.
  if (precision <= 0) return engine::FormatNumber(v);
  Decimal d = ToDecimal(v);
  RoundAt(d, precision);
  if (d.digits.empty()) return "0";
  const int e = d.point - 1;
  std::string out = d.negative ? "-" : "";
  // The exponent is judged after rounding. With precision 3, 1234 has e = 3 and prints 1.23E+03,
  // while 0.00001 has e = -5 and stays in fixed notation.
  if (e >= precision || e < -5) {
    out += d.digits[0];
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + Exponent(e, letter == 'g' ? 'e' : 'E', 2);
  }
  std::string integer;
  for (int i = 0; i < d.point; ++i) integer += DigitAt(d, i);
  out += integer.empty() ? "0" : integer;
  if (static_cast<int>(d.digits.size()) > d.point) {
    out += '.';
    for (int i = d.point; i < static_cast<int>(d.digits.size()); ++i) out += DigitAt(d, i);
  }
  return out;
}

// Custom pattern of "0", "#", ".", ",", "%" and literal characters.
std::string Custom(double v, const std::string& pattern) {
  size_t dot = pattern.find('.');
  const std::string int_part = pattern.substr(0, dot);
  const std::string frac_part = dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
  int min_int = 0, frac_zero = 0, frac_max = 0;
  bool grouped = false;
  for (char c : int_part) {
    if (c == '0') ++min_int;
    if (c == ',') grouped = true;
  }
  for (char c : frac_part) {
    // A "0" also makes every "#" before it mandatory: ".#0" requires two decimals.
    if (c == '0') frac_zero = ++frac_max;
    if (c == '#') ++frac_max;
  }
  if (pattern.find('%') != std::string::npos) v *= 100;
  // Rounds to the most decimals the pattern allows, then trims zeros down to the required count:
  // 1.5 in "0.0##" goes from 1.500 to 1.5.
  std::string number = Fixed(v, frac_max, false);
  const bool negative = !number.empty() && number[0] == '-';
  if (negative) number.erase(0, 1);
  std::string integer = number.substr(0, number.find('.'));
  std::string frac = number.find('.') == std::string::npos ? std::string() : number.substr(number.find('.') + 1);
  while (static_cast<int>(frac.size()) > frac_zero && frac.back() == '0') frac.pop_back();
  // Without a "0" before the point, a zero integer part disappears: 0.5 in "#.##" prints .5.
  if (integer == "0" && min_int == 0) integer.clear();
  if (static_cast<int>(integer.size()) < min_int) integer.insert(0, min_int - integer.size(), '0');
  // Grouping comes after the zero padding so that the padding gets commas too: 5 in "0,000" prints
  // 0,005.
  if (grouped) integer = Group(integer);
  // Literals before the first digit placeholder, the number, then the literals after the last one.
  std::string before, after;
  const size_t first = pattern.find_first_of("0#.,");
  const size_t last = pattern.find_last_of("0#.,");
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (first != std::string::npos && i >= first && i <= last) continue;
    (first == std::string::npos || i < first ? before : after) += pattern[i];
  }
  std::string body = integer;
  if (!frac.empty()) body += "." + frac;
  const bool zero = body.find_first_not_of("0.,") == std::string::npos;
  return before + (negative && !zero ? "-" : "") + body + after;
}

// A lone letter takes the fallback; otherwise one or two digits may follow it, so precision ends
// at 99.
int Precision(const std::string& spec, int fallback) {
  if (spec.size() == 1) return fallback;
  if (spec.size() > 3 || spec.find_first_not_of("0123456789", 1) != std::string::npos)
    BadSpec(spec, "is not a format string for numbers");
  return std::stoi(spec.substr(1));
}

bool IsStandard(const std::string& spec) {
  return !spec.empty() && std::string("FfNnEeGgPpDdXxRr").find(spec[0]) != std::string::npos &&
         spec.find_first_not_of("0123456789", 1) == std::string::npos;
}

std::string FormatNumberArg(const Debugger::Arg& arg, const std::string& spec) {
  const bool is_int = std::holds_alternative<int64_t>(arg);
  const double v = is_int ? static_cast<double>(std::get<int64_t>(arg)) : std::get<double>(arg);
  // Integers are printed directly here, because a double holds them exactly only up to 2^53.
  if (spec.empty()) return is_int ? std::to_string(std::get<int64_t>(arg)) : engine::FormatNumber(v);
  // Infinity and NaN must leave here, before any path that splits a number into digits.
  if (!std::isfinite(v)) return engine::FormatNumber(v);
  if (!IsStandard(spec)) return Custom(v, spec);
  const char letter = spec[0];
  switch (letter) {
    case 'F': case 'f': return Fixed(v, Precision(spec, 2), false);
    case 'N': case 'n': return Fixed(v, Precision(spec, 2), true);
    case 'E': case 'e': return Scientific(v, Precision(spec, 6), letter);
    case 'G': case 'g': return General(v, Precision(spec, 0), letter);
    case 'P': case 'p': return Fixed(v * 100, Precision(spec, 2), true) + " %";
    case 'R': case 'r': return engine::FormatNumber(v);
    default: break;
  }
  // D and X: integers only.
  int64_t i = 0;
  // A whole double is accepted too, so 5.0 with "D3" prints 005. The bound stays below 2^63, about
  // 9.22e18, beyond which the cast would be undefined.
  if (is_int) {
    i = std::get<int64_t>(arg);
  } else if (std::trunc(v) == v && std::fabs(v) < 9.2e18) {
    i = static_cast<int64_t>(v);
  } else {
    BadSpec(spec, "needs an integer, got " + engine::FormatNumber(v));
  }
  const int width = Precision(spec, 0);
  std::string digits;
  if (letter == 'D' || letter == 'd') {
    // Adding one before negating avoids overflow for the smallest 64-bit integer, whose magnitude
    // does not fit in int64_t.
    digits = std::to_string(i < 0 ? -(i + 1) + uint64_t(1) : uint64_t(i));
  } else {
    // Negative values print their two's complement, 32 bits when they fit in them.
    const uint64_t u = i < 0 && i >= INT32_MIN ? uint64_t(uint32_t(int32_t(i))) : uint64_t(i);
    char buf[32];
    std::snprintf(buf, sizeof buf, letter == 'X' ? "%llX" : "%llx", static_cast<unsigned long long>(u));
    digits = buf;
  }
  // Zeros are added before the sign, so the width counts digits only: -5 with "D3" prints -005.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return (i < 0 && (letter == 'D' || letter == 'd') ? "-" : "") + digits;
}

}  // namespace

std::string Debugger::Format(const std::string& str, const std::vector<Arg>& args) {
  // With no arguments the text is not parsed at all, so a plain message may contain single braces.
  if (args.empty()) return str;
  std::string out;
  out.reserve(str.size() + 16);
  for (size_t i = 0; i < str.size(); ++i) {
    char c = str[i];
    if (c == '}') {
      if (i + 1 < str.size() && str[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      Bad(str);
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (i + 1 < str.size() && str[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    size_t close = str.find('}', i);
    if (close == std::string::npos) Bad(str);
    std::string spec = str.substr(i + 1, close - i - 1);
    std::string fmt;
    // The format is split off before the width is looked for; otherwise the comma in {0:#,##0}
    // would be taken for a width separator.
    if (size_t colon = spec.find(':'); colon != std::string::npos) {
      fmt = spec.substr(colon + 1);
      spec.resize(colon);
    }
    long width = 0;
    if (size_t comma = spec.find(','); comma != std::string::npos) {
      try {
        size_t used = 0;
        width = std::stol(spec.substr(comma + 1), &used);
        // stol stops at the first character it cannot use, so the count catches a width such as
        // "5x".
        if (used != spec.size() - comma - 1) Bad(str);
      } catch (const std::logic_error&) {
        Bad(str);
      }
      spec.resize(comma);
    }
    if (width > kMaxWidth || width < -kMaxWidth)
      throw std::invalid_argument("Debugger: width " + std::to_string(width) + " past the limit of " +
                                  std::to_string(kMaxWidth));
    if (spec.empty() || spec.find_first_not_of("0123456789 ") != std::string::npos) Bad(str);
    size_t index = std::stoul(spec);
    if (index >= args.size())
      throw std::invalid_argument("Debugger: format index " + std::to_string(index) + " past the " +
                                  std::to_string(args.size()) + " arguments");
    const Arg& arg = args[index];
    // A format string shapes numbers; texts print as they are.
    const std::string v =
        std::holds_alternative<std::string>(arg) ? std::get<std::string>(arg) : FormatNumberArg(arg, fmt);
    // A positive width pads on the left and a negative one on the right: 42 in {0,5} gets three
    // spaces before it. Longer values are not cut, and the width counts bytes.
    size_t w = static_cast<size_t>(width < 0 ? -width : width);
    if (width > 0 && v.size() < w) out.append(w - v.size(), ' ');
    out += v;
    if (width < 0 && v.size() < w) out.append(w - v.size(), ' ');
    i = close;
  }
  return out;
}

// The text is built before the logger is called, so a malformed format throws to the caller and
// logs nothing.
void Debugger::Log(const std::string& str, const std::vector<Arg>& args) { engine::Debug::Log(Format(str, args)); }

void Debugger::LogWarning(const std::string& str, const std::vector<Arg>& args) {
  engine::Debug::LogWarning(Format(str, args));
}

void Debugger::LogError(const std::string& str, const std::vector<Arg>& args) {
  engine::Debug::LogError(Format(str, args));
}

void Debugger::DrawLine(const engine::Vector3&, const engine::Vector3&, const engine::Color&, float, bool) {}
