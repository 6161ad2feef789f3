// SPDX-License-Identifier: Apache-2.0
// What a conversion step hands back: its output bytes and the figures the summary shows.
#pragma once

#include "basics/FailureReason.h"

#include "output/OutlinePicture.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrelo {

// What the summary shows. Unused figures stay 0.
struct ConversionFigures {
    std::int64_t polylines = 0;        // Arcs: polylines read; Polylines: polylines read
    std::int64_t arcRuns = 0;          // Arcs: runs replaced by one arc segment
    std::int64_t straightRuns = 0;     // Arcs: runs replaced by one straight segment
    std::int64_t verticesBefore = 0;   // Arcs: vertices of the 2D paths read before ...
    std::int64_t verticesAfter = 0;    // ... and after (the same for those with unreadable numbers)
    std::int64_t linesChained = 0;     // Lines: LINE entities that became part of a polyline
    std::int64_t polylinesMade = 0;    // Lines: polylines written in their place
    std::int64_t polylinesJoined = 0;  // Polylines: polylines appended to another
    std::int64_t polylinesLeftOut = 0; // Polylines: polylines of fewer than two vertices, not written
    std::optional<int> insunits;       // the header's $INSUNITS value, when the drawing names its units
    double seconds = 0;                // wall time of the whole run
    std::int64_t curvesReplaced = 0;   // Arcs with curves: SPLINEs and ELLIPSEs written as polylines ...
    std::int64_t curvesOutOfPlane = 0; // ... and left: not in the drawing's plane,
    std::int64_t curvesInvalid = 0;    // with data that makes no curve (too few points, knots, weights),
    std::int64_t curvesUnprovable = 0; // or whose arcs could not be proved within the tolerance
    std::int64_t curveArcs = 0;        // the arcs and lines written for the curves replaced,
    std::int64_t curveLines = 0;
    std::int64_t curveVertices = 0;              // and their vertices
    std::int64_t curveSegmentsWithoutSmooth = 0; // with smooth arcs: the segments the default fit writes
    std::int64_t smoothSegments = 0;             // Arcs with smooth arcs: segments written for the polylines,
    std::int64_t segmentsWithoutSmooth = 0;      // those the default conversion writes for the same ones,
    std::int64_t polylinesNotSmoothed = 0;       // and polylines left as read, no path proved for them
    std::int64_t piecesIn = 0;                   // Outlines: LINEs, ARCs and polylines that took part
    std::int64_t outlinesOut = 0;                // Outlines: outlines written or kept
    std::int64_t outlinesClosed = 0;             // Outlines: of them closed
    std::int64_t duplicatesRemoved = 0;          // Outlines: segments that lost all or part of themselves
    std::int64_t junctions = 0;                  // Outlines: places where three or more ends meet
    std::vector<std::array<double, 2>> openEnds = {}; // Outlines: ends that meet no other, in file order
};

// The pure steps: bytes in, bytes out; `found` false when there was nothing of its kind (no polyline,
// no LINE), in which case `output` is empty. `cancelled` true when progress.cancelled() stopped it.
struct ConversionResult {
    std::string output;
    ConversionFigures figures;
    bool found = false;
    bool cancelled = false;
    bool writeFailed = false; // a step that wrote to a sink: the sink refused bytes
    FailureReason failure;    // why a step could not finish (not enough memory); nothing is found then
    OutlinePicture picture;   // Outlines, when asked for: what was written, for the picture
};

} // namespace ostrelo
