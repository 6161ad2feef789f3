// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: any bytes through the readers, the conversions and the writers, under ASan/UBSan.
//
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/bin/fuzz_conversions -dict=fuzz/dxf.dict -max_len=4096 -max_total_time=300 \
//       fuzz/corpus-work tests/fixtures tests/corpus
//
// The first byte picks the settings (tolerances, sampling counts, decimal limit); the rest is the file.
// Each conversion runs with its fast and its literal reference (arc test, join passes), the arc
// conversion also in stretches on three threads, in windows of a few vertices (so that short inputs hold
// polylines longer than a window), with the exact arc test in all three ways and with curves on one and
// three threads, and the joining also on the whole polyline model; they must agree. The bytes also shape
// one long dense curve (a circle, a
// spiral, with noise), whose runs of hundreds of segments the fast arc test judges mostly from what the
// window before learned; its runs must be the literal test's.
#include "conversions/Convert.h"
#include "conversions/Prepare.h"
#include "conversions/convert2.h"
#include "conversions/convert3.h"

#include "geometry/ArcDetection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace ostrelo;

namespace {

ConversionSettings settingsFrom(std::uint8_t choice) {
    ConversionSettings settings;
    const double tolerances[] = {0.1, 0, 1e6, 1e-9};
    settings.AbweichEd = tolerances[choice & 3];
    settings.TestEd = (choice & 4) ? 1 : 23;
    settings.Test2Ed = (choice & 8) ? 1 : 7;
    settings.AbweichLinEd = tolerances[(choice >> 4) & 3];
    settings.LimitDecimalCheck = (choice & 64) != 0;
    settings.LimitDecimalEd = (choice & 128) ? -3 : 4;
    return settings;
}

// The output of each conversion's step, with the method under test; "found nothing" is an output too.
std::string converted(const ConversionResult& result) {
    return result.found ? result.output : std::string("(nothing found)");
}

// A curve of up to 1,500 vertices from the first bytes: radius, angle step, growth of the radius,
// noise, rounding of the coordinates, and the arc test's settings (few segment divisions, so that
// the literal test keeps up).
void compareLongRuns(const std::uint8_t* data, std::size_t size) {
    std::uint8_t b[12] = {};
    std::memcpy(b, data, std::min(size, sizeof b));
    const double radius = std::ldexp(1.0 + b[0] / 64.0, (b[1] % 24) - 8);
    const double step = (b[2] + 1) * 1e-5 * (b[3] % 2 == 0 ? 1 : -1);
    const double growth = radius * (b[3] >> 1) / 128.0 * 1e-1;
    const double noise = radius * ((b[4] % 8) == 0 ? 0 : std::ldexp(1.0, -(b[4] % 40) - 4));
    const double scale = std::ldexp(1.0, 20 - (b[5] % 32)); // coordinates rounded to 1 / scale
    const int vertices = 4 + (b[6] | (b[7] << 8)) % 1500;
    const ArcTestSettings settings{radius * (b[8] + 1) / 1024.0, 1 + b[9] % 160, 1 + b[10] % 3};
    tpoly poly;
    double angle = b[11] / 40.0;
    std::uint32_t state = 0x9e3779b9u ^ b[4];
    for (int i = 0; i < vertices; ++i) {
        state = state * 1664525u + 1013904223u;
        const double wobble = noise * ((state >> 8) / double(1 << 24) - 0.5);
        const double r = radius + growth * angle + wobble;
        Tmypoi vertex;
        vertex.x = std::round(r * std::cos(angle) * scale) / scale;
        vertex.y = std::round(r * std::sin(angle) * scale) / scale;
        poly.ps.push_back(vertex);
        angle += step;
    }
    poly.anzp = vertices;
    poly.ps.emplace_back();
    tpoly literal = poly;
    if (detectArcRuns(poly, settings) != detectArcRunsLiteral(literal, settings))
        std::abort();
    for (int i = 0; i < vertices; ++i) {
        if (poly.ps[i].delit != literal.ps[i].delit || poly.ps[i].writebulge != literal.ps[i].writebulge ||
            std::memcmp(&poly.ps[i].bulge, &literal.ps[i].bulge, sizeof(double)) != 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const ConversionSettings settings = settingsFrom(data[0]);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    compareLongRuns(data + 1, size - 1);

    NoProgress progress;
    // The arc conversion's single pass, fast and literal: both must write the same bytes.
    ConversionSettings oneThread = settings;
    oneThread.jobs = 1;
    const ConversionResult arcs = convertArcs(bytes, oneThread, progress, ArcFinding::AsSet);
    if (converted(arcs) != converted(convertArcs(bytes, oneThread, progress, ArcFinding::Literal)))
        std::abort();
    // In stretches of a few bytes on three threads, cut wherever a polyline seems to open: the same
    // bytes and figures as one walk.
    ConversionSettings threeThreads = settings;
    threeThreads.jobs = 3;
    const ConversionResult stretches = convertArcs(
        bytes, threeThreads, progress, ArcFinding::AsSet, {}, longPolylineVertices, 1 + size % 61);
    if (converted(stretches) != converted(arcs) || stretches.figures.arcRuns != arcs.figures.arcRuns ||
        stretches.figures.verticesAfter != arcs.figures.verticesAfter ||
        stretches.figures.polylines != arcs.figures.polylines ||
        stretches.figures.insunits != arcs.figures.insunits)
        std::abort();

    // With curves (tangent-continuous by a bit the tolerances leave free): the curves fitted on one
    // thread and on three write the same bytes and count the same curves.
    ConversionSettings curves = oneThread;
    curves.curves = true;
    curves.smoothArcs = (data[0] & 32) != 0;
    ConversionSettings curvesOnThreads = curves;
    curvesOnThreads.jobs = 3;
    const ConversionResult withCurves = convertArcs(bytes, curves, progress, ArcFinding::AsSet);
    const ConversionResult withCurvesOnThreads =
        convertArcs(bytes, curvesOnThreads, progress, ArcFinding::AsSet);
    if (converted(withCurves) != converted(withCurvesOnThreads) ||
        withCurves.figures.curvesReplaced != withCurvesOnThreads.figures.curvesReplaced ||
        withCurves.figures.curvesUnprovable != withCurvesOnThreads.figures.curvesUnprovable)
        std::abort();

    // Polylines longer than the window, read, searched and written a few vertices at a time (and read
    // again from the input to be written): the bytes and figures of the whole polyline's search.
    const auto window = static_cast<std::int32_t>(1 + size % 7);
    auto sameFigures = [](const ConversionResult& a, const ConversionResult& b) {
        return converted(a) == converted(b) && a.figures.arcRuns == b.figures.arcRuns &&
               a.figures.verticesBefore == b.figures.verticesBefore &&
               a.figures.verticesAfter == b.figures.verticesAfter &&
               a.figures.polylines == b.figures.polylines;
    };
    if (!sameFigures(convertArcs(bytes, oneThread, progress, ArcFinding::AsSet, {}, window), arcs))
        std::abort();
    // The exact arc test: whole, in windows (a closed polyline's halves read again), and in stretches on
    // three threads with windows.
    ConversionSettings exact = oneThread;
    exact.exactArcs = true;
    const ConversionResult exactWhole = convertArcs(bytes, exact, progress, ArcFinding::AsSet);
    if (!sameFigures(convertArcs(bytes, exact, progress, ArcFinding::AsSet, {}, window), exactWhole))
        std::abort();
    ConversionSettings exactThreads = exact;
    exactThreads.jobs = 3;
    if (!sameFigures(convertArcs(bytes, exactThreads, progress, ArcFinding::AsSet, {}, window, 1 + size % 53),
                     exactWhole))
        std::abort();

    // Lines to polylines and polyline joining, indexed and literal join passes: both must write the same
    // bytes.
    const std::string chained = converted(convertLines(bytes, oneThread, progress, JoinMethod::Indexed));
    if (chained != converted(convertLines(bytes, oneThread, progress, JoinMethod::Literal)))
        std::abort();
    // Read and written in stretches of a few bytes on three threads: the same bytes as one walk.
    if (chained !=
        converted(convertLines(bytes, threeThreads, progress, JoinMethod::Indexed, {}, 1 + size % 53)))
        std::abort();
    const std::string joined = converted(convertPolylines(bytes, settings, progress, JoinMethod::Indexed));
    if (joined != converted(convertPolylines(bytes, settings, progress, JoinMethod::Literal)))
        std::abort();
    // The joining on one thread, and in stretches of a few bytes on three: the same bytes.
    if (joined != converted(convertPolylines(bytes, oneThread, progress, JoinMethod::Indexed)) ||
        joined != converted(convertPolylines(
                      bytes, threeThreads, progress, JoinMethod::Indexed, {}, 1 + size % 53)))
        std::abort();
    // The joining on outlines and on the whole polyline model: both must write the same bytes.
    if (joined != converted(convertPolylinesWithModel(bytes, settings, progress, JoinMethod::Indexed)))
        std::abort();
    // The outline preparation: whatever the input, it ends, and a second run writes the same bytes.
    ConversionSettings exactPrepare = settings;
    exactPrepare.exactArcs = true;
    const std::string prepared = converted(prepareOutlines(bytes, exactPrepare, progress));
    if (prepared != converted(prepareOutlines(bytes, exactPrepare, progress)))
        std::abort();
    return 0;
}
