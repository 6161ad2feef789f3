// SPDX-License-Identifier: Apache-2.0
// The grid of last vertices: its candidates join as the passes on the records put together.
#include "geometry/JoinGrid.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

using namespace ostrelo;

namespace {

struct Apart {
    std::vector<std::int32_t> anzp;
    std::vector<std::uint32_t> plane;
    JoinLastVertices last;
    std::vector<std::array<double, 3>> first;
};

Apart apart(const std::vector<JoinEnds>& records, bool withZ) {
    Apart a;
    for (const JoinEnds& r : records) {
        a.anzp.push_back(r.anzp);
        a.plane.push_back(r.plane);
        a.last.x.push_back(r.lastX);
        a.last.y.push_back(r.lastY);
        if (withZ)
            a.last.z.push_back(r.lastZ);
        a.first.push_back({r.firstX, r.firstY, r.firstZ});
    }
    return a;
}

// The grid's chains, or nullopt where the grid left the records to the k-d tree.
std::optional<JoinChains> onGrid(const std::vector<JoinEnds>& records, double tolerance, int threads) {
    bool withZ = false;
    for (const JoinEnds& r : records)
        withZ = withZ || r.lastZ != 0;
    Apart a = apart(records, withZ);
    const auto candidates = gatherOnGrid(
        a.anzp, a.plane, a.last, [&](std::size_t i) { return a.first[i]; }, tolerance, threads);
    if (!candidates) {
        // Left to the tree, the last vertices are as they were given.
        const Apart given = apart(records, withZ);
        EXPECT_EQ(std::memcmp(a.last.x.data(), given.last.x.data(), a.last.x.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(a.last.y.data(), given.last.y.data(), a.last.y.size() * sizeof(double)), 0);
        return std::nullopt;
    }
    return joinCandidates(a.anzp, a.plane, *candidates, tolerance);
}

void expectSameChains(const JoinChains& grid, const JoinChains& together, int round) {
    ASSERT_EQ(grid.next, together.next) << "round " << round;
    ASSERT_EQ(grid.anzp, together.anzp) << "round " << round;
    ASSERT_EQ(grid.passes, together.passes) << "round " << round;
}

} // namespace

// Records on a few points of one scale (junctions, duplicates, loops, other planes, short records), starts
// just inside, at and just past the tolerance from the ends they near, with z and without, at scales
// from 1e-300 to 1e300, some coordinates infinite or NaN, and tolerances of 0 and infinity.
TEST(JoinGrid, candidatesJoinAsTheRecordsPutTogether) {
    std::mt19937_64 random(20270102);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const double scales[] = {1, 1e-300, 1e300, 1e6, 0.25};
    for (int round = 0; round < 3000; ++round) {
        const double scale = scales[pick(5)];
        double tolerance = pick(10) == 0 ? 0 : scale * (pick(2) ? 0.25 : 0.01);
        if (pick(30) == 0)
            tolerance = std::numeric_limits<double>::infinity();
        const double t = std::isfinite(tolerance) ? tolerance : scale;
        const double offsets[] = {0, 0.5 * t, t, -t, std::nextafter(t, 0.0), std::nextafter(t, 2 * t), 2 * t};
        auto jitter = [&](double v) { return pick(3) == 0 ? v + offsets[pick(7)] : v; };
        const double odd[] = {std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
        auto point = [&] { return pick(200) == 0 ? odd[pick(3)] : scale * pick(1 + pick(40)); };
        std::vector<JoinEnds> records;
        const int n = 1 + pick(300);
        for (int i = 0; i < n; ++i) {
            const double x = point(), y = point(), z = pick(6) == 0 ? point() : 0;
            JoinEnds r{x, y, z, point(), point(), z, pick(10) == 0 ? pick(2) : 2 + pick(3), 0};
            r.plane = pick(8) == 0 ? noPlane : static_cast<std::uint32_t>(pick(2));
            // Often start where an earlier record ends, so that chains form.
            if (i > 0 && pick(3) > 0) {
                const JoinEnds& before = records[static_cast<std::size_t>(pick(i))];
                r.firstX = jitter(before.lastX), r.firstY = jitter(before.lastY), r.firstZ = before.lastZ;
            }
            records.push_back(r);
        }
        const JoinChains together = joinRecords(records, tolerance, JoinMethod::Indexed);
        for (const int threads : {1, 3}) {
            if (const std::optional<JoinChains> grid = onGrid(records, tolerance, threads))
                expectSameChains(*grid, together, round);
        }
    }
}

// A shuffled chain of 200,000 records (the form of the bench's drawings) is answered by the grid, on one
// thread and on several, with the chains of the records put together.
TEST(JoinGrid, aLongShuffledChainIsAnsweredByTheGridOnEveryThreadCount) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> step(-2, 2);
    std::vector<JoinEnds> records;
    double x = 0, y = 0;
    for (int i = 0; i < 200000; ++i) {
        const double nx = std::round((x + step(random)) * 1e6) / 1e6;
        const double ny = std::round((y + step(random)) * 1e6) / 1e6;
        records.push_back(JoinEnds{x, y, 0, nx, ny, 0, 2, 0});
        x = nx, y = ny;
    }
    std::shuffle(records.begin(), records.end(), random);
    const JoinChains together = joinRecords(records, 0.001, JoinMethod::Indexed);
    for (const int threads : {1, 2, 5}) {
        const std::optional<JoinChains> grid = onGrid(records, 0.001, threads);
        ASSERT_TRUE(grid.has_value()) << threads << " threads";
        expectSameChains(*grid, together, threads);
    }
}

// A thousand records through one point: more candidates than are listed, left to the k-d tree.
TEST(JoinGrid, recordsThroughOnePointAreLeftToTheTree) {
    std::vector<JoinEnds> records(1000, JoinEnds{3, 3, 0, 3, 3, 0, 2, 0});
    EXPECT_FALSE(onGrid(records, 0.01, 1).has_value());
}
