// Lines to polylines: LINE entities that follow each other head to tail become one polyline each.
#include "geometry/convert2.h"

#include "drawing/HugePageAllocator.h"
#include "output/LineWriter.h"

#include <chrono>

namespace ostrelo {

void chainLines(LineDrawing& drawing, double tolerance, JoinMethod method) {
    JoinChains chains;
    {
        LargeVector<JoinEnds> ends(drawing.polys.size());
        for (std::size_t k = 0; k < ends.size(); ++k) {
            const LineRecord& record = drawing.polys[k];
            const LinePoint& start = record.ps[0];
            const LinePoint& end = record.ps[1];
            // Every LINE that may become part of a polyline lies in the plane z = 0.
            ends[k] = {start.x, start.y, 0, end.x, end.y, 0, record.anzp, record.keptAsLine ? noPlane : 0};
        }
        chains = joinRecords(ends, tolerance, method);
    }
    for (std::size_t k = 0; k < drawing.polys.size(); ++k) {
        LineRecord& record = drawing.polys[k];
        record.next = chains.next[k];
        record.delpoly = record.anzp >= 2 && chains.anzp[k] == 0;
        record.anzp = chains.anzp[k];
    }
}

ConversionResult convertLines(std::string_view input,
                              const ConversionSettings& settings,
                              Progress& progress,
                              JoinMethod method,
                              OutputSink sink) {
    const auto start = std::chrono::steady_clock::now();
    ConversionResult result;
    ConversionFigures& figures = result.figures;
    LineDrawing drawing;
    drawing.text.borrow(input);
    ProgressGate gate(progress, input.size(), bytesPerProgressStep);
    if (!LoadDxf2(drawing, &gate)) {
        result.cancelled = true;
        return result;
    }
    figures.insunits = drawing.insunits;
    result.found = drawing.anzpoly > 0;
    if (result.found) {
        chainLines(drawing, settings.AbweichLinEd, method);
        OutputText out;
        if (sink)
            out.streamTo(std::move(sink));
        else
            out.reserve(input.size() + input.size() / 4);
        gate.start(drawing.polys.size(), 1);
        if (!writeChainedLines(drawing, out, &gate)) {
            result.cancelled = true;
            result.found = false;
            return result;
        }
        for (const LineRecord& record : drawing.polys) {
            if (writesPolyline(record)) {
                ++figures.polylinesMade;
                figures.linesChained += record.anzp - 1; // each LINE adds one vertex to its chain's first
            }
        }
        result.writeFailed = !out.finish();
        result.output = out.take();
    }
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

} // namespace ostrelo
