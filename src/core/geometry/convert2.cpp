// Lines to polylines: LINE entities that follow each other head to tail become one polyline each.
#include "geometry/convert2.h"

#include "drawing/HugePageAllocator.h"
#include "geometry/ConversionStep.h"
#include "output/LineWriter.h"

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
    ConversionStep step(input, progress);
    LineDrawing drawing;
    drawing.text.borrow(input);
    if (!LoadDxf2(drawing, &step.gate()))
        return ConversionStep::cancelled();
    ConversionFigures& figures = step.figures();
    figures.insunits = drawing.insunits;
    if (drawing.anzpoly == 0)
        return step.nothingFound();
    chainLines(drawing, settings.AbweichLinEd, method);
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 4);
    step.gate().start(drawing.polys.size(), 1);
    if (!writeChainedLines(drawing, out, &step.gate()))
        return ConversionStep::cancelled();
    for (const LineRecord& record : drawing.polys) {
        if (writesPolyline(record)) {
            ++figures.polylinesMade;
            figures.linesChained += record.anzp - 1; // each LINE adds one vertex to its chain's first
        }
    }
    return step.found(out);
}

} // namespace ostrelo
