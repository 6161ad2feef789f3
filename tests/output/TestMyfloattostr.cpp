// SPDX-License-Identifier: Apache-2.0
// The number text of computed values, with and without the decimal limit.
#include "output/myfloattostr.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace ostrelo;

namespace {

// One row of the table: a value, the limit to write it under and the exact text expected. The row
// stands alone, so a new case needs no new test code.
struct NumberCase {
    const char* name;
    double value;
    // When false, decimals plays no part: rows with false and 0 still expect 0.05 and 2.5 in full,
    // to at most 15 significant digits.
    bool limited;
    // Digits kept after the point, cut toward zero and not rounded: 0.99999 with 4 gives 0.9999,
    // and -2.9 with 0 gives -2. A negative count acts as 0, so -0.4 with -1 gives 0.
    int decimals;
    // Zero carries no sign, even when cutting produced it: -0.0004 with 3 decimals is expected as
    // 0.
    const char* text;
};

class MyfloattostrTest : public testing::TestWithParam<NumberCase> {};

TEST_P(MyfloattostrTest, writesTheExpectedText) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(myfloattostr(c.value, DecimalLimit{c.limited, c.decimals}), c.text);
}

// clang-format off
const NumberCase numberCases[] = {
    {"hundredths",              0.05,            false, 0,  "0.05"},
    {"tenThousandth",           0.0001,          false, 0,  "0.0001"},
    {"smallGoesScientific",     0.00009,         false, 0,  "9E-5"},
    {"smallWithFraction",       0.0000123,       false, 0,  "1.23E-5"},
    {"half",                    2.5,             false, 0,  "2.5"},
    {"whole",                   1500,            false, 0,  "1500"},
    {"third15Digits",           1.0 / 3.0,       false, 0,  "0.333333333333333"},
    {"tenToThe15",              1e15,            false, 0,  "1E15"},
    {"large",                   1.5e20,          false, 0,  "1.5E20"},
    {"negative",                -0.17632698070846498, false, 0, "-0.176326980708465"},
    {"roundsUpAtSixteenth",     0.99999999999999989, false, 0, "1"},
    {"zero",                    0.0,             false, 0,  "0"},
    {"negativeZero",            -0.0,            false, 0,  "0"},
    {"cutThree",                1.23456,         true,  3,  "1.234"},
    {"cutThreeNegative",        -1.23456,        true,  3,  "-1.234"},
    {"noTrailingZeros",         1.5,             true,  3,  "1.5"},
    {"cutToZeroHasNoSign",      -0.0004,         true,  3,  "0"},
    {"cutNeverRoundsUp",        0.99999,         true,  4,  "0.9999"},
    {"tinyCutToZero",           0.00001,         true,  2,  "0"},
    {"noDecimals",              2.9,             true,  0,  "2"},
    {"noDecimalsNegative",      -2.9,            true,  0,  "-2"},
    {"negativeLimitIsWhole",    -0.4,            true,  -1, "0"},
    {"smallestWithFour",        0.0001,          true,  4,  "0.0001"},
    // Beyond 2^63 after scaling: cut without a 64-bit integer, still the whole part.
    {"productBeyond64Bits",     1e16,            true,  4,  "1E16"},
    {"hugeDecimalCount",        0.125,           true,  60, "0.125"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Numbers, MyfloattostrTest, testing::ValuesIn(numberCases), [](const auto& info) {
    // The name becomes part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    return std::string(info.param.name);
});

TEST(MyfloattostrTest, neverWritesBlanksOrCommas) {
    // The values cover places where grouping or padding could show: seven whole digits, a small
    // negative, 987654321000000 just under 1e15, and three-digit exponents of both signs.
    for (double v : {1234567.891, -0.000123, 98765.4321e10, 1e-300, 1e300}) {
        std::string text = myfloattostr(v, DecimalLimit{});
        EXPECT_EQ(text.find(' '), std::string::npos) << text;
        EXPECT_EQ(text.find(','), std::string::npos) << text;
    }
}

} // namespace
