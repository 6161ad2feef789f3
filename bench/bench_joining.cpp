// SPDX-License-Identifier: Apache-2.0
// Benchmark of the line chaining (convert2) and the polyline joining (convert3): makes drawings of
// shuffled chains and times a conversion (load, the step, the write) with the indexed or the literal
// join passes, printing seconds, records per second (LINEs chained, polylines read) and peak memory.
//
//   bench_joining make lines COUNT OUT.dxf [SEED]      COUNT LINEs in chains, shuffled; also OUT.dxf.segments
//   bench_joining make polylines COUNT OUT.dxf [SEED]  COUNT short LWPOLYLINEs in chains, shuffled
//   bench_joining convert2|convert3 indexed|literal IN.dxf OUT.dxf
//
// bench/run_joining.sh runs the whole comparison (with GEOS's line merger and cp). The drawings imitate
// an exported outline drawing at its worst for the passes: every chain cut into its segments (random
// walks of 1 to 200 pieces, 0.5 to 5 units long, in a 10,000-unit square) and the pieces in random file
// order, so that the literal passes cannot profit from any order. Neighbouring pieces share their end
// point's text exactly, as CAD programs write them, so GEOS merges what the passes join.
#include "TimedStep.h"
#include "conversions/convert2.h"
#include "conversions/convert3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace ostrelo;

namespace {

struct Point {
    double x, y;
};

// Random walks: each chain a list of points with exactly the text of its neighbours' ends.
std::vector<std::vector<Point>>
makeChains(std::size_t pieces, std::mt19937_64& random, int minPieces, int maxPieces) {
    std::uniform_real_distribution<double> area(0, 10000), length(0.5, 5), turn(-1.2, 1.2);
    std::uniform_int_distribution<int> count(minPieces, maxPieces);
    std::vector<std::vector<Point>> chains;
    std::size_t made = 0;
    while (made < pieces) {
        const int n =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count(random)), pieces - made));
        std::vector<Point> chain{{area(random), area(random)}};
        double heading = area(random);
        for (int i = 0; i < n; ++i) {
            heading += turn(random);
            const double step = length(random);
            // Rounded to the six decimals written, so that a point's text is the same at both pieces.
            const double x = std::round((chain.back().x + step * std::cos(heading)) * 1e6) / 1e6;
            const double y = std::round((chain.back().y + step * std::sin(heading)) * 1e6) / 1e6;
            chain.push_back({x, y});
        }
        made += static_cast<std::size_t>(n);
        chains.push_back(std::move(chain));
    }
    return chains;
}

void number(std::string& out, double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.6f\n", v);
    out += buffer;
}

std::string header() {
    return "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$HANDSEED\n  5\nFFFFF\n  0\nENDSEC\n"
           "  0\nSECTION\n  2\nENTITIES\n";
}

bool writeFileBytes(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool ok = file && std::fwrite(data, 1, size, file) == size;
    return (file && std::fclose(file) == 0) && ok;
}

int makeLines(std::size_t count, const std::string& path, unsigned seed) {
    std::mt19937_64 random(seed);
    const auto chains = makeChains(count, random, 1, 200);
    struct Segment {
        Point a, b;
    };
    std::vector<Segment> segments;
    for (const auto& chain : chains)
        for (std::size_t i = 1; i < chain.size(); ++i)
            segments.push_back({chain[i - 1], chain[i]});
    std::shuffle(segments.begin(), segments.end(), random);
    std::string out = header();
    char handle[32];
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::snprintf(handle, sizeof handle, "%zX", i + 0x100);
        out += "  0\nLINE\n  5\n";
        out += handle;
        out += "\n330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbLine\n 10\n";
        number(out, segments[i].a.x);
        out += " 20\n";
        number(out, segments[i].a.y);
        out += " 30\n0.0\n 11\n";
        number(out, segments[i].b.x);
        out += " 21\n";
        number(out, segments[i].b.y);
        out += " 31\n0.0\n";
    }
    out += "  0\nENDSEC\n  0\nEOF\n";
    // The same segments for GEOS: x0, y0, x1, y1 as doubles, in file order.
    std::vector<double> raw;
    for (const Segment& s : segments)
        raw.insert(raw.end(), {s.a.x, s.a.y, s.b.x, s.b.y});
    if (!writeFileBytes(path, out.data(), out.size()) ||
        !writeFileBytes(path + ".segments", raw.data(), raw.size() * sizeof(double))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %.1f MB, %zu LINEs in %zu chains\n",
                path.c_str(),
                out.size() / 1e6,
                segments.size(),
                chains.size());
    return 0;
}

int makePolylines(std::size_t count, const std::string& path, unsigned seed) {
    std::mt19937_64 random(seed);
    // Chains of 1 to 40 polylines of 1 to 4 segments each.
    std::uniform_int_distribution<int> perChain(1, 40), perPolyline(1, 4);
    std::vector<std::vector<Point>> polylines;
    while (polylines.size() < count) {
        const int n = perChain(random);
        const auto walk = makeChains(160, random, 160, 160).front();
        std::size_t at = 0;
        for (int p = 0; p < n && polylines.size() < count && at + 1 < walk.size(); ++p) {
            const std::size_t to =
                std::min(walk.size() - 1, at + static_cast<std::size_t>(perPolyline(random)));
            polylines.emplace_back(walk.begin() + static_cast<std::ptrdiff_t>(at),
                                   walk.begin() + static_cast<std::ptrdiff_t>(to) + 1);
            at = to;
        }
    }
    std::shuffle(polylines.begin(), polylines.end(), random);
    std::string out = header();
    char handle[32];
    for (std::size_t i = 0; i < polylines.size(); ++i) {
        std::snprintf(handle, sizeof handle, "%zX", i + 0x100);
        out += "  0\nLWPOLYLINE\n  5\n";
        out += handle;
        out += "\n330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbPolyline\n 90\n" +
               std::to_string(polylines[i].size()) + "\n 70\n0\n";
        for (const Point& p : polylines[i]) {
            out += " 10\n";
            number(out, p.x);
            out += " 20\n";
            number(out, p.y);
        }
    }
    out += "  0\nENDSEC\n  0\nEOF\n";
    if (!writeFileBytes(path, out.data(), out.size())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %.1f MB, %zu LWPOLYLINEs\n", path.c_str(), out.size() / 1e6, polylines.size());
    return 0;
}

int convert(const std::string& which, const std::string& method, const char* in, const char* out) {
    const JoinMethod joinMethod = method == "literal" ? JoinMethod::Literal : JoinMethod::Indexed;
    const bool lines = which == "convert2";
    NoProgress progress;
    const std::optional<bench::TimedStep> timed = bench::timeStep(in, out, [&](std::string_view bytes) {
        return lines ? convertLines(bytes, ConversionSettings{}, progress, joinMethod)
                     : convertPolylines(bytes, ConversionSettings{}, progress, joinMethod);
    });
    if (!timed)
        return 1;
    const ConversionFigures& figures = timed->result.figures;
    const std::int64_t records = lines ? figures.linesChained : figures.polylines;
    const std::int64_t written = lines ? figures.polylinesMade : figures.polylines - figures.polylinesJoined;
    std::printf("%s %s: %.1f MB, %lld records, %lld written, %.3f s, %.0f records/s, %.1f MB peak\n",
                which.c_str(),
                method.c_str(),
                timed->megabytes,
                static_cast<long long>(records),
                static_cast<long long>(written),
                timed->seconds,
                static_cast<double>(records) / timed->seconds,
                timed->peakMegabytes);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "make") {
        const auto count = static_cast<std::size_t>(std::atof(args[2].c_str()));
        const unsigned seed = args.size() > 4 ? static_cast<unsigned>(std::atoi(args[4].c_str())) : 1;
        if (args[1] == "lines")
            return makeLines(count, args[3], seed);
        if (args[1] == "polylines")
            return makePolylines(count, args[3], seed);
    }
    if (args.size() == 4 && (args[0] == "convert2" || args[0] == "convert3"))
        return convert(args[0], args[1], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: bench_joining make lines|polylines COUNT OUT.dxf [SEED]\n"
                 "       bench_joining convert2|convert3 indexed|literal IN.dxf OUT.dxf\n");
    return 2;
}
