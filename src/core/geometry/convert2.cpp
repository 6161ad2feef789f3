// Lines to polylines: LINE entities that follow each other head to tail become one polyline each.
#include "geometry/convert2.h"

#include "app/Conversions.h"
#include "drawing/HugePageAllocator.h"
#include "localisation/MessageNumbers.h"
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

void convertLines(LineDrawing& drawing, double tolerance, OutputFile& out, JoinMethod method) {
    LoadDxf2(drawing);
    chainLines(drawing, tolerance, method);
    writeChainedLines(drawing, out);
}

bool convert2(const ConversionSettings& settings,
              const std::filesystem::path& fname1,
              const std::filesystem::path& fname2,
              Reporter& reporter) {
    LineDrawing drawing;
    // An input that cannot be read is reported once, and no output is made.
    if (reportLoadFailure(drawing.text.load(fname1), fname1, reporter))
        return false;
    OutputFile out;
    if (!openConversionOutput(out, fname1, fname2, reporter))
        return false;
    convertLines(drawing, settings.AbweichLinEd, out);
    return commitConversionOutput(out, fname2, reporter);
}

} // namespace ostrelo
