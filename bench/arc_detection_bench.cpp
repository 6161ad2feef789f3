// SPDX-License-Identifier: Apache-2.0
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
#include "Shapes.h"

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

// Polylines from the shared outlines, with coordinates rounded to six decimals as a DXF file holds them.
class ShapeMaker {
  public:
    explicit ShapeMaker(unsigned seed) : m_shapes(seed) {}

    tpoly arcShape() {
        const double ox = m_shapes.uniform(0, 2000);
        const double oy = m_shapes.uniform(0, 2000);
        return polyline(m_shapes.arcShape(ox, oy));
    }
    tpoly straightLines() {
        const double ox = m_shapes.uniform(0, 2000);
        const double oy = m_shapes.uniform(0, 2000);
        return polyline(m_shapes.straightLines(ox, oy));
    }
    tpoly zigzag() {
        const double ox = m_shapes.uniform(0, 2000);
        const double oy = m_shapes.uniform(0, 2000);
        return polyline(m_shapes.zigzag(ox, oy));
    }

  private:
    static double rounded(double v) { return std::round(v * 1e6) / 1e6; }
    static tpoly polyline(const std::vector<bench::Point>& points) {
        tpoly poly;
        for (const bench::Point& p : points) {
            Tmypoi v;
            v.x = rounded(p.x);
            v.y = rounded(p.y);
            poly.ps.push_back(v);
        }
        poly.anzp = static_cast<std::int32_t>(poly.ps.size());
        poly.ps.emplace_back();
        return poly;
    }
    bench::ShapeMaker m_shapes;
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
