// Writing polylines from the model, and the copy of a drawing with its polylines rewritten.
#pragma once

#include "app/Reporter.h"
#include "drawing/Model.h"
#include "output/OutputFile.h"
#include "output/myfloattostr.h"

#include <filesystem>

namespace ostrelo {

// Writes one polyline: its header pairs, the pairs of every vertex that is not left out (a vertex that
// starts an arc run loses its own 42 pairs and gets "42" and its new bulge after its other pairs), and
// its trailer pairs.
void writePolyline(OutputFile& out,
                   const DxfText& text,
                   const std::vector<GroupPair>& vertexPairs,
                   const tpoly& poly,
                   const DecimalLimit& limit);

// Sets the value of every vertex-count pair (group 90) in the polyline's header to `count`.
void setVertexCount(DxfText& text, tpoly& poly, std::int32_t count);

// Copies drawing.text to fname2 pair by pair and writes element j of the model in place of the j-th
// polyline entity of the ENTITIES section. With `leaveOutDropped`, a polyline whose delpoly is set is
// left out altogether. Write failures are reported with message 10; returns whether the output was
// written.
bool writeDrawing(const Drawing& drawing,
                  const std::filesystem::path& fname2,
                  const DecimalLimit& limit,
                  bool leaveOutDropped,
                  Reporter& reporter);

// The same into an output that is already open; the caller commits it. Both put out the values in
// drawing.replacedValues instead of the input's value lines they replace.
void writeDrawing(const Drawing& drawing, OutputFile& out, const DecimalLimit& limit, bool leaveOutDropped);

// The writer of the arc conversion and the one of the joining conversion, on a model read by LoadDxf.
inline bool savedxf(const Drawing& drawing,
                    const std::filesystem::path& fname2,
                    const DecimalLimit& limit,
                    Reporter& reporter) {
    return writeDrawing(drawing, fname2, limit, false, reporter);
}
inline bool savedxf4(const Drawing& drawing,
                     const std::filesystem::path& fname2,
                     const DecimalLimit& limit,
                     Reporter& reporter) {
    return writeDrawing(drawing, fname2, limit, true, reporter);
}

} // namespace ostrelo
