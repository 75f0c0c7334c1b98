/*
 * Pins the exact text that FormatNumber, FormatFloat and FormatSignificant return, and checks that
 * the shortest forms parse back to the value they came from. Tables pair an input with its
 * expected text, and that text is printed on failure so the row can be found.
 */
#include "engine/core/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace engine {
namespace {

TEST(NumberFormat, ShortestFormOfDoubles) {
  struct Case {
    double v;
    const char* expected;
  };
  // Plain notation holds from 0.0001 up to below 1e15: 1e14 is written out, while 1e15 and 0.00001
  // turn to an exponent of at least two digits. Digits are added only as needed, so 0.1 stays
  // short but 0.1 + 0.2 takes 17.
  const Case cases[] = {
      {4.0, "4"},
      {0.0, "0"},
      {-0.0, "-0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {100.0, "100"},
      {1234.5, "1234.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e14, "100000000000000"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1e+15"},
      {9007199254740992.0, "9.007199254740992e+15"},
      {1e20, "1e+20"},
      {-1.25e300, "-1.25e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.v), c.expected) << c.expected;
}

TEST(NumberFormat, DoublesRoundTrip) {
  const double values[] = {0.1, 2.0 / 3.0, 1e-10, 123.456, 6.02214076e23, -7.0e-300, 98765.4321, 1e15 + 1};
  // The comparison is exact, so one lost digit fails. NaN could not be listed here, as it never
  // equals itself.
  for (double v : values) EXPECT_EQ(std::strtod(FormatNumber(v).c_str(), nullptr), v) << FormatNumber(v);
}

TEST(NumberFormat, ShortestFormOfFloats) {
  struct Case {
    float v;
    const char* expected;
  };
  const Case cases[] = {
      {0.1f, "0.1"},     {1.1f, "1.1"},
      {0.3f, "0.3"},     {100.5f, "100.5"},
      {4.0f, "4"},       {16777216.0f, "16777216"},
      {1e-45f, "1e-45"}, {3.4028235e38f, "3.4028235e+38"},
      {-0.5f, "-0.5"},   {1.0f / 3.0f, "0.33333334"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.v), c.expected) << c.expected;
    EXPECT_EQ(std::strtof(FormatFloat(c.v).c_str(), nullptr), c.v) << c.expected;
  }
}

TEST(NumberFormat, SignificantDigitsCutPrecision) {
  EXPECT_EQ(FormatSignificant(0.1 + 0.2, 15), "0.3");
  // As with printf's %g, an exponent (3) that is not below the precision (3) selects the exponent
  // form.
  EXPECT_EQ(FormatSignificant(1234.5678, 3), "1.23e+03");
  EXPECT_EQ(FormatSignificant(100.0, 15), "100");
  EXPECT_EQ(FormatSignificant(2.5, 0), "2");  // clamped to one digit; printf rounds the tie to even
}

}  // namespace
}  // namespace engine
