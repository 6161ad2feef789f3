// Micro-benchmark of the arc detection alone: vertices per second of detectArcRuns (the fast arc test)
// and of detectArcRunsLiteral on the same synthetic polylines, and their ratio.
//
//   arc_detection_bench [VERTICES]
//
// The polylines are built in memory, with coordinates rounded to six decimals as a DXF file holds
// them, so that straight pieces give the huge circles that rounding produces in real drawings:
// outlines of arcs and straight pieces cut into short segments (circles, slots, rounded rectangles,
// gear teeth, S-curves), some with the noise of a digitised outline; long straight lines cut into
// pieces; random zigzags without any arc. Default settings: tolerance 0.1, 100 arc and 100 segment
// divisions. The literal test runs on a prefix of each set only (it is slower by orders of magnitude),
// and the fast one is timed on that same prefix for the ratio; their marks are compared there.
// Times are the process's CPU time, which other work on a shared machine disturbs less than the clock.
#include "geometry/ArcDetection.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace ostrelo;

namespace {

constexpr double pi = 3.141592653589793;

class ShapeMaker {
  public:
    explicit ShapeMaker(unsigned seed) : m_random(seed) {}

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_random); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    void arc(tpoly& poly, double cx, double cy, double r, double a0, double a1, double step) {
        const int n = std::max(3, static_cast<int>(std::fabs(a1 - a0) / step));
        for (int i = poly.ps.empty() ? 0 : 1; i <= n; ++i) {
            const double a = (a0 + (a1 - a0) * i / n) * pi / 180;
            add(poly, cx + r * std::cos(a), cy + r * std::sin(a));
        }
    }
    void line(tpoly& poly, double x, double y, int pieces) {
        const double fx = poly.ps.back().x;
        const double fy = poly.ps.back().y;
        for (int i = 1; i <= pieces; ++i) {
            add(poly, fx + (x - fx) * i / pieces, fy + (y - fy) * i / pieces);
        }
    }

    tpoly arcShape() {
        tpoly poly;
        const double ox = uniform(0, 2000);
        const double oy = uniform(0, 2000);
        const double step = uniform(1.5, 5);
        const double r = uniform(5, 40);
        switch (pick(5)) {
        case 0:
            arc(poly, ox, oy, r, 0, 360, step);
            break;
        case 1: {
            const double length = uniform(20, 80);
            arc(poly, ox, oy, r / 2, 90, 270, step);
            line(poly, ox + length, oy - r / 2, 4);
            arc(poly, ox + length, oy, r / 2, -90, 90, step);
            line(poly, ox, oy + r / 2, 4);
            break;
        }
        case 2: {
            const double w = uniform(30, 90);
            const double h = uniform(20, 60);
            const double c = uniform(3, 10);
            arc(poly, ox + w - c, oy + c, c, -90, 0, step);
            line(poly, ox + w, oy + h - c, 3);
            arc(poly, ox + w - c, oy + h - c, c, 0, 90, step);
            line(poly, ox + c, oy + h, 3);
            arc(poly, ox + c, oy + h - c, c, 90, 180, step);
            line(poly, ox, oy + c, 3);
            arc(poly, ox + c, oy + c, c, 180, 270, step);
            line(poly, ox + w - c, oy, 3);
            break;
        }
        case 3: {
            const int teeth = 8 + pick(16);
            const double tooth = 360.0 / teeth;
            for (int t = 0; t < teeth; ++t) {
                const double a = t * tooth;
                arc(poly, ox, oy, r, a, a + tooth * 0.4, step / 2);
                const double b = (a + tooth * 0.5) * pi / 180;
                line(poly, ox + 0.8 * r * std::cos(b), oy + 0.8 * r * std::sin(b), 2);
                arc(poly, ox, oy, 0.8 * r, a + tooth * 0.5, a + tooth * 0.9, step / 2);
                const double c = (a + tooth) * pi / 180;
                line(poly, ox + r * std::cos(c), oy + r * std::sin(c), 2);
            }
            break;
        }
        default:
            arc(poly, ox, oy, r, 180, 0, step);
            arc(poly, ox + 2 * r, oy, r, 180, 360, step);
            break;
        }
        if (pick(4) == 0) {
            for (Tmypoi& v : poly.ps) {
                v.x = rounded(v.x + uniform(-0.01, 0.01));
                v.y = rounded(v.y + uniform(-0.01, 0.01));
            }
        }
        return finish(poly);
    }

    tpoly straightLines() {
        tpoly poly;
        add(poly, uniform(0, 2000), uniform(0, 2000));
        for (int side = 0; side < 4; ++side) {
            const double heading = uniform(0, 2 * pi);
            const double length = uniform(10, 200);
            line(poly,
                 poly.ps.back().x + length * std::cos(heading),
                 poly.ps.back().y + length * std::sin(heading),
                 5 + pick(60));
        }
        return finish(poly);
    }

    tpoly zigzag() {
        tpoly poly;
        add(poly, uniform(0, 2000), uniform(0, 2000));
        double heading = uniform(0, 2 * pi);
        const int n = 20 + pick(200);
        for (int i = 0; i < n; ++i) {
            heading += uniform(0.6, 2.4) * (pick(2) ? 1 : -1);
            const double length = uniform(0.5, 5);
            add(poly,
                poly.ps.back().x + length * std::cos(heading),
                poly.ps.back().y + length * std::sin(heading));
        }
        return finish(poly);
    }

  private:
    static double rounded(double v) { return std::round(v * 1e6) / 1e6; }
    static void add(tpoly& poly, double x, double y) {
        Tmypoi v;
        v.x = rounded(x);
        v.y = rounded(y);
        poly.ps.push_back(v);
    }
    static tpoly finish(tpoly& poly) {
        poly.anzp = static_cast<std::int32_t>(poly.ps.size());
        poly.ps.emplace_back();
        return std::move(poly);
    }
    std::mt19937_64 m_random;
};

using Detector = std::int32_t (*)(tpoly&, const ArcTestSettings&);

// CPU seconds for one pass of the detector over copies of the polylines, which it leaves marked.
double timeDetection(const std::vector<tpoly>& polys, Detector detector, std::vector<tpoly>& marked) {
    marked = polys;
    const ArcTestSettings settings{0.1, 100, 100};
    const std::clock_t start = std::clock();
    for (tpoly& poly : marked) {
        detector(poly, settings);
    }
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

std::int64_t keptCount(const std::vector<tpoly>& polys) {
    std::int64_t kept = 0;
    for (const tpoly& poly : polys) {
        for (std::int32_t i = 0; i < poly.anzp; ++i) {
            kept += poly.ps[i].delit ? 0 : 1;
        }
    }
    return kept;
}

bool sameMarks(const std::vector<tpoly>& a, const std::vector<tpoly>& b) {
    for (std::size_t p = 0; p < a.size(); ++p) {
        for (std::int32_t i = 0; i < a[p].anzp; ++i) {
            const Tmypoi& x = a[p].ps[i];
            const Tmypoi& y = b[p].ps[i];
            if (x.delit != y.delit || x.writebulge != y.writebulge || x.bulge != y.bulge) {
                return false;
            }
        }
    }
    return true;
}

std::int64_t vertexCount(const std::vector<tpoly>& polys) {
    std::int64_t count = 0;
    for (const tpoly& poly : polys) {
        count += poly.anzp;
    }
    return count;
}

void run(const char* name, const std::vector<tpoly>& polys, std::int64_t literalVertices) {
    const std::int64_t vertices = vertexCount(polys);
    std::vector<tpoly> marked;
    const double fastSeconds = timeDetection(polys, &detectArcRuns, marked);
    const std::int64_t kept = keptCount(marked);

    std::vector<tpoly> prefix;
    std::int64_t prefixVertices = 0;
    for (const tpoly& poly : polys) {
        if (prefixVertices >= literalVertices) {
            break;
        }
        prefix.push_back(poly);
        prefixVertices += poly.anzp;
    }
    std::vector<tpoly> markedFast;
    std::vector<tpoly> markedLiteral;
    const double fastPrefixSeconds = timeDetection(prefix, &detectArcRuns, markedFast);
    const double literalSeconds = timeDetection(prefix, &detectArcRunsLiteral, markedLiteral);
    std::printf("%-15s %9lld vertices %5.1f%% kept  fast %9.0f vertices/s  literal %7.0f vertices/s "
                "(first %lld vertices)  ratio %6.0f%s\n",
                name,
                static_cast<long long>(vertices),
                100.0 * kept / vertices,
                vertices / fastSeconds,
                prefixVertices / literalSeconds,
                static_cast<long long>(prefixVertices),
                literalSeconds / fastPrefixSeconds,
                sameMarks(markedFast, markedLiteral) ? "" : "  DIFFERENT MARKS");
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t target = argc > 1 ? std::atoll(argv[1]) : 2000000;
    ShapeMaker maker(1);
    std::vector<tpoly> arcs, straight, zigzags;
    for (std::int64_t n = 0; n < target; n += arcs.back().anzp) {
        arcs.push_back(maker.arcShape());
    }
    for (std::int64_t n = 0; n < target; n += straight.back().anzp) {
        straight.push_back(maker.straightLines());
    }
    for (std::int64_t n = 0; n < target; n += zigzags.back().anzp) {
        zigzags.push_back(maker.zigzag());
    }
    run("arc outlines", arcs, 3000);
    run("straight lines", straight, 3000);
    run("zigzags", zigzags, 20000);
    return 0;
}
