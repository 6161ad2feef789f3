// The arc conversion: reads each polyline, marks its arc runs and writes it, in one pass over the input.
#include "geometry/Convert.h"

#include "drawing/HeaderVariables.h"
#include "drawing/PolylineReader.h"
#include "geometry/ConversionStep.h"
#include "geometry/ExactArcs.h"
#include "output/PolylineWriter.h"

namespace ostrelo {

bool takesArcs(const tpoly& poly) {
    if (poly.unreadableCoordinates)
        return false;
    if (poly.kind == PolylineKind::LwPolyline)
        return true;
    // A 3D polyline ignores bulges, and a mesh's vertices are nodes that its faces refer to by number.
    constexpr std::int32_t notAPath =
        polylineflag::Polyline3D | polylineflag::PolygonMesh | polylineflag::PolyfaceMesh;
    return (poly.headerFlags & notAPath) == 0;
}

ConversionResult convertArcs(std::string_view input,
                             const ConversionSettings& settings,
                             Progress& progress,
                             ArcRunDetector detector) {
    ConversionStep step(input, progress);
    const DecimalLimit limit{settings.LimitDecimalCheck, settings.limitDecimals()};
    const ArcTestSettings arcSettings = arcTestSettings(settings);
    const ExactArcSettings exactSettings = exactArcSettings(settings);
    ConversionFigures& figures = step.figures();
    DxfText text;
    text.borrow(input);
    OutputText out;
    out.reserve(input.size() + input.size() / 8);
    HeaderVariables header;
    std::vector<GroupPair> vertexPairs;
    // Each polyline is read, converted and written before the next is read: the model never holds more
    // than one polyline, so memory stays near the size of the input.
    const bool whole = walkPolylines(
        text,
        vertexPairs,
        [&](tpoly& poly) {
            ++figures.polylines;
            if (takesArcs(poly)) {
                const std::int32_t kept = settings.exactArcs ? detectArcRunsExact(poly, exactSettings)
                                                             : detector(poly, arcSettings);
                figures.verticesBefore += poly.anzp;
                figures.verticesAfter += kept;
                for (std::int32_t i = 0; i < poly.anzp; ++i)
                    figures.arcRuns += poly.ps[static_cast<std::size_t>(i)].writebulge ? 1 : 0;
                setVertexCount(text, poly, kept);
            }
            writePolyline(out, text, vertexPairs, poly, limit);
            vertexPairs.clear();
            text.clearMade();
        },
        [&](const ReadPair& pair) {
            header.take(pair);
            out.writeLine(pair.code);
            out.writeLine(pair.value);
        },
        [&](std::size_t position) { return step.gate().stop(position); });
    if (!whole)
        return ConversionStep::cancelled();
    figures.insunits = header.insunits();
    return figures.polylines > 0 ? step.found(out) : step.nothingFound();
}

} // namespace ostrelo
