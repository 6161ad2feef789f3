// SPDX-License-Identifier: Apache-2.0
// Outlines from loose pieces: duplicates removed, pieces chained in either direction, chains closed,
// consecutive arcs on one circle made one.
#pragma once

#include "drawing/HugePageAllocator.h"

#include <cstdint>
#include <vector>

namespace ostrelo {

// A vertex of a piece or an outline: the bulge is that of the segment that starts here (0: straight).
struct OutlineVertex {
    double x = 0;
    double y = 0;
    double bulge = 0;
};

// A run of segments that belong together: a LINE, an ARC, or the segments of a polyline (all of them, or
// what the removal of duplicates left of them), vertices[firstVertex .. firstVertex + vertexCount - 1].
struct OutlinePiece {
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0; // 2 or more
    std::uint32_t entity = 0;      // the entity it comes from, counted in file order
    // Pieces join only within one group (a layer in one plane). Beside it in one word whether the
    // removal of duplicates took part of the piece away: a million pieces take 16 MB, not 20.
    std::uint32_t group : 31 = 0;
    std::uint32_t changed : 1 = 0;
};

struct OutlinePieces {
    LargeVector<OutlineVertex> vertices;
    LargeVector<OutlinePiece> pieces; // in file order
};

// The circle of the segment from a to b with a.bulge (not 0): centre, radius, the angle of a seen from
// the centre, and the signed sweep (positive: counter-clockwise) in radians.
struct ArcShape {
    double cx, cy, radius, start, sweep;
};
ArcShape arcShape(const OutlineVertex& a, const OutlineVertex& b);

// Removes what a later segment (in file order) has in common with an earlier one of the same group:
// straight segments that lie within `tolerance` of each other over a stretch, either direction, and arcs
// of one circle (centres and radii within the tolerance) over a common span. A later segment keeps what
// is not covered; a rest no longer than the tolerance goes too. Pieces are split where a segment went
// or was cut, and marked changed. Returns the number of segments that lost all or part of themselves.
std::int64_t removeDuplicates(OutlinePieces& pieces, double tolerance);

// One piece of an outline, in the direction the outline runs through it.
struct OutlineLink {
    std::uint32_t piece : 31 = 0; // piece numbers stay below 2^31, as the entities' offsets do
    std::uint32_t reversed : 1 = 0;
};

struct Outline {
    std::uint32_t firstLink = 0;
    std::uint32_t linkCount = 0;
    std::uint32_t firstPiece = 0; // its first piece in file order (an open chain may run through it)
    bool closed = false;
};

struct OpenEnd {
    double x = 0;
    double y = 0;
};

struct OutlineChains {
    std::vector<OutlineLink> links;
    std::vector<Outline> outlines; // in the file order of their first pieces
    std::int64_t junctions = 0;    // places where three or more ends meet
    std::vector<OpenEnd> openEnds; // piece ends that meet no other end, in file order
};

// Chains the pieces: an end of one meets an end of another when their coordinates differ by less than
// `tolerance` (verticesMeet) and both lie in one group. Each chain starts with the first piece in file
// order not yet taken, goes on from its end and then from its start; where several pieces could follow,
// it takes the one that turns least (ties: the earlier piece, then its start before its end). With
// `close`, a chain whose ends meet is closed when it has three vertices or more (two with an arc).
OutlineChains chainOutlines(const OutlinePieces& pieces, double tolerance, bool close);

// The vertices of an outline in its order: where two pieces meet, the end of the first stays and the
// start of the next goes; a closed outline leaves out its last vertex (its first again).
void outlineVertices(const OutlinePieces& pieces,
                     const OutlineChains& chains,
                     const Outline& outline,
                     std::vector<OutlineVertex>& vertices);

// Makes consecutive arcs that turn the same way on one circle (centres and radii within `tolerance`) one
// arc, up to a sweep whose bulge is largestExactBulge. Returns the number of vertices left out.
std::int64_t mergeArcs(std::vector<OutlineVertex>& vertices, bool closed, double tolerance);

} // namespace ostrelo
