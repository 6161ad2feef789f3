// SPDX-License-Identifier: Apache-2.0
// The outline geometry: arcs from bulges, the removal of duplicates, the chaining that turns least, and
// the merging of arcs on one circle.
#include "geometry/Outlines.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace ostrelo;

namespace {

constexpr double closeEnough = 1e-12;

OutlinePieces piecesOf(const std::vector<std::vector<OutlineVertex>>& runs, std::uint32_t group = 0) {
    OutlinePieces pieces;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        OutlinePiece piece;
        piece.firstVertex = static_cast<std::uint32_t>(pieces.vertices.size());
        piece.vertexCount = static_cast<std::uint32_t>(runs[k].size());
        piece.entity = static_cast<std::uint32_t>(k);
        piece.group = group;
        pieces.vertices.insert(pieces.vertices.end(), runs[k].begin(), runs[k].end());
        pieces.pieces.push_back(piece);
    }
    return pieces;
}

std::vector<OutlineVertex>
verticesOf(const OutlinePieces& pieces, const OutlineChains& chains, std::size_t o) {
    std::vector<OutlineVertex> vertices;
    outlineVertices(pieces, chains, chains.outlines[o], vertices);
    return vertices;
}

} // namespace

TEST(OutlinesTest, arcOfBulgeOneIsAHalfCircleTurningLeft) {
    const ArcShape arc = arcShape({-1, 0, 1}, {1, 0, 0});
    EXPECT_NEAR(arc.cx, 0, closeEnough);
    EXPECT_NEAR(arc.cy, 0, closeEnough);
    EXPECT_NEAR(arc.radius, 1, closeEnough);
    EXPECT_NEAR(arc.sweep, std::numbers::pi, closeEnough);
    EXPECT_NEAR(std::fabs(arc.start), std::numbers::pi, closeEnough);
}

// A reversed arc turns the other way: its bulge changes sign and moves to the vertex it now starts at.
TEST(OutlinesTest, reversedPolylineMovesItsBulgesAndChangesTheirSign) {
    const OutlinePieces pieces = piecesOf({{{0, 0, 0}, {10, 0, 0}}, {{20, 0, 0}, {15, 0, 0.5}, {10, 0, 0}}});
    const OutlineChains chains = chainOutlines(pieces, 0.01, true);
    ASSERT_EQ(chains.outlines.size(), 1u);
    const std::vector<OutlineVertex> v = verticesOf(pieces, chains, 0);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].x, 10);
    EXPECT_EQ(v[1].bulge, -0.5);
    EXPECT_EQ(v[2].x, 15);
    EXPECT_EQ(v[2].bulge, 0);
    EXPECT_EQ(v[3].x, 20);
}

// At a junction the chain goes on with the piece that turns least, whatever their order in the file;
// where two turn alike, the earlier one.
TEST(OutlinesTest, junctionTakesThePieceThatTurnsLeastThenTheEarlierOne) {
    const OutlinePieces turnLeast =
        piecesOf({{{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {10, 10, 0}}, {{10, 0, 0}, {20, 1, 0}}});
    OutlineChains chains = chainOutlines(turnLeast, 0.01, true);
    EXPECT_EQ(chains.junctions, 1);
    ASSERT_GE(chains.outlines[0].linkCount, 2u);
    EXPECT_EQ(chains.links[1].piece, 2u);

    const OutlinePieces tie =
        piecesOf({{{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {10, 10, 0}}, {{10, 0, 0}, {10, -10, 0}}});
    chains = chainOutlines(tie, 0.01, true);
    EXPECT_EQ(chains.links[1].piece, 1u);
}

// A LINE shorter than the tolerance has ends that meet each other; it is no closed outline.
TEST(OutlinesTest, pieceShorterThanTheToleranceStaysOpen) {
    const OutlinePieces pieces = piecesOf({{{0, 0, 0}, {0.005, 0, 0}}});
    const OutlineChains chains = chainOutlines(pieces, 0.01, true);
    ASSERT_EQ(chains.outlines.size(), 1u);
    EXPECT_FALSE(chains.outlines[0].closed);
}

// Ends 0.02 apart do not meet at 0.01 and do at 0.03; pieces of two groups never meet.
TEST(OutlinesTest, endsMeetWithinTheToleranceAndTheGroup) {
    const std::vector<std::vector<OutlineVertex>> triangle{
        {{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {5, 8, 0}}, {{5, 8, 0}, {0.02, 0, 0}}};
    const OutlinePieces pieces = piecesOf(triangle);
    EXPECT_FALSE(chainOutlines(pieces, 0.01, true).outlines[0].closed);
    EXPECT_EQ(chainOutlines(pieces, 0.01, true).openEnds.size(), 2u);
    EXPECT_TRUE(chainOutlines(pieces, 0.03, true).outlines[0].closed);
    OutlinePieces apart = pieces;
    apart.pieces[1].group = 1;
    // The first and the last piece still meet; the middle one lies apart.
    EXPECT_EQ(chainOutlines(apart, 0.03, true).outlines.size(), 2u);
}

// A later straight segment drawn backwards over part of an earlier one keeps only what the earlier one
// leaves uncovered; a rest within the tolerance goes too.
TEST(OutlinesTest, overlapBackwardsKeepsTheUncoveredPart) {
    OutlinePieces pieces = piecesOf({{{0, 0, 0}, {10, 0, 0}}, {{15, 0.001, 0}, {4, 0, 0}}});
    EXPECT_EQ(removeDuplicates(pieces, 0.01), 1);
    ASSERT_EQ(pieces.pieces.size(), 2u);
    EXPECT_FALSE(pieces.pieces[0].changed);
    EXPECT_TRUE(pieces.pieces[1].changed);
    const OutlineVertex& a = pieces.vertices[pieces.pieces[1].firstVertex];
    const OutlineVertex& b = pieces.vertices[pieces.pieces[1].firstVertex + 1];
    EXPECT_EQ(a.x, 15);
    EXPECT_NEAR(b.x, 10, 1e-6);

    OutlinePieces within = piecesOf({{{0, 0, 0}, {10, 0, 0}}, {{10.005, 0, 0}, {0, 0, 0}}});
    EXPECT_EQ(removeDuplicates(within, 0.01), 1);
    EXPECT_EQ(within.pieces.size(), 1u);
}

// Segments that only touch, cross or run side by side farther apart than the tolerance are no duplicates.
TEST(OutlinesTest, touchingCrossingAndParallelSegmentsStay) {
    OutlinePieces pieces = piecesOf({{{0, 0, 0}, {10, 0, 0}},
                                     {{10, 0, 0}, {20, 0, 0}},
                                     {{5, -5, 0}, {5, 5, 0}},
                                     {{0, 0.02, 0}, {10, 0.02, 0}}});
    EXPECT_EQ(removeDuplicates(pieces, 0.01), 0);
    EXPECT_EQ(pieces.pieces.size(), 4u);
}

// The middle segment of a polyline drawn again elsewhere splits the polyline in two.
TEST(OutlinesTest, duplicateInsideAPolylineSplitsIt) {
    OutlinePieces pieces =
        piecesOf({{{5, 0, 0}, {10, 0, 0}}, {{0, 0, 0}, {5, 0.0, 0}, {10, 0, 0}, {15, 0, 0}}});
    pieces.vertices[pieces.pieces[1].firstVertex + 1].y = 1; // the polyline goes 0,0 - 5,1 - 10,0 - 15,0
    pieces.vertices[pieces.pieces[0].firstVertex].y = 1;     // the LINE goes 5,1 - 10,0
    EXPECT_EQ(removeDuplicates(pieces, 0.01), 1);
    ASSERT_EQ(pieces.pieces.size(), 3u);
    EXPECT_EQ(pieces.pieces[1].vertexCount, 2u);
    EXPECT_EQ(pieces.pieces[2].vertexCount, 2u);
    EXPECT_EQ(pieces.pieces[1].entity, 1u);
    EXPECT_EQ(pieces.pieces[2].entity, 1u);
}

// Four quarter arcs of one circle make three quarters and one; a quarter of another circle stays apart.
TEST(OutlinesTest, arcsOnOneCircleMergeUpToTheLargestSweep) {
    const double quarter = std::tan(std::numbers::pi / 8);
    std::vector<OutlineVertex> circle{{1, 0, quarter}, {0, 1, quarter}, {-1, 0, quarter}, {0, -1, quarter}};
    EXPECT_EQ(mergeArcs(circle, true, 0.01), 2);
    ASSERT_EQ(circle.size(), 2u);
    EXPECT_NEAR(std::fabs(4 * std::atan(circle[0].bulge)) + std::fabs(4 * std::atan(circle[1].bulge)),
                2 * std::numbers::pi,
                1e-12);

    std::vector<OutlineVertex> two{{1, 0, quarter}, {0, 1, quarter}, {-2, 3, 0}};
    EXPECT_EQ(mergeArcs(two, false, 0.01), 0);
}

// The turn at a junction is measured along the pieces' tangents: a quarter arc that leaves the end of
// a LINE tangentially turns less than a LINE that leaves it at 30 degrees, though its far end lies 45
// degrees off.
TEST(OutlinesTest, junctionMeasuresTheTurnAlongAnArc) {
    const double quarter = std::tan(std::numbers::pi / 8);
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    const OutlinePieces pieces = piecesOf(
        {{{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {10 + 5 * c, 5 * s, 0}}, {{10, 0, quarter}, {15, 5, 0}}});
    const OutlineChains chains = chainOutlines(pieces, 0.01, true);
    ASSERT_GE(chains.outlines[0].linkCount, 2u);
    EXPECT_EQ(chains.links[1].piece, 2u);
}

// A polyline closed as read stays one closed outline when a LINE starts at its first vertex: the LINE
// would turn less than the closing, but the loop was drawn closed.
TEST(OutlinesTest, closedPolylineStaysClosedWhereALineMeetsItsStart) {
    const OutlinePieces pieces =
        piecesOf({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, -5, 0}}});
    const OutlineChains chains = chainOutlines(pieces, 0.01, true);
    ASSERT_EQ(chains.outlines.size(), 2u);
    EXPECT_TRUE(chains.outlines[0].closed);
    EXPECT_EQ(chains.outlines[0].linkCount, 1u);
    EXPECT_EQ(chains.junctions, 1);
}
