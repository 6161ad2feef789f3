// SPDX-License-Identifier: Apache-2.0
// The polyline model: vertices and polylines as numbers, and their group pairs as read.
#pragma once

#include "drawing/DxfText.h"
#include "drawing/Handles.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrelo {

// No record: the end of a chain of joined records.
inline constexpr std::uint32_t noRecord = 0xFFFFFFFFu;

// A range of pairs in Drawing::vertexPairs: a vertex's own group pairs in file order.
struct PairRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// One vertex.
struct Tmypoi {
    double x = 0;
    double y = 0;
    double z = 0;
    double bulge = 0; // bulge of the arc segment that starts here, written when writebulge is set
    PairRange code;   // the vertex's own pairs, as read
    bool writebulge = false;
    bool delit = false;         // inside an arc run: left out when written
    bool hasInputBulge = false; // the input gives this vertex a group 42 with a value other than 0
};

// POLYLINE header flags (group 70) that make a polyline something other than a 2D path.
namespace polylineflag {
inline constexpr std::int32_t Closed = 1;
inline constexpr std::int32_t Polyline3D = 8;
inline constexpr std::int32_t PolygonMesh = 16;
inline constexpr std::int32_t PolyfaceMesh = 64;
} // namespace polylineflag

enum class PolylineKind : std::uint8_t { Polyline, LwPolyline };

// One polyline.
struct tpoly {
    std::vector<Tmypoi> ps; // vertex storage; the first anzp are in use
    std::int32_t anzp = 0;
    bool delpoly = false;
    bool isclosed = false;
    double rausx = 0, rausy = 0, rausz = 0; // end point
    double reinx = 0, reiny = 0, reinz = 0; // start point
    std::int32_t nr = -1;
    std::uint32_t end = 0;        // where the pair that ends the entity starts (the input's size at its end)
    std::vector<GroupPair> code;  // header pairs as read (vertex-count values set by the conversions)
    std::vector<GroupPair> code2; // trailer pairs (SEQEND and what follows it)

    PolylineKind kind = PolylineKind::Polyline;
    std::int32_t headerFlags = 0;       // the group 70 of the entity's header (before its first vertex)
    bool unreadableCoordinates = false; // a vertex coordinate did not convert: the geometry is not known
    std::int32_t verticesWithoutX = 0;  // LWPOLYLINE: 10 or 11 pairs whose value did not convert (no vertex)
};

// A value line of the input that the writers put out with another text: the header's $HANDSEED, raised
// when a conversion gave out handles.
struct ReplacedValue {
    std::uint32_t offset = 0; // where the input's value line starts
    TextLine value;
};

// The model of one conversion: the input's bytes, the polylines, and their vertices' pairs.
struct Drawing {
    DxfText text;
    std::vector<GroupPair> vertexPairs;
    std::vector<tpoly> polys;
    std::int32_t anzpoly = 0;
    std::vector<ReplacedValue> replacedValues;
    std::optional<int> insunits; // from $INSUNITS, when the drawing names its units
    HandleScan handles;          // as the input has them
};

// Whether the polyline is a path in the plane whose vertices an arc may replace: not a 3D polyline
// (which ignores bulges), not a mesh (whose vertices are nodes its faces refer to by number), and every
// coordinate read.
inline bool isPlanePath(const tpoly& poly) {
    if (poly.unreadableCoordinates)
        return false;
    constexpr std::int32_t notAPath =
        polylineflag::Polyline3D | polylineflag::PolygonMesh | polylineflag::PolyfaceMesh;
    return poly.kind == PolylineKind::LwPolyline || (poly.headerFlags & notAPath) == 0;
}

} // namespace ostrelo
