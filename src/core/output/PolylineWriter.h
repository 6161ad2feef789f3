// SPDX-License-Identifier: Apache-2.0
// Writing polylines from the model, and the copy of a drawing with its polylines rewritten.
#pragma once

#include "basics/ProgressGate.h"

#include "drawing/Model.h"
#include "output/OutputText.h"
#include "output/myfloattostr.h"

#include <string_view>

namespace ostrelo {

// Whether a run's bulge goes out as a straight segment: its text (myfloattostr's) is "0". Such a run
// gets no bulge pair of its own.
bool writtenStraight(std::string_view bulgeText);
bool writtenStraight(double bulge, const DecimalLimit& limit);

// Writes one polyline: its header pairs, the pairs of every vertex that is not left out (a vertex that
// starts an arc run loses its own 42 pairs and gets "42" and its new bulge after its other pairs, unless
// the run is written straight), and
// its trailer pairs.
void writePolyline(OutputText& out,
                   const DxfText& text,
                   const std::vector<GroupPair>& vertexPairs,
                   const tpoly& poly,
                   const DecimalLimit& limit);

// Writes the vertices the record holds, as writePolyline does, without the header and trailer pairs: a
// polyline too long to hold whole goes out a window of vertices at a time.
void writeVertices(OutputText& out,
                   const DxfText& text,
                   const std::vector<GroupPair>& vertexPairs,
                   const tpoly& poly,
                   const DecimalLimit& limit);

// Sets the value of every vertex-count pair (group 90) in the polyline's header to `count`.
void setVertexCount(DxfText& text, tpoly& poly, std::int32_t count);

// Copies drawing.text into `out` pair by pair and writes element j of the model in place of the j-th
// polyline entity of the ENTITIES section. With `leaveOutDropped`, a polyline whose delpoly is set is
// left out altogether. The values in drawing.replacedValues go out instead of the input's value lines
// they replace. With a gate, counts the polylines written and stops when it says so (returns false).
bool writeDrawing(const Drawing& drawing,
                  OutputText& out,
                  const DecimalLimit& limit,
                  bool leaveOutDropped,
                  ProgressGate* gate = nullptr);

// The writer of the joining conversion, on a model read by LoadDxf: dropped polylines are left out.
inline bool savedxf4(const Drawing& drawing, OutputText& out, const DecimalLimit& limit, ProgressGate* gate) {
    return writeDrawing(drawing, out, limit, true, gate);
}

} // namespace ostrelo
