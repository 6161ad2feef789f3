// SPDX-License-Identifier: Apache-2.0
// Benchmark of the arc conversion: makes synthetic drawings and converts them with the fast or the
// literal arc test, printing time, MB/s, vertices/s and peak memory.
//
//   bench_convert1 make arcs|straight lwpolyline|polyline MEGABYTES OUT.dxf [SEED]
//   bench_convert1 make circle|spiral VERTICES OUT.dxf
//   bench_convert1 convert fast|literal|exact|copy IN.dxf OUT.dxf   (copy: no arc test, the floor;
//                                                                  exact: the exact arc test)
//   bench_convert1 read IN.dxf   (the pairs and the x and y of every vertex, nothing else; best of 5)
//
// The drawings imitate what CAM users bring: outlines of arcs and straight pieces cut into short
// segments (circles, slots, rounded rectangles, gear teeth, S-curves), some with noise, in R12 POLYLINE
// or R2000 LWPOLYLINE form. The dense drawings are one LWPOLYLINE each, whose arc runs reach thousands
// of segments: a closed circle of radius 1000 cut into VERTICES segments, and a spiral (radius 100 + the
// angle in radians) with its vertices 0.01 apart. They show how the sampling test's cost grows with
// the length of a run. bench/run_convert1.sh runs the whole comparison.
#include "Shapes.h"
#include "TimedStep.h"
#include "conversions/Convert.h"

#include "drawing/DxfText.h"
#include "geometry/ExactArcs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace ostrelo;
using ostrelo::bench::Point;
using ostrelo::bench::ShapeMaker;

namespace {

void writeNumber(std::string& out, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    out += buffer;
}

int make(
    const std::string& kind, const std::string& form, double megabytes, const char* path, unsigned seed) {
    ShapeMaker maker(seed);
    const bool lw = form == "lwpolyline";
    std::string out;
    out += "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\n";
    out += lw ? "AC1015\n" : "AC1009\n";
    out += "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    const std::size_t target = static_cast<std::size_t>(megabytes * 1e6);
    std::size_t vertices = 0;
    int handle = 0x100;
    char buffer[32];
    while (out.size() < target) {
        const double ox = maker.uniform(0, 2000), oy = maker.uniform(0, 2000);
        std::vector<Point> pts = kind == "arcs" ? maker.arcShape(ox, oy) : maker.zigzag(ox, oy);
        vertices += pts.size();
        std::snprintf(buffer, sizeof buffer, "%X", handle++);
        if (lw) {
            out += "  0\nLWPOLYLINE\n  5\n";
            out += buffer;
            out += "\n100\nAcDbEntity\n  8\nOUTLINE\n100\nAcDbPolyline\n 90\n" + std::to_string(pts.size()) +
                   "\n 70\n     0\n";
            for (const Point& p : pts) {
                out += " 10\n";
                writeNumber(out, p.x);
                out += "\n 20\n";
                writeNumber(out, p.y);
                out += '\n';
            }
        } else {
            out += "  0\nPOLYLINE\n  8\nOUTLINE\n 66\n     1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n     0\n";
            for (const Point& p : pts) {
                out += "  0\nVERTEX\n  8\nOUTLINE\n 10\n";
                writeNumber(out, p.x);
                out += "\n 20\n";
                writeNumber(out, p.y);
                out += "\n 30\n0.0\n";
            }
            out += "  0\nSEQEND\n  8\nOUTLINE\n";
        }
    }
    out += "  0\nENDSEC\n  0\nEOF\n";
    std::FILE* file = std::fopen(path, "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::printf("%s: %.1f MB, %zu vertices\n", path, out.size() / 1e6, vertices);
    return 0;
}

// One LWPOLYLINE: a closed circle of radius 1000 in `vertices` segments, or an open spiral whose radius
// is 100 plus its angle (radians), with vertices 0.01 apart along it.
int makeDense(const std::string& kind, long vertices, const char* path) {
    std::string out = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
                      "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n  5\n100\n100\nAcDbEntity\n  8\n0\n"
                      "100\nAcDbPolyline\n 90\n" +
                      std::to_string(vertices) + "\n 70\n     " + (kind == "circle" ? "1" : "0") + "\n";
    double angle = 0;
    for (long i = 0; i < vertices; ++i) {
        double x = 0;
        double y = 0;
        if (kind == "circle") {
            const double a = 2 * M_PI * double(i) / double(vertices);
            x = 1000 * std::cos(a);
            y = 1000 * std::sin(a);
        } else {
            const double radius = 100 + angle;
            x = radius * std::cos(angle);
            y = radius * std::sin(angle);
            angle += 0.01 / std::hypot(radius, 1.0); // the arc length of a small turn: sqrt(r^2 + r'^2)
        }
        out += " 10\n";
        writeNumber(out, x);
        out += "\n 20\n";
        writeNumber(out, y);
        out += '\n';
    }
    out += "  0\nENDSEC\n  0\nEOF\n";
    std::FILE* file = std::fopen(path, "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::printf("%s: %.1f MB, %ld vertices\n", path, out.size() / 1e6, vertices);
    return 0;
}

std::atomic<std::int64_t> verticesSeen = 0; // the arc search runs on several threads

// Counts the vertices of every polyline (read once through for it), then hands it to the finder chosen;
// none: reading and writing alone, what the conversion costs without any arc test.
struct CountingFinder final : ArcFinder {
    const ArcFinder* chosen = nullptr;
    void findRuns(PolylineVertices& vertices, std::vector<ArcRun>& runs) const override {
        vertices.rewind();
        std::int64_t count = vertices.held().anzp;
        while (!vertices.atEnd()) {
            vertices.readOn(vertices.held().anzp);
            count += vertices.held().anzp;
        }
        verticesSeen += count;
        if (chosen)
            chosen->findRuns(vertices, runs);
    }
};

int convert(const std::string& which, const char* in, const char* out) {
    const ConversionSettings defaults;
    const SamplingArcFinder fast(arcTestSettings(defaults));
    const SamplingArcFinder literal(arcTestSettings(defaults), SamplingArcFinder::Test::Literal);
    const ExactArcFinder exact(exactArcSettings(defaults));
    CountingFinder counting;
    counting.chosen = which == "literal" ? static_cast<const ArcFinder*>(&literal)
                      : which == "copy"  ? nullptr
                      : which == "exact" ? static_cast<const ArcFinder*>(&exact)
                                         : &fast;
    NoProgress progress;
    const std::optional<bench::TimedStep> timed = bench::timeStep(
        in, out, [&](std::string_view bytes) { return convertArcs(bytes, defaults, progress, counting); });
    if (!timed)
        return 1;
    std::printf("%-8s %8.1f MB %10lld vertices, %8.3f s %8.1f MB/s %12.0f vertices/s %8.1f MB peak\n",
                which.c_str(),
                timed->megabytes,
                static_cast<long long>(verticesSeen.load()),
                timed->seconds,
                timed->megabytes / timed->seconds,
                verticesSeen / timed->seconds,
                timed->peakMegabytes);
    return 0;
}

// Reading alone: every pair, and the value of every x and y as a number, on one thread.
int readPairs(const char* in) {
    DxfText text;
    if (text.load(in) != DxfText::LoadResult::Ok) {
        std::fprintf(stderr, "cannot read %s\n", in);
        return 1;
    }
    double best = 0;
    double sum = 0; // kept, so that no number goes unread
    for (int pass = 0; pass < 5; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        PairReader reader(text);
        double value = 0;
        while (!reader.atEnd()) {
            const ReadPair pair = reader.read();
            if ((pair.is(groupcode::X) || pair.is(groupcode::Y)) && parseCoordinate(pair.value, value))
                sum += value;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = pass == 0 ? seconds : std::min(best, seconds);
    }
    std::printf("read     %8.1f MB, %8.3f s %8.1f MB/s (sum %g)\n",
                text.bytes().size() / 1e6,
                best,
                text.bytes().size() / 1e6 / best,
                sum);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "make" && (args[1] == "circle" || args[1] == "spiral"))
        return makeDense(args[1], std::atol(argv[3]), argv[4]);
    if (args.size() >= 5 && args[0] == "make")
        return make(
            args[1], args[2], std::atof(args[3].c_str()), argv[5], args.size() > 5 ? std::atoi(argv[6]) : 1);
    if (args.size() == 2 && args[0] == "read")
        return readPairs(argv[2]);
    if (args.size() == 4 && args[0] == "convert")
        return convert(args[1], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: bench_convert1 make arcs|straight lwpolyline|polyline MEGABYTES OUT [SEED]\n"
                 "       bench_convert1 make circle|spiral VERTICES OUT\n"
                 "       bench_convert1 convert fast|literal|exact|copy IN OUT\n"
                 "       bench_convert1 read IN\n");
    return 2;
}
