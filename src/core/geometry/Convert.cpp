// The arc conversion: reads each polyline, marks its arc runs and writes it, in one pass over the input.
#include "geometry/Convert.h"

#include "app/Conversions.h"
#include "drawing/PolylineReader.h"
#include "geometry/ExactArcs.h"
#include "localisation/MessageNumbers.h"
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

std::int32_t
convertArcs(DxfText& text, const ConversionSettings& settings, OutputFile& out, ArcRunDetector detector) {
    const DecimalLimit limit{settings.LimitDecimalCheck, settings.limitDecimals()};
    const ArcTestSettings arcSettings = arcTestSettings(settings);
    const ExactArcSettings exactSettings = exactArcSettings(settings);
    std::vector<GroupPair> vertexPairs;
    std::int32_t anzpoly = 0;
    // Each polyline is read, converted and written before the next is read: the model never holds more
    // than one polyline, so memory stays near the size of the input.
    walkPolylines(
        text,
        vertexPairs,
        [&](tpoly& poly) {
            ++anzpoly;
            if (takesArcs(poly))
                setVertexCount(text,
                               poly,
                               settings.exactArcs ? detectArcRunsExact(poly, exactSettings)
                                                  : detector(poly, arcSettings));
            writePolyline(out, text, vertexPairs, poly, limit);
            vertexPairs.clear();
            text.clearMade();
        },
        [&](const ReadPair& pair) {
            out.writeLine(pair.code);
            out.writeLine(pair.value);
        });
    return anzpoly;
}

bool Convert(const ConversionSettings& settings,
             const std::filesystem::path& fname1,
             const std::filesystem::path& fname2,
             Reporter& reporter) {
    DxfText text;
    const DxfText::LoadResult loaded = text.load(fname1);
    if (reportLoadFailure(loaded, fname1, reporter)) {
        // As when the file holds no polyline: the user learns both that it could not be read and that
        // nothing was converted.
        if (loaded == DxfText::LoadResult::CannotOpen)
            reporter.notice(message::NoPolyline, message::NoPolylineCaption);
        return false;
    }
    OutputFile out;
    if (!openConversionOutput(out, fname1, fname2, reporter))
        return false;
    if (convertArcs(text, settings, out) == 0) {
        out.discard();
        reporter.notice(message::NoPolyline, message::NoPolylineCaption);
        return false;
    }
    return commitConversionOutput(out, fname2, reporter);
}

} // namespace ostrelo
