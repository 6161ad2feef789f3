// The arc conversion: reads each polyline, marks its arc runs and writes it, in one pass over the input.
#include "geometry/Convert.h"

#include "drawing/HeaderVariables.h"
#include "drawing/PolylineReader.h"
#include "geometry/ExactArcs.h"
#include "output/PolylineWriter.h"

#include <chrono>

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
                             ArcRunDetector detector,
                             OutputSink sink) {
    const auto start = std::chrono::steady_clock::now();
    const DecimalLimit limit{settings.LimitDecimalCheck, settings.limitDecimals()};
    const ArcTestSettings arcSettings = arcTestSettings(settings);
    const ExactArcSettings exactSettings = exactArcSettings(settings);
    ConversionResult result;
    ConversionFigures& figures = result.figures;
    DxfText text;
    text.borrow(input);
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 8);
    HeaderVariables header;
    ProgressGate gate(progress, input.size(), bytesPerProgressStep);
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
            out.copyPair(text, pair.pair);
        },
        [&](std::size_t position) { return gate.stop(position); });
    figures.insunits = header.insunits();
    result.cancelled = !whole;
    result.found = whole && figures.polylines > 0;
    if (whole)
        result.writeFailed = !out.finish();
    if (result.found)
        result.output = out.take();
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

} // namespace ostrelo
