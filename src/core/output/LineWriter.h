// SPDX-License-Identifier: Apache-2.0
// Writing the line conversion's result: the input copied pair by pair, its LINEs replaced by polylines.
#pragma once

#include "basics/ProgressGate.h"

#include "drawing/LineReader.h"
#include "output/OutputText.h"

namespace ostrelo {

// Whether a record is written as a polyline: the first record of a chain (a lone LINE is a chain too).
inline bool writesPolyline(const LineRecord& record) {
    return !record.keptAsLine && !record.delpoly && record.anzp >= 2;
}

// Copies drawing.text into `out`. In place of the k-th LINE of the ENTITIES section it writes record k:
// the LINE as read when keptAsLine; nothing when delpoly is set or the record has fewer than 2 vertices;
// otherwise a POLYLINE or LWPOLYLINE whose vertices are record k's and those of the records chained
// behind it. Handles given out advance maxhandle, and the header's $HANDSEED is raised above the last one.
// With a gate, counts the records written and stops when it says so (returns false).
bool writeChainedLines(LineDrawing& drawing, OutputText& out, ProgressGate* gate = nullptr);

} // namespace ostrelo
