// Benchmark of the arc conversion: makes synthetic drawings and converts them with the fast or the
// literal arc test, printing time, MB/s, vertices/s and peak memory.
//
//   bench_convert1 make arcs|straight lwpolyline|polyline MEGABYTES OUT.dxf [SEED]
//   bench_convert1 convert fast|literal|copy IN.dxf OUT.dxf   (copy: no arc test, the floor)
//
// The drawings imitate what CAM users bring: outlines of arcs and straight pieces cut into short
// segments (circles, slots, rounded rectangles, gear teeth, S-curves), some with noise, in R12 POLYLINE
// or R2000 LWPOLYLINE form. bench/run_convert1.sh runs the whole comparison.
#include "geometry/Convert.h"
#include "localisation/MessageNumbers.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace ostrelo;

namespace {

struct Point {
    double x, y;
};

class ShapeMaker {
public:
    explicit ShapeMaker(unsigned seed) : m_random(seed) {}

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_random); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // Appends an arc from angle a0 to a1 (degrees) around (cx, cy), cut into pieces of about `step` degrees.
    void arc(std::vector<Point>& pts, double cx, double cy, double r, double a0, double a1, double step) {
        const int n = std::max(3, static_cast<int>(std::fabs(a1 - a0) / step));
        for (int i = pts.empty() ? 0 : 1; i <= n; ++i) {
            const double a = (a0 + (a1 - a0) * i / n) * M_PI / 180;
            pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
    }
    // Appends a straight piece to (x, y), cut into `pieces`.
    void line(std::vector<Point>& pts, double x, double y, int pieces) {
        const Point from = pts.back();
        for (int i = 1; i <= pieces; ++i)
            pts.push_back({from.x + (x - from.x) * i / pieces, from.y + (y - from.y) * i / pieces});
    }

    std::vector<Point> arcShape(double ox, double oy) {
        std::vector<Point> pts;
        const double step = uniform(1.5, 5);
        const double r = uniform(5, 40);
        switch (pick(5)) {
        case 0: // circle
            arc(pts, ox, oy, r, 0, 360, step);
            break;
        case 1: { // slot: two half circles joined by straight sides
            const double length = uniform(20, 80);
            arc(pts, ox, oy, r / 2, 90, 270, step);
            line(pts, ox + length, oy - r / 2, 4);
            arc(pts, ox + length, oy, r / 2, -90, 90, step);
            line(pts, ox, oy + r / 2, 4);
            break;
        }
        case 2: { // rounded rectangle
            const double w = uniform(30, 90), h = uniform(20, 60), c = uniform(3, 10);
            arc(pts, ox + w - c, oy + c, c, -90, 0, step);
            line(pts, ox + w, oy + h - c, 3);
            arc(pts, ox + w - c, oy + h - c, c, 0, 90, step);
            line(pts, ox + c, oy + h, 3);
            arc(pts, ox + c, oy + h - c, c, 90, 180, step);
            line(pts, ox, oy + c, 3);
            arc(pts, ox + c, oy + c, c, 180, 270, step);
            line(pts, ox + w - c, oy, 3);
            break;
        }
        case 3: { // gear: tooth tips on an outer circle, roots on an inner one, straight flanks
            const int teeth = 8 + pick(16);
            const double tooth = 360.0 / teeth;
            for (int t = 0; t < teeth; ++t) {
                const double a = t * tooth;
                arc(pts, ox, oy, r, a, a + tooth * 0.4, step / 2);
                const double b = (a + tooth * 0.5) * M_PI / 180;
                line(pts, ox + 0.8 * r * std::cos(b), oy + 0.8 * r * std::sin(b), 2);
                arc(pts, ox, oy, 0.8 * r, a + tooth * 0.5, a + tooth * 0.9, step / 2);
                const double c = (a + tooth) * M_PI / 180;
                line(pts, ox + r * std::cos(c), oy + r * std::sin(c), 2);
            }
            break;
        }
        default: // S-curve: two arcs turning opposite ways
            arc(pts, ox, oy, r, 180, 0, step);
            arc(pts, ox + 2 * r, oy, r, 180, 360, step);
            break;
        }
        if (pick(4) == 0) // noise of a digitised outline, well inside the default tolerance
            for (Point& p : pts)
                p.x += uniform(-0.01, 0.01), p.y += uniform(-0.01, 0.01);
        return pts;
    }

    // Outlines without arc runs: random walks of straight segments and straight pieces cut into segments.
    std::vector<Point> straightShape(double ox, double oy) {
        std::vector<Point> pts{{ox, oy}};
        const int n = 20 + pick(200);
        double heading = uniform(0, 2 * M_PI);
        for (int i = 0; i < n; ++i) {
            heading += uniform(0.6, 2.4) * (pick(2) ? 1 : -1);
            const double length = uniform(0.5, 5);
            pts.push_back({pts.back().x + length * std::cos(heading), pts.back().y + length * std::sin(heading)});
        }
        return pts;
    }

private:
    std::mt19937_64 m_random;
};

void writeNumber(std::string& out, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    out += buffer;
}

int make(const std::string& kind, const std::string& form, double megabytes, const char* path, unsigned seed) {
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
        std::vector<Point> pts = kind == "arcs" ? maker.arcShape(ox, oy) : maker.straightShape(ox, oy);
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

std::int64_t verticesSeen = 0;
ArcRunDetector chosenDetector = &detectArcRuns;
// Reading and writing alone: what the conversion costs without any arc test.
std::int32_t detectNothing(tpoly& poly, const ArcTestSettings&) { return poly.anzp; }
std::int32_t countingDetector(tpoly& poly, const ArcTestSettings& settings) {
    verticesSeen += poly.anzp;
    return chosenDetector(poly, settings);
}

int convert(const std::string& which, const char* in, const char* out) {
    chosenDetector = which == "literal" ? &detectArcRunsLiteral : which == "copy" ? &detectNothing : &detectArcRuns;
    const auto start = std::chrono::steady_clock::now();
    DxfText text;
    if (text.load(in) != DxfText::LoadResult::Ok) {
        std::fprintf(stderr, "cannot read %s\n", in);
        return 1;
    }
    const double megabytes = text.bytes().size() / 1e6;
    OutputFile output;
    if (!output.open(out)) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    convertArcs(text, ConversionSettings{}, output, &countingDetector);
    if (!output.commit()) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-8s %8.1f MB %10lld vertices, %8.3f s %8.1f MB/s %12.0f vertices/s %8.1f MB peak\n",
                which.c_str(),
                megabytes,
                static_cast<long long>(verticesSeen),
                seconds,
                megabytes / seconds,
                verticesSeen / seconds,
                usage.ru_maxrss / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 5 && args[0] == "make")
        return make(args[1], args[2], std::atof(args[3].c_str()), argv[5], args.size() > 5 ? std::atoi(argv[6]) : 1);
    if (args.size() == 4 && args[0] == "convert")
        return convert(args[1], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: bench_convert1 make arcs|straight lwpolyline|polyline MEGABYTES OUT [SEED]\n"
                 "       bench_convert1 convert fast|literal|copy IN OUT\n");
    return 2;
}
