// SPDX-License-Identifier: Apache-2.0
// Vertices kept and detection speed of the sampling test and the exact arc test side by side, at the
// same tolerance (the default 0.1, TestEd = Test2Ed = 100).
//
//   bench_exact_arcs shapes [COUNT] [SEED]   synthetic outlines (bench/Shapes.h) whose arcs are known
//   bench_exact_arcs drawings FILE...        the polylines of real drawings, one line per drawing
//
// The outlines are the ones bench_convert1 converts: circles, slots, rounded rectangles, gears and
// S-curves cut into segments of 0.75 to 5 degrees, a quarter of them with noise of 0.01. Each was made
// of a known number of arcs and straight pieces, so the fewest vertices any method can keep is known:
// one more than the pieces. Only the detection is timed (no reading or writing).
#include "Shapes.h"
#include "basics/ConversionSettings.h"
#include "basics/Reporter.h"
#include "conversions/Convert.h"

#include "drawing/PolylineReader.h"
#include "geometry/ArcDetection.h"
#include "geometry/ExactArcs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ostrelo;
using ostrelo::bench::Point;
using ostrelo::bench::ShapeMaker;

namespace {

tpoly polylineOf(const std::vector<Point>& points) {
    tpoly poly;
    poly.ps.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        poly.ps[i].x = points[i].x;
        poly.ps[i].y = points[i].y;
    }
    poly.anzp = static_cast<std::int32_t>(points.size());
    return poly;
}

struct Tally {
    long long vertices = 0;
    long long kept = 0;
    double seconds = 0;
};

// Detects on a copy of every polyline, adding up what is kept and the time the detection took.
template <class Detect> void detectAll(std::vector<tpoly> polys, Tally& tally, Detect detect) {
    const auto start = std::chrono::steady_clock::now();
    for (tpoly& poly : polys) {
        tally.vertices += poly.anzp;
        tally.kept += detect(poly);
    }
    tally.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const ConversionSettings defaults{};

std::int32_t sampled(tpoly& poly) {
    return takesArcs(poly) ? detectArcRuns(poly, arcTestSettings(defaults)) : poly.anzp;
}
std::int32_t exact(tpoly& poly) {
    return takesArcs(poly) ? detectArcRunsExact(poly, exactArcSettings(defaults)) : poly.anzp;
}

void printRow(const char* name,
              long long count,
              long long vertices,
              long long minimum,
              const Tally& s,
              const Tally& e) {
    std::printf("| %-18s | %6lld | %9lld | %8lld | %8lld (%5.1f %%) | %8lld (%5.1f %%) | %5.2f | %4.2f |\n",
                name,
                count,
                vertices,
                minimum,
                s.kept,
                100.0 * s.kept / vertices,
                e.kept,
                100.0 * e.kept / vertices,
                minimum > 0 ? static_cast<double>(e.kept) / minimum : 0.0,
                static_cast<double>(e.kept) / s.kept);
}

int shapes(int count, unsigned seed) {
    const char* names[] = {"circle", "slot", "rounded rectangle", "gear", "S-curve"};
    // ShapeMaker picks the kind itself: sort its shapes by the kind it made, told by the pieces.
    std::vector<tpoly> byKind[5];
    long long minimum[5] = {};
    ShapeMaker maker(seed);
    for (int i = 0; i < count; ++i) {
        const std::vector<Point> points = maker.arcShape(maker.uniform(0, 2000), maker.uniform(0, 2000));
        // A circle and an S-curve both have two pieces; the S-curve's ends lie apart.
        const bool endsMeet =
            std::hypot(points.front().x - points.back().x, points.front().y - points.back().y) < 0.1;
        const int kind = maker.truePieces == 2   ? (endsMeet ? 0 : 4)
                         : maker.truePieces == 4 ? 1
                         : maker.truePieces == 8 ? 2
                                                 : 3;
        byKind[kind].push_back(polylineOf(points));
        minimum[kind] += maker.truePieces + 1;
    }
    std::printf("| shape              | shapes |  vertices |  minimum |   sampling test kept |      exact "
                "test kept | exact / min | exact / sampling |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    Tally allSampled, allExact;
    long long allMinimum = 0, allShapes = 0;
    for (int kind = 0; kind < 5; ++kind) {
        Tally s, e;
        detectAll(byKind[kind], s, sampled);
        detectAll(byKind[kind], e, exact);
        printRow(names[kind], static_cast<long long>(byKind[kind].size()), s.vertices, minimum[kind], s, e);
        allSampled.vertices += s.vertices, allSampled.kept += s.kept, allSampled.seconds += s.seconds;
        allExact.vertices += e.vertices, allExact.kept += e.kept, allExact.seconds += e.seconds;
        allMinimum += minimum[kind];
        allShapes += static_cast<long long>(byKind[kind].size());
    }
    printRow("all", allShapes, allSampled.vertices, allMinimum, allSampled, allExact);
    std::printf("\ndetection alone: sampling test %.0f vertices/s, exact test %.0f vertices/s\n",
                allSampled.vertices / allSampled.seconds,
                allExact.vertices / allExact.seconds);
    return 0;
}

int drawings(const std::vector<std::string>& paths) {
    std::printf("| drawing | polylines | vertices | sampling test kept | exact test kept |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    for (const std::string& path : paths) {
        Drawing drawing;
        if (drawing.text.load(path) != DxfText::LoadResult::Ok || !LoadDxf(drawing) || drawing.polys.empty())
            continue;
        Tally s, e;
        detectAll(drawing.polys, s, sampled);
        detectAll(drawing.polys, e, exact);
        const std::size_t slash = path.find_last_of('/');
        std::printf("| %s | %zu | %lld | %lld (%.1f %%) | %lld (%.1f %%) |\n",
                    path.substr(slash == std::string::npos ? 0 : slash + 1).c_str(),
                    drawing.polys.size(),
                    s.vertices,
                    s.kept,
                    100.0 * s.kept / s.vertices,
                    e.kept,
                    100.0 * e.kept / e.vertices);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "shapes")
        return shapes(args.size() > 1 ? std::atoi(argv[2]) : 2000, args.size() > 2 ? std::atoi(argv[3]) : 1);
    if (args.size() > 1 && args[0] == "drawings")
        return drawings({args.begin() + 1, args.end()});
    std::fprintf(stderr,
                 "usage: bench_exact_arcs shapes [COUNT] [SEED]\n"
                 "       bench_exact_arcs drawings FILE...\n");
    return 2;
}
