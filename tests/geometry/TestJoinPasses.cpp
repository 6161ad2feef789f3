// SPDX-License-Identifier: Apache-2.0
// The join passes: the literal passes on the worked cases, and the indexed passes against them.
#include "geometry/EndIndex.h"
#include "geometry/JoinPasses.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ostrelo;

namespace {

// A record from (x0, y0, z0) to (x1, y1, z1) with `anzp` vertices, in plane 0.
JoinEnds record(double x0, double y0, double z0, double x1, double y1, double z1, std::int32_t anzp = 2) {
    return JoinEnds{x0, y0, z0, x1, y1, z1, anzp, 0};
}
JoinEnds segment(double x0, double y0, double x1, double y1) {
    return record(x0, y0, 0, x1, y1, 0);
}

// "0.0 0.1 1.1|-|..." : each record's vertices as record.vertex, "-" for a record with none.
std::string describe(const std::vector<std::vector<VertexRef>>& ps) {
    std::string text;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        if (i > 0)
            text += '|';
        if (ps[i].empty())
            text += '-';
        for (std::size_t v = 0; v < ps[i].size(); ++v) {
            if (v > 0)
                text += ' ';
            // The index counts within the vertex's own record, so a joined chain shows where each
            // vertex came from: 1.1 after 0.1 is record 1's second vertex, its first having been
            // dropped as the shared point.
            text += std::to_string(ps[i][v].record) + "." + std::to_string(ps[i][v].index);
        }
    }
    return text;
}

// Renders the indexed result in the same text form as the literal one, so the two methods can be
// compared as strings. The records are passed again because the chains hold only links and counts.
std::string indexed(const std::vector<JoinEnds>& records, double tolerance) {
    return describe(vertexSequences(joinRecords(records, tolerance, JoinMethod::Indexed), records));
}

} // namespace

struct JoinCase {
    // Becomes the suffix of the generated test's name, so it must be unique among the cases and
    // use only letters, digits and underscores.
    const char* name;
    std::vector<JoinEnds> records;
    // Compared per axis and strictly. In boxNotDistance both axes differ by 0.009, about 0.0127 as
    // a distance, and the records still join under 0.01; at tolerance 0 not even equal points
    // join.
    double tolerance;
    // In the form describe() writes. For junction, records 0 and 1 both end at record 2's start;
    // the lower one takes it, giving 0.0 0.1 2.1, then 1 unchanged, then "-" for the emptied
    // record 2.
    const char* expected;
};

class JoinPassesTest : public testing::TestWithParam<JoinCase> {};

// Pins the literal passes to results written by hand. The random tests below use these passes as
// their reference, so they prove little if this one fails.
TEST_P(JoinPassesTest, literalPasses) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(describe(joinPassesLiteral(c.records, c.tolerance)), c.expected);
}

TEST_P(JoinPassesTest, indexedPasses) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(indexed(c.records, c.tolerance), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, JoinPassesTest, testing::Values(
    JoinCase{"headToTail",        {segment(0, 0, 1, 0), segment(1, 0, 2, 0)}, 0.01, "0.0 0.1 1.1|-"},
    JoinCase{"endToEnd",          {segment(0, 0, 1, 0), segment(2, 0, 1, 0)}, 0.01, "0.0 0.1|1.0 1.1"},
    JoinCase{"startToStart",      {segment(1, 0, 0, 0), segment(1, 0, 2, 0)}, 0.01, "0.0 0.1|1.0 1.1"},
    JoinCase{"justInside",        {segment(0, 0, 1, 0), segment(1.009, 0.0099, 2, 0)}, 0.01, "0.0 0.1 1.1|-"},
    JoinCase{"atTheTolerance",    {segment(0, 0, 1, 0), segment(1.01, 0, 2, 0)}, 0.01, "0.0 0.1|1.0 1.1"},
    JoinCase{"boxNotDistance",    {segment(1, 1, 0, 0), segment(0.009, 0.009, 2, 0)}, 0.01, "0.0 0.1 1.1|-"},
    JoinCase{"zApart",            {record(0, 0, 0, 1, 0, 0), record(1, 0, 0.01, 2, 0, 0)}, 0.01, "0.0 0.1|1.0 1.1"},
    JoinCase{"toleranceZero",     {segment(0, 0, 1, 0), segment(1, 0, 2, 0)}, 0, "0.0 0.1|1.0 1.1"},
    JoinCase{"triangle",          {segment(0, 0, 1, 0), segment(1, 0, 0, 1), segment(0, 1, 0, 0)}, 0.01,
     "-|-|2.0 2.1 0.1 1.1"},
    JoinCase{"junction",          {segment(0, 0, 5, 5), segment(1, 0, 5, 5), segment(5, 5, 9, 9)}, 0.01,
     "0.0 0.1 2.1|1.0 1.1|-"},
    JoinCase{"singleVertex",      {segment(0, 0, 1, 0), record(1, 0, 0, 1, 0, 0, 1), segment(1, 0, 2, 0)}, 0.01,
     "0.0 0.1 2.1|1.0|-"},
    JoinCase{"chainInFileOrder",  {record(0, 0, 0, 1, 0, 0, 3), record(1, 0, 0, 2, 0, 0, 2),
                                   record(2, 0, 0, 3, 0, 0, 3)}, 0.01, "0.0 0.1 0.2 1.1 2.1 2.2|-|-"},
    JoinCase{"chainReversed",     {record(2, 0, 0, 3, 0, 0, 3), record(1, 0, 0, 2, 0, 0, 2),
                                   record(0, 0, 0, 1, 0, 0, 3)}, 0.01, "-|-|2.0 2.1 2.2 1.1 0.1 0.2"},
    JoinCase{"ring",              {record(0, 0, 0, 1, 0, 0, 3), record(1, 0, 0, 2, 2, 0, 3),
                                   record(2, 2, 0, 0, 0, 0, 3)}, 0.01, "-|-|2.0 2.1 2.2 0.1 0.2 1.1 1.2"},
    JoinCase{"ownEndIsNotAPartner", {segment(0, 0, 0, 0)}, 0.01, "0.0 0.1"},
    JoinCase{"otherPlane",        {segment(0, 0, 1, 0), JoinEnds{1, 0, 0, 2, 0, 0, 2, 1}}, 0.01, "0.0 0.1|1.0 1.1"},
    JoinCase{"noPlane",           {segment(0, 0, 1, 0), JoinEnds{1, 0, 0, 2, 0, 0, 2, noPlane},
                                   JoinEnds{2, 0, 0, 3, 0, 0, 2, noPlane}}, 0.01, "0.0 0.1|1.0 1.1|2.0 2.1"}),
    [](const testing::TestParamInfo<JoinCase>& info) { return info.param.name; });
// clang-format on

TEST(JoinPasses, countsVerticesAndPassesAsTheLiteralPasses) {
    // Each record starts where the one before it in the list should follow: 2 runs into 1, and 1
    // into 0.
    const std::vector<JoinEnds> records{
        record(2, 0, 0, 3, 0, 0, 3), record(1, 0, 0, 2, 0, 0, 2), record(0, 0, 0, 1, 0, 0, 3)};
    const JoinChains chains = joinRecords(records, 0.01, JoinMethod::Indexed);
    // 3 + 2 + 3 vertices less the two shared points make 6, held by record 2 at the head of the
    // chain; the absorbed records count 0.
    EXPECT_EQ(chains.anzp, (std::vector<std::int32_t>{0, 0, 6}));
    // Read from the head: next[2] is 1, next[1] is 0, and next[0] is noRecord, which ends the
    // chain.
    EXPECT_EQ(chains.next, (std::vector<std::uint32_t>{noRecord, 0, 1}));
    EXPECT_EQ(chains.passes, 2);
    EXPECT_EQ(joinRecords(records, 0.01, JoinMethod::Literal).next, chains.next);
}

namespace {

// Random drawings of the kinds the passes meet: chains in order, reversed and shuffled, junctions, closed
// loops, duplicates, points exactly at and just around the tolerance, several planes, huge and tiny
// coordinates.
class RandomDrawing {
  public:
    // Every draw advances the one engine, so adding or reordering a draw changes all later
    // drawings. The standard distributions may also differ between library implementations, so a
    // failing round number is only repeatable with the same library.
    explicit RandomDrawing(std::uint64_t seed) : m_random(seed) {}

    // Gives 0 to n - 1, so n must be at least 1; pick(10) == 0 is a one in ten chance.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_random); }

    // The tolerance is an output, because it has to fit the scale drawn for the coordinates.
    std::vector<JoinEnds> make(double& tolerance) {
        // Squares of 1e300 overflow to infinity and squares of 1e-300 underflow to zero, so a
        // comparison by squared distance would show up here as a difference.
        const double scales[] = {1, 1e-300, 1e300, 1e6, 0.25};
        const double scale = scales[pick(5)];
        tolerance = pick(10) == 0 ? 0 : scale * (pick(2) ? 0.25 : 0.01);
        // With an infinite tolerance the distance no longer separates points, which leaves plane,
        // vertex count and order to decide the joins.
        if (pick(20) == 0)
            tolerance = std::numeric_limits<double>::infinity();
        // Offsets of a start from the end it should meet: exact, inside, at, just past the tolerance.
        const double t = std::isfinite(tolerance) ? tolerance : scale;
        // At tolerance 0 all seven offsets are 0. The one-step neighbours of t survive exactly
        // only at coordinate 0; added to a larger coordinate they can round to the same sum as t.
        const double offsets[] = {0, 0.5 * t, t, -t, std::nextafter(t, 0.0), std::nextafter(t, 2 * t), 2 * t};
        // Each coordinate is drawn separately, so a start may be off on one axis and exact on the
        // others.
        auto jitter = [&](double v) { return pick(3) == 0 ? v + offsets[pick(7)] : v; };

        std::vector<JoinEnds> records;
        const int chains = 1 + pick(6);
        for (int c = 0; c < chains; ++c) {
            // Points on a small grid make junctions, duplicates and loops likely.
            const int length = 1 + pick(8);
            auto point = [&] { return scale * pick(5); };
            double x = point(), y = point(), z = pick(4) == 0 ? point() : 0;
            const double x0 = x, y0 = y, z0 = z;
            // One plane for the whole chain: none in one chain out of six, otherwise 0 or 1, so
            // chains on the same grid points may still have to stay apart.
            const std::uint32_t plane = pick(6) == 0 ? noPlane : static_cast<std::uint32_t>(pick(2));
            for (int s = 0; s < length; ++s) {
                double nx = point(), ny = point(), nz = z;
                // With a length of 1 this makes a record whose end is its own starting point
                // before jitter.
                if (s + 1 == length && pick(3) == 0)
                    nx = x0, ny = y0, nz = z0; // a closed loop
                // One record in eight gets 0 or 1 vertices and so takes no part in joining, which
                // breaks its chain; the others get 2 to 4.
                const std::int32_t anzp = pick(8) == 0 ? pick(2) : 2 + pick(3);
                // Only the start is jittered. The previous end stays on the grid, so the gap
                // between them is the offset itself, apart from rounding.
                records.push_back(JoinEnds{jitter(x), jitter(y), jitter(z), nx, ny, nz, anzp, plane});
                x = nx, y = ny, z = nz;
            }
        }
        // The result depends on record order, so a third of the drawings are reversed, a third
        // shuffled and a third left in chain order.
        switch (pick(3)) {
        case 0:
            std::reverse(records.begin(), records.end());
            break;
        case 1:
            std::shuffle(records.begin(), records.end(), m_random);
            break;
        default:
            break;
        }
        return records;
    }

  private:
    std::mt19937_64 m_random;
};

} // namespace

TEST(JoinPasses, indexedPassesGiveTheLiteralResultOnRandomDrawings) {
    RandomDrawing random(20240611);
    for (int round = 0; round < 3000; ++round) {
        double tolerance = 0;
        const std::vector<JoinEnds> records = random.make(tolerance);
        std::int32_t literalPasses = 0;
        const std::string literal = describe(joinPassesLiteral(records, tolerance, &literalPasses));
        const JoinChains chains = joinRecords(records, tolerance, JoinMethod::Indexed);
        ASSERT_EQ(describe(vertexSequences(chains, records)), literal) << "round " << round;
        ASSERT_EQ(chains.passes, literalPasses) << "round " << round;
        // Together with the equality above, this bounds the indexed passes to two as well.
        ASSERT_LE(literalPasses, 2) << "round " << round;
    }
}

TEST(JoinPasses, indexedPassesGiveTheLiteralResultOnALongShuffledChain) {
    std::mt19937_64 random(7);
    std::vector<JoinEnds> records;
    double x = 0, y = 0;
    for (int i = 0; i < 3000; ++i) {
        const double nx = x + std::uniform_real_distribution<double>(-1, 1)(random);
        const double ny = y + std::uniform_real_distribution<double>(-1, 1)(random);
        // The start lies 0.004 off the previous end in x and in y, inside the 0.01 used below, so
        // joins must come from the tolerance and not from equal coordinates.
        records.push_back(JoinEnds{x + 0.004, y - 0.004, 0, nx, ny, 0, 2, 0});
        x = nx, y = ny;
    }
    // The shuffled order runs first, and the second round reverses that shuffled order, not the
    // original chain.
    for (const bool reversed : {false, true}) {
        if (reversed)
            std::reverse(records.begin(), records.end());
        else
            std::shuffle(records.begin(), records.end(), random);
        EXPECT_EQ(indexed(records, 0.01), describe(joinPassesLiteral(records, 0.01)));
    }
}

TEST(JoinPasses, manyEndsAtOnePointJoinInOrder) {
    // A thousand zero-length records at one point: each is appended to the lowest record still whole.
    std::vector<JoinEnds> records(1000, segment(3, 3, 3, 3));
    const JoinChains chains = joinRecords(records, 0.01, JoinMethod::Indexed);
    EXPECT_EQ(describe(vertexSequences(chains, records)), describe(joinPassesLiteral(records, 0.01)));
}

TEST(JoinPasses, indexedPassesGiveTheLiteralResultWhereManyEndsMeet) {
    // Hundreds of records between four points: more end points meet each start than are listed, so the
    // tree's lowest owners answer, and they change at every join.
    std::mt19937_64 random(99);
    for (int round = 0; round < 40; ++round) {
        std::vector<JoinEnds> records;
        const int n = 50 + static_cast<int>(random() % 250);
        for (int i = 0; i < n; ++i) {
            // Taken straight from the engine, whose output the standard fixes, so these drawings
            // do not depend on the library's distributions.
            auto corner = [&] { return static_cast<double>(random() % 2); };
            const double x0 = corner(), y0 = corner(), x1 = corner(), y1 = corner();
            const std::int32_t anzp = 2 + static_cast<std::int32_t>(random() % 2);
            records.push_back(JoinEnds{x0, y0, 0, x1, y1, 0, anzp, static_cast<std::uint32_t>(random() % 2)});
        }
        // Corner coordinates differ by at most 1, so at 1.5 only the plane keeps an end from a
        // start; this holds for 10 of the 40 rounds.
        const double tolerance = round % 4 == 0 ? 1.5 : 0.01; // 1.5: every end meets every start
        ASSERT_EQ(indexed(records, tolerance), describe(joinPassesLiteral(records, tolerance)))
            << "round " << round;
    }
}

TEST(JoinPasses, startsAndEndsGivenApartJoinAsTheRecords) {
    // The records as a reader hands them over: every start, and the end points of those that take part
    // in shuffled order; the random drawings and drawings where many ends meet, so that both the listed
    // candidates and the tree's lowest owners answer.
    RandomDrawing random(20261216);
    // A separate engine, so shuffling the ends leaves the sequence of drawings untouched.
    std::mt19937_64 shuffle(5);
    for (int round = 0; round < 1200; ++round) {
        double tolerance = 0;
        std::vector<JoinEnds> records = random.make(tolerance);
        if (round % 10 == 0) {
            // The drawn tolerance may be zero or of a very different scale, while the added
            // records lie at x 0 and 1.
            tolerance = 0.01;
            for (int i = 0; i < 100; ++i)
                records.push_back(record(i % 2, 0, 0, i % 3 % 2, 0, 0, 2 + i % 3));
        }
        std::vector<JoinStart> starts;
        LargeVector<EndIndex::Point> ends;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const JoinEnds& r = records[i];
            // Added for every record, even those that cannot join, because a start is known only
            // by its position in the list.
            starts.push_back({r.firstX, r.firstY, r.firstZ, r.anzp, r.plane});
            // An end carries its record number instead, so records that take no part can be left
            // out and the rest put in any order.
            if (r.anzp >= 2 && r.plane != noPlane)
                ends.push_back({r.lastX, r.lastY, r.lastZ, r.plane, static_cast<std::uint32_t>(i)});
        }
        std::shuffle(ends.begin(), ends.end(), shuffle);
        const JoinChains apart = joinIndexed(starts, std::move(ends), tolerance);
        const JoinChains together = joinRecords(records, tolerance, JoinMethod::Indexed);
        // Compares the links and counts themselves, which is stricter than comparing the vertex
        // text.
        ASSERT_EQ(apart.next, together.next) << "round " << round;
        ASSERT_EQ(apart.anzp, together.anzp) << "round " << round;
        ASSERT_EQ(apart.passes, together.passes) << "round " << round;
    }
}

// Gathered on several threads, the candidates and so the chains are those of one thread: 100,000 short
// records on a small grid (many of them meet, some starts meet more ends than are listed) and a crowd
// through one point, in parts of the spatial order side by side.
TEST(JoinPasses, candidatesGatheredOnSeveralThreadsJoinAsOnOne) {
    std::mt19937_64 random(20270102);
    std::uniform_int_distribution<int> cell(0, 299);
    std::vector<JoinStart> starts;
    LargeVector<EndIndex::Point> ends;
    for (std::uint32_t i = 0; i < 100000; ++i) {
        const bool crowd = i % 1000 == 0;
        const double x0 = crowd ? 0 : cell(random), y0 = crowd ? 0 : cell(random);
        const double x1 = cell(random), y1 = cell(random);
        starts.push_back({x0, y0, 0, 2, i % 7 == 0 ? 1u : 0u});
        ends.push_back({x1, y1, 0, i % 7 == 0 ? 1u : 0u, i});
        if (i % 500 == 0)
            ends.back().x = ends.back().y = 0; // into the crowded point
    }
    const JoinChains one = joinIndexed(starts, ends, 0.5, 1);
    for (const int threads : {2, 5}) {
        const JoinChains several = joinIndexed(starts, ends, 0.5, threads);
        EXPECT_EQ(several.next, one.next) << threads << " threads";
        EXPECT_EQ(several.anzp, one.anzp) << threads << " threads";
        EXPECT_EQ(several.passes, one.passes) << threads << " threads";
    }
}
