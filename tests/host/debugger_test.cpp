/*
 * Feeds Debugger::Format tables of .NET-style format strings and checks either the resulting text
 * or the refusal. Rows pass int64_t, double and string arguments, since the same specifier can
 * depend on the argument's type. The second test pins the failure path, where the call must throw
 * std::invalid_argument.
 */
#include "host/debugger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Args = std::vector<Debugger::Arg>;

// Rounding goes away from zero on a tie: 2.25 is exact in binary, and F1 must give 2.3, not 2.2. A
// negative value that rounds to zero loses its sign (-0.4 with F0 gives 0), and X shows -1 as
// eight digits.
TEST(Debugger, FormatStringsShapeNumbers) {
  struct Case {
    const char* format;
    Args args;
    const char* expected;
  } cases[] = {
      {"{0} {1} {2}", {int64_t(3), 2.5, std::string("x")}, "3 2.5 x"},
      {"{1:F2}", {int64_t(0), 2.5}, "2.50"},
      {"{0:F}|{0:F0}|{0:f3}", {2.345}, "2.35|2|2.345"},
      {"{0:F1}|{0:F0}|{1:F0}", {0.05, -0.4}, "0.1|0|0"},
      {"{0:F2}", {int64_t(-7)}, "-7.00"},
      {"{0:F1}", {9.96}, "10.0"},
      {"{0:N}|{0:N0}|{1:N1}", {1234567.891, -999.96}, "1,234,567.89|1,234,568|-1,000.0"},
      {"{0:E}|{0:e2}|{1:E1}", {1234.5, 0.00012}, "1.234500E+003|1.23e+003|1.2E-004"},
      {"{0:G}|{0:G3}|{1:G2}|{2:g2}", {1234.5, 0.000012345, 0.0000012345}, "1234.5|1.23E+03|0.000012|1.2e-06"},
      {"{0:P}|{0:P0}", {0.1234}, "12.34 %|12 %"},
      {"{0:D}|{0:D5}|{1:D3}|{2:D2}", {int64_t(42), int64_t(-7), 8.0}, "42|00042|-007|08"},
      {"{0:X}|{0:x4}|{1:X}", {int64_t(255), int64_t(-1)}, "FF|00ff|FFFFFFFF"},
      {"{0:R}", {0.1}, "0.1"},
      {"{0:0.00}|{0:#.#}|{1:000}|{2:#,##0} m|{3:0%}", {3.14159, int64_t(7), 1234567.0, 0.256},
       "3.14|3.1|007|1,234,567 m|26%"},
      {"{0:0.##}|{1:0.##}", {2.5, int64_t(2)}, "2.5|2"},
      {"[{0,6:F1}]|[{0,-6:F1}]", {2.25}, "[   2.3]|[2.3   ]"},
      {"{0:F2}", {std::string("2.5")}, "2.5"},  // texts are not shaped
      {"[{0,1000}]", {std::string("")}, nullptr},
  };
  for (const auto& c : cases) {
    const std::string got = Debugger::Format(c.format, c.args);
    if (c.expected) {
      EXPECT_EQ(got, c.expected) << c.format;
    } else {
      // Width 1000 is still accepted; with the two brackets the result is 1002 characters.
      EXPECT_EQ(got.size(), 1002u) << c.format;
    }
  }
}

// Each expected message is matched as a substring. D refuses 2.5 here, while the table above
// accepts 8.0 as "08".
TEST(Debugger, RefusesWhatItCannotFormat) {
  struct Case {
    const char* format;
    Args args;
    const char* message;
  } cases[] = {
      {"[{0,1001}]", {int64_t(1)}, "width 1001 past the limit of 1000"},
      {"[{0,-100000000}]", {int64_t(1)}, "width -100000000 past the limit"},
      {"{0:D}", {2.5}, "format string \"D\" needs an integer, got 2.5"},
      {"{0:X2}", {0.5}, "needs an integer"},
      {"{0:F1000}", {1.0}, "is not a format string for numbers"},
      {"{1}", {int64_t(1)}, "format index 1 past the 1 arguments"},
      {"{0", {int64_t(1)}, "malformed format"},
      {"{0,x}", {int64_t(1)}, "malformed format"},
  };
  for (const auto& c : cases) {
    try {
      Debugger::Format(c.format, c.args);
      // Non-fatal, so the remaining rows still run.
      ADD_FAILURE() << c.format << " formatted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.format << ": " << e.what();
    }
  }
}

}  // namespace
