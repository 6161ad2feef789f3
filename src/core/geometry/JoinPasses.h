// SPDX-License-Identifier: Apache-2.0
// The join passes shared by the line chaining and the polyline joining: which record is appended to which.
#pragma once

#include "drawing/Model.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrelo {

// Records join only within one plane (see convert3.cpp); a record in no plane takes no part.
inline constexpr std::uint32_t noPlane = 0xFFFFFFFFu;

// What the join passes know of one record: its first and its last vertex, its vertex count and its plane.
struct JoinEnds {
    double firstX = 0, firstY = 0, firstZ = 0;
    double lastX = 0, lastY = 0, lastZ = 0;
    std::int32_t anzp = 0;   // fewer than 2 vertices: takes no part
    std::uint32_t plane = 0; // noPlane: takes no part
};

// What the indexed passes ask of a record besides its last vertex: its first vertex, vertex count and plane.
// A caller that reads its records one by one can keep these and hand the last vertices straight to the
// passes' index (see EndIndex.h), rather than holding both in JoinEnds and the index a copy of the last.
struct JoinStart {
    double x = 0, y = 0, z = 0;
    std::int32_t anzp = 0;
    std::uint32_t plane = 0;
};

// Two vertices meet when each coordinate differs by less than the tolerance: a box, not a distance.
inline bool verticesMeet(double px, double py, double pz, double qx, double qy, double qz, double tolerance) {
    return std::fabs(px - qx) < tolerance && std::fabs(py - qy) < tolerance && std::fabs(pz - qz) < tolerance;
}

// The outcome of the passes. A record appended to another is linked behind the last record of that
// record's chain instead of having its vertices moved, so a join costs the same whatever the lengths of
// the chains; the vertices are put in order only when written.
struct JoinChains {
    std::vector<std::uint32_t> next; // the record appended after this one (noRecord: none)
    std::vector<std::int32_t> anzp;  // vertices after the passes: the chain's count at its first record,
                                     // 0 for an appended record, the count as read for all others
    std::int32_t passes = 0;         // passes run; the last one joined nothing
};

enum class JoinMethod { Indexed, Literal };

// The passes: for each record i in file order, i is appended to the record with the lowest index j ≠ i,
// still whole, in i's plane, whose current last vertex meets i's first vertex; pass after pass until a
// pass joins nothing. Indexed finds j through an index of the end points (linear in the number of
// records); Literal compares every record with every other and moves vertices at every join, as the
// passes are written (quadratic; the reference for tests, the fuzz target and the benchmark).
JoinChains joinRecords(std::span<const JoinEnds> records, double tolerance, JoinMethod method);

// One vertex after the passes: vertex `index` of record `record` as read.
struct VertexRef {
    std::uint32_t record = 0;
    std::int32_t index = 0;
    bool operator==(const VertexRef&) const = default;
};

// Every record's vertices after the passes, in order; empty for an appended record.
std::vector<std::vector<VertexRef>> vertexSequences(const JoinChains& chains,
                                                    std::span<const JoinEnds> records);

// The passes as written, with every record's vertices moved as they join: the literal reference.
std::vector<std::vector<VertexRef>>
joinPassesLiteral(std::span<const JoinEnds> records, double tolerance, std::int32_t* passes = nullptr);

} // namespace ostrelo
