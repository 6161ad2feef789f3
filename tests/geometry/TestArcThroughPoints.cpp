// SPDX-License-Identifier: Apache-2.0
// The circle through three points: centre, angles, radius and the bulge of the arc through the middle point.
#include "geometry/ArcThroughPoints.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

using namespace ostrelo;

namespace {

constexpr double pi = 3.141592653589793;
constexpr double closeEnough = 1e-12;
const double diagonal = std::sqrt(0.5);

struct CircleCase {
    const char* name;
    double x1, y1, x2, y2, x3, y3;
    double mx, my, radius, angle1, angle2, bulge;
};

class ArcThroughPointsTest : public testing::TestWithParam<CircleCase> {};

TEST_P(ArcThroughPointsTest, findsTheCircleAndTheBulge) {
    const CircleCase& c = GetParam();
    CurrentArc arc;
    ASSERT_TRUE(ArcThroughPoints(arc, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3));
    EXPECT_NEAR(arc.arcmx, c.mx, closeEnough);
    EXPECT_NEAR(arc.arcmy, c.my, closeEnough);
    EXPECT_NEAR(arc.arcradius, c.radius, closeEnough);
    EXPECT_NEAR(arc.arcwinkel1, c.angle1, closeEnough);
    EXPECT_NEAR(arc.arcwinkel2, c.angle2, closeEnough);
    EXPECT_NEAR(arc.bulge, c.bulge, closeEnough);
}

// clang-format off
const CircleCase circleCases[] = {
    // name                 P1            P2                    P3            centre   radius angle1  angle2  bulge
    {"clockwiseHalfCircle", 0, 0,         1, 1,                 2, 0,         1, 0,    1,     0,      pi,     -1},
    {"counterclockwiseHalf",2, 0,         1, 1,                 0, 0,         1, 0,    1,     0,      pi,     1},
    {"quarterCircle",       1, 0,         diagonal, diagonal,   0, 1,         0, 0,    1,     0,      pi / 2, std::tan(pi / 8)},
    {"halfCircleRadius10",  10, 0,        0, 10,                -10, 0,       0, 0,    10,    0,      pi,     1},
    // The middle point on the longer arc: still the bulge of the quarter circle between the ends, in
    // the direction of the turn; the detection decides which of the two arcs a run gets.
    {"threeQuarterCircle",  1, 0,         -diagonal, -diagonal, 0, 1,         0, 0,    1,     pi / 2, 0,      -std::tan(pi / 8)},
    {"longArcCounterclockwise", 0, 1,     -diagonal, -diagonal, 1, 0,         0, 0,    1,     pi / 2, 0,      std::tan(pi / 8)},
    {"huge",                1e100, 0,     0, 1e100,             -1e100, 0,    0, 0,    1e100, 0,      pi,     1},
    {"tiny",                1e-100, 0,    0, 1e-100,            -1e-100, 0,   0, 0,    1e-100,0,      pi,     1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Circles, ArcThroughPointsTest, testing::ValuesIn(circleCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(ArcThroughPoints, bulgeNeverExceedsThatOfAHalfCircle) {
    // Vertices at -135, -15 and 135 degrees: the arc through them turns 270 degrees counterclockwise,
    // but the bulge is that of the quarter circle between the ends.
    CurrentArc arc;
    const double a = 135 * pi / 180;
    const double b = -15 * pi / 180;
    ASSERT_TRUE(ArcThroughPoints(
        arc, std::cos(-a), std::sin(-a), std::cos(b), std::sin(b), std::cos(a), std::sin(a)));
    EXPECT_NEAR(arc.bulge, std::tan(pi / 8), closeEnough);
}

struct BulgeCase {
    const char* name;
    double x1, y1, x3, y3, bulge;
    double mx, my, radius, angle1, angle2;
};

class ArcOfBulgeTest : public testing::TestWithParam<BulgeCase> {};

TEST_P(ArcOfBulgeTest, drawsTheArcTheBulgeDescribes) {
    const BulgeCase& c = GetParam();
    CurrentArc arc;
    ASSERT_TRUE(arcOfBulge(arc, c.x1, c.y1, c.x3, c.y3, c.bulge));
    EXPECT_NEAR(arc.arcmx, c.mx, closeEnough);
    EXPECT_NEAR(arc.arcmy, c.my, closeEnough);
    EXPECT_NEAR(arc.arcradius, c.radius, closeEnough);
    EXPECT_NEAR(arc.arcwinkel1, c.angle1, closeEnough);
    EXPECT_NEAR(arc.arcwinkel2, c.angle2, closeEnough);
    EXPECT_EQ(arc.bulge, c.bulge);
}

const double longQuarter = 1 / std::tan(pi / 8);
// clang-format off
const BulgeCase bulgeCases[] = {
    // name                      P1                      P3                     bulge             centre               radius angle1      angle2
    // cos(pi / 2) rounds to a hair above 0: the centre sits just above the chord, and P1 is at -pi.
    {"counterclockwiseHalf",     0, 0,                   2, 0,                  1,                1, 0,                1,     -pi,        0},
    {"clockwiseHalf",            0, 0,                   2, 0,                  -1,               1, 0,                1,     0,          pi},
    {"quarterLeftOfTheChord",    -diagonal, -diagonal,   -diagonal, diagonal,   std::tan(pi / 8), -2 * diagonal, 0,   1,     -pi / 4,    pi / 4},
    {"threeQuartersRightOfIt",   -diagonal, -diagonal,   -diagonal, diagonal,   longQuarter,      0, 0,                1,     -3 * pi / 4, 3 * pi / 4},
    {"clockwiseThreeQuarters",   -diagonal, diagonal,    -diagonal, -diagonal,  -longQuarter,     0, 0,                1,     -3 * pi / 4, 3 * pi / 4},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Bulges, ArcOfBulgeTest, testing::ValuesIn(bulgeCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(ArcOfBulge, drawsNothingForAStraightSegmentOrCoincidentEnds) {
    CurrentArc arc{5, 6, 1, 2, 3, 4};
    EXPECT_FALSE(arcOfBulge(arc, 0, 0, 1, 0, 0));
    EXPECT_FALSE(arcOfBulge(arc, 1, 1, 1, 1, 0.5));
    EXPECT_FALSE(arcOfBulge(arc, 0, 0, 1, 0, std::nan("")));
    EXPECT_EQ(arc.arcmx, 5);
    EXPECT_EQ(arc.arcradius, 4);
}

TEST(ArcThroughPoints, collinearPointsGiveNoArc) {
    CurrentArc arc{5, 6, 1, 2, 3, 4};
    EXPECT_FALSE(ArcThroughPoints(arc, 0, 0, 1, 1, 2, 2));
    EXPECT_EQ(arc.arcwinkel1, 0);
    EXPECT_EQ(arc.arcwinkel2, 0);
    EXPECT_EQ(arc.bulge, 0);
    EXPECT_EQ(arc.arcradius, 0);
    // The centre is not computed.
    EXPECT_EQ(arc.arcmx, 5);
    EXPECT_EQ(arc.arcmy, 6);
}

TEST(ArcThroughPoints, coincidentPointsGiveNoArc) {
    CurrentArc arc;
    EXPECT_FALSE(ArcThroughPoints(arc, 1, 1, 1, 1, 3, 2));
    EXPECT_FALSE(ArcThroughPoints(arc, 1, 1, 2, 3, 1, 1));
}

TEST(ArcThroughPoints, nearlyCollinearPointsGiveAFlatArc) {
    CurrentArc arc;
    ASSERT_TRUE(ArcThroughPoints(arc, 0, 0, 1, 1e-9, 2, 0));
    EXPECT_GT(arc.arcradius, 1e8);
    EXPECT_LT(arc.bulge, 0);
    EXPECT_GT(arc.bulge, -1e-8);
}

// Far from the origin the determinant of a nearly straight run cancels to noise and can put the
// centre on the wrong side; the bulge still never exceeds that of a half circle, and its sign
// follows the turn of the run (the middle point left of the chord: a clockwise turn).
TEST(ArcThroughPoints, nearlyStraightZigzagFarFromTheOriginStaysFlat) {
    int arcs = 0;
    for (const double origin : {1e5, 1e6, 3.7e6, 1e7}) {
        for (const double offset : {1e-9, 1e-8, 3e-7, 1e-6}) {
            for (const double sign : {1.0, -1.0}) {
                CurrentArc arc;
                const double x = origin + 0.1;
                const double y = origin + 0.3;
                if (ArcThroughPoints(arc, x, y, x + 0.7, y + 0.4 + sign * offset, x + 1.4, y + 0.8)) {
                    ++arcs;
                    EXPECT_LE(std::fabs(arc.bulge), 1) << origin << " " << offset;
                    EXPECT_EQ(arc.bulge<0, sign> 0) << origin << " " << offset;
                }
            }
        }
    }
    EXPECT_GT(arcs, 0);
}

struct NoArcCase {
    const char* name;
    double x1, y1, x2, y2, x3, y3;
};

class NoArcTest : public testing::TestWithParam<NoArcCase> {};

// A determinant so small that the centre or the radius leaves the range of a double, or one that
// overflows, or a point that is not a number: no arc, and nothing that is not finite in the fields.
TEST_P(NoArcTest, givesNoArcFromNumbersOutOfRange) {
    const NoArcCase& c = GetParam();
    CurrentArc arc;
    EXPECT_FALSE(ArcThroughPoints(arc, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3));
    EXPECT_EQ(arc.bulge, 0);
    for (const double value : {arc.arcmx, arc.arcmy, arc.arcwinkel1, arc.arcwinkel2, arc.arcradius}) {
        EXPECT_TRUE(std::isfinite(value));
    }
}

const double infinity = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// clang-format off
const NoArcCase noArcCases[] = {
    {"radiusOverflows",      0, 0,       1, 1e-300,     2, 0},
    {"centreOverflows",      0, 0,       1, 1e-310,     2, 0},
    {"determinantOverflows", 1e200, 0,   0, 1e200,      -1e200, 0},
    {"squaresOverflow",      1e160, 0,   0, 1e160,      -1e160, 0},
    {"infinitePoint",        0, 0,       1, infinity,   2, 0},
    {"pointNotANumber",      notANumber, 0, 1, 1,       2, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(OutOfRange, NoArcTest, testing::ValuesIn(noArcCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(ArcThroughPoints, endsOnOppositeSidesOfARoundedDiameterGiveNoBulge) {
    // P1 and P3 nearly at the ends of a diameter: rounding can make the chord longer than the
    // diameter, and then there is no bulge; either way the fields stay finite.
    int refused = 0;
    for (int i = 1; i <= 200; ++i) {
        const double angle = i * 0.0123;
        CurrentArc arc;
        const double x1 = 3 + 7 * std::cos(angle);
        const double y1 = -2 + 7 * std::sin(angle);
        const double x3 = 3 - 7 * std::cos(angle);
        const double y3 = -2 - 7 * std::sin(angle);
        if (!ArcThroughPoints(
                arc, x1, y1, 3 + 7 * std::cos(angle + 1), -2 + 7 * std::sin(angle + 1), x3, y3)) {
            ++refused;
            EXPECT_EQ(arc.bulge, 0);
            EXPECT_TRUE(std::isfinite(arc.arcradius));
        } else {
            EXPECT_NEAR(std::fabs(arc.bulge), 1, 1e-6);
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(PointAngle, measuresFromTheCentre) {
    const CurrentArc arc{1, 2, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(PointAngle(arc, 1, 5), pi / 2);
    EXPECT_DOUBLE_EQ(PointAngle(arc, 0, 2), pi);
    EXPECT_DOUBLE_EQ(PointAngle(arc, 2, 1), -pi / 4);
}

// The arc detection judges the circle before the rest of the arc is computed: the circle found alone
// must be the very one ArcThroughPoints stores, and missing exactly where ArcThroughPoints finds none.
TEST(CircleThroughPoints, isTheCircleOfArcThroughPoints) {
    std::mt19937_64 random(99);
    const auto uniform = [&](double from, double to) {
        return std::uniform_real_distribution<double>(from, to)(random);
    };
    const double scales[] = {1e-150, 1e-7, 1, 1e6, 1e150, 1e300};
    int circles = 0;
    for (int round = 0; round < 20000; ++round) {
        const double scale = scales[round % 6];
        const double offset = round % 4 == 0 ? 0 : scale * uniform(-1e3, 1e3);
        double p[6];
        for (double& value : p) {
            value = offset + scale * uniform(-1, 1);
        }
        if (round % 7 == 0) {
            p[2] = (p[0] + p[4]) / 2; // collinear, or nearly
            p[3] = (p[1] + p[5]) / 2;
        }
        if (round % 11 == 0) {
            p[round % 6] = round % 2 == 0 ? std::nan("") : std::numeric_limits<double>::infinity();
        }
        Circle circle;
        CurrentArc arc;
        const bool found = circleThroughPoints(circle, p[0], p[1], p[2], p[3], p[4], p[5]);
        const bool arcFound = ArcThroughPoints(arc, p[0], p[1], p[2], p[3], p[4], p[5]);
        if (!found) {
            ASSERT_FALSE(arcFound) << round;
            EXPECT_EQ(arc.arcradius, 0);
            continue;
        }
        ++circles;
        // Also where the bulge step fails, the centre and radius stay what was computed.
        ASSERT_EQ(std::memcmp(&circle.mx, &arc.arcmx, sizeof(double)), 0) << round;
        ASSERT_EQ(std::memcmp(&circle.my, &arc.arcmy, sizeof(double)), 0) << round;
        ASSERT_EQ(std::memcmp(&circle.radius, &arc.arcradius, sizeof(double)), 0) << round;
    }
    EXPECT_GT(circles, 10000);
}

// The orientation that decides which way the arc is sampled: the cross product's sign where it is
// clear, the angle formula elsewhere; the answer is always the angle formula's, also for nearly
// collinear points (the third a hair off the line through the first two) and huge or tiny numbers.
TEST(ArcThroughPoints, turnsLeftAsTheAngleFormulaDecides) {
    std::mt19937_64 random(20270102);
    const auto uniform = [&](double from, double to) {
        return std::uniform_real_distribution<double>(from, to)(random);
    };
    const auto angleFormula = [](double x1, double y1, double x2, double y2, double x3, double y3) {
        const double turn = -std::atan2(y2 - y1, x2 - x1);
        return std::sin(turn) * (x3 - x1) + std::cos(turn) * (y3 - y1) > 0;
    };
    int nearlyCollinear = 0;
    for (int round = 0; round < 200000; ++round) {
        const double scale = std::ldexp(1.0, static_cast<int>(uniform(-200, 200)));
        const double offset = round % 3 == 0 ? scale * uniform(-1e8, 1e8) : 0;
        double p[6];
        for (double& value : p) {
            value = offset + scale * uniform(-1, 1);
        }
        if (round % 2 == 0) {
            // The third point on the line through the first two, then moved by a few ulps or less.
            const double t = uniform(-3, 3);
            p[4] = p[0] + t * (p[2] - p[0]);
            p[5] = p[1] + t * (p[3] - p[1]);
            const int steps = static_cast<int>(uniform(-4, 5));
            for (int i = 0; i < std::abs(steps); ++i) {
                p[4 + (i % 2)] = std::nextafter(p[4 + (i % 2)], steps > 0 ? INFINITY : -INFINITY);
            }
            ++nearlyCollinear;
        }
        ASSERT_EQ(turnsLeft(p[0], p[1], p[2], p[3], p[4], p[5]),
                  angleFormula(p[0], p[1], p[2], p[3], p[4], p[5]))
            << round;
    }
    EXPECT_GT(nearlyCollinear, 50000);
}

} // namespace
