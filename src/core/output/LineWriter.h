// Writing the line conversion's result: the input copied pair by pair, its LINEs replaced by polylines.
#pragma once

#include "app/Reporter.h"
#include "drawing/LineReader.h"
#include "output/OutputFile.h"

#include <filesystem>

namespace ostrelo {

// Copies drawing.text into `out`. In place of the k-th LINE of the ENTITIES section it writes record k:
// the LINE as read when keptAsLine; nothing when delpoly is set or the record has fewer than 2 vertices;
// otherwise a POLYLINE or LWPOLYLINE whose vertices are record k's and those of the records chained
// behind it. Handles given out advance maxhandle, and the header's $HANDSEED is raised above the last one.
void writeChainedLines(LineDrawing& drawing, OutputFile& out);

// The same into the file fname2, written whole or not at all; failures are reported with message 10.
bool savedxf2(LineDrawing& drawing, const std::filesystem::path& fname2, Reporter& reporter);

} // namespace ostrelo
