// SPDX-License-Identifier: Apache-2.0
// ProgressFraction: the share of each stretch of a conversion's work, and a part done that never goes back.
#include "basics/ProgressFraction.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace ostrelo {
namespace {

struct FractionCase {
    const char* name;
    int stretches;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> advances; // done, total
    std::vector<double> shown;
};

class ProgressFractionTest : public ::testing::TestWithParam<FractionCase> {};

TEST_P(ProgressFractionTest, takesEachStretchInTurn) {
    ProgressFraction fraction(GetParam().stretches);
    std::vector<double> seen;
    for (const auto& [done, total] : GetParam().advances)
        seen.push_back(fraction.advance(done, total));
    EXPECT_EQ(seen, GetParam().shown);
}

// clang-format off
const FractionCase fractionCases[] = {
    {"oneStretch",            1, {{0, 100}, {50, 100}, {100, 100}},        {0.0, 0.5, 1.0}},
    {"bytesThenPolylines",    2, {{0, 400}, {400, 400}, {0, 10}, {5, 10}}, {0.0, 0.5, 0.5, 0.75}},
    {"sameTotalCountedAnew",  2, {{80, 100}, {100, 100}, {20, 100}},       {0.4, 0.5, 0.6}},
    {"nothingInTheSecond",    2, {{10, 10}, {0, 0}},                       {0.5, 1.0}},
    {"moreThanExpected",      1, {{100, 100}, {0, 50}, {50, 50}},          {1.0, 1.0, 1.0}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Stretches,
                         ProgressFractionTest,
                         ::testing::ValuesIn(fractionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressFraction, takesOneStretchForTheArcsAndTwoForTheOthers) {
    ProgressFraction arcs(ConversionKind::Arcs);
    ProgressFraction joining(ConversionKind::Polylines);
    EXPECT_EQ(arcs.advance(50, 100), 0.5);
    EXPECT_EQ(joining.advance(50, 100), 0.25);
    EXPECT_EQ(joining.done(), 0.25);
}

} // namespace
} // namespace ostrelo
