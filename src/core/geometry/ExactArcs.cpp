// SPDX-License-Identifier: Apache-2.0
// Exact arc runs: the circle fit, the two-sided test by exact distances, and the greedy growth of runs,
// open, across a closed polyline's closing vertex, and as a whole circle.
//
// Why the test below proves both directions. Let the written arc have centre C, radius R and sweep phi
// from A = V[s] to B = V[e], and let the replaced polyline P run from A to B. The test demands:
//   (1) every vertex lies at a distance rho from C with |rho - R| <= T;
//   (2) every segment's point nearest to C (where that lies inside the segment) is at rho >= R - T;
//   (3) every segment a->b has (a - C).(b - C) > 0: it turns less than a quarter circle seen from C and
//       does not pass C, so the direction of P seen from C has a continuous unwrapped angle;
//   (4) that angle, counted from A's direction the way the arc turns, stays within [0, |phi|] at every
//       vertex and ends at |phi| (not at |phi| plus whole circles).
// Along a segment rho is convex, so by (1) and (2) every point of P has |rho - R| <= T. A segment's
// directions lie between those of its ends, so by (3) and (4) every point of P lies in the arc's angular
// span, where its distance from the arc is |rho - R| <= T: the segments lie within T of the arc.
// Conversely, every direction of the arc is taken by some point p of P (intermediate values), and the
// arc point q in that direction is |rho - R| <= T away from p: the arc lies within T of the segments.
// When every segment turns the arc's way, (4) needs no angles: the turns add up to |phi| plus whole
// circles, and each turn is at most pi / 2 times its sine, so sines adding up to less than 4 leave no
// room for a whole circle. A run that steps back along the arc by more than a tenth of the tolerance
// folds back and is refused; smaller steps back are digitising noise (lettering in
// corpus/librecad--A4H.dxf has them). A straight run (bulge 0) is the same with distances from the
// chord's line and positions along the chord: every vertex within T of the line and between the chord's
// ends. Sampling plays no part in either proof; the numbers are computed in the chord's own frame, where
// even a nearly flat arc keeps its small differences (rho^2 - R^2 = x^2 + y^2 - h^2 - 2 y t, exact terms
// of the coordinates relative to the chord's middle), so rounding moves a distance by about 1e-15 of
// the coordinates' size.
#include "geometry/ExactArcs.h"

#include "basics/FileKind.h"

#include "drawing/DxfText.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrelo {

ExactArcSettings exactArcSettings(const ConversionSettings& settings) {
    return {settings.AbweichEd, DecimalLimit{settings.LimitDecimalCheck, settings.limitDecimals()}};
}

namespace {

constexpr double pi = std::numbers::pi;
// The longest step back along a run, as a share of the tolerance, that is not a fold-back.
constexpr double noiseShare = 0.1;

struct Point {
    double x;
    double y;
};

// Judges runs of a sequence of points and keeps its scratch space between them.
class RunJudge {
  public:
    explicit RunJudge(const ExactArcSettings& settings) : m_settings(settings) {}

    // Whether points[s..e] may be written as one segment from points[s] to points[e]; sets the bulge.
    bool accepts(const Point* points, std::int32_t s, std::int32_t e, double& bulge);
    const ExactArcSettings& settings() const { return m_settings; }

  private:
    bool arcHolds(std::int32_t last, double h, double bulge) const;
    bool candidateHolds(std::int32_t last, double h, double bulge, double& written) const;

    ExactArcSettings m_settings;
    std::vector<double> m_x; // the run's points in the chord's frame: x along the chord from its middle
    std::vector<double> m_y; // y to the chord's left
};

bool RunJudge::accepts(const Point* points, std::int32_t s, std::int32_t e, double& bulge) {
    const double tolerance = m_settings.maxDeviation;
    const Point a = points[s];
    const Point b = points[e];
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double chordSquared = dx * dx + dy * dy;
    // A run that returns to its start has no chord: no one segment can replace it.
    if (!(chordSquared > 0) || !std::isfinite(chordSquared) || !(tolerance >= 0))
        return false;
    const double chord = std::sqrt(chordSquared);
    const double h = chord / 2;
    const double ux = dx / chord;
    const double uy = dy / chord;
    const double mx = a.x + dx / 2;
    const double my = a.y + dy / 2;
    const std::int32_t last = e - s;
    m_x.resize(static_cast<std::size_t>(last) + 1);
    m_y.resize(static_cast<std::size_t>(last) + 1);
    bool straight = true;
    double farthestX = -h; // how far along the chord the run has come
    double yg = 0;         // sums of the least-squares fit
    double gg = 0;
    for (std::int32_t j = 0; j <= last; ++j) {
        double x;
        double y;
        if (j == 0 || j == last) {
            // The ends are where the written segment starts and ends.
            x = j == 0 ? -h : h;
            y = 0;
        } else {
            const double qx = points[s + j].x - mx;
            const double qy = points[s + j].y - my;
            x = qx * ux + qy * uy;
            y = qy * ux - qx * uy;
            // The circle through both ends with centre (0, t) is x^2 + y^2 - h^2 - 2 y t = 0, linear in
            // 1 / t: least squares over the inner vertices in that form stays defined as the run flattens.
            const double g = x * x + y * y - h * h;
            yg += y * g;
            gg += g * g;
        }
        m_x[j] = x;
        m_y[j] = y;
        if (!(std::fabs(y) <= tolerance) || !(x >= -h && x <= h) || farthestX - x > noiseShare * tolerance)
            straight = false;
        farthestX = std::max(farthestX, x);
    }
    if (straight) {
        bulge = 0;
        return true;
    }
    // The least-squares circle among those through both ends: centre (0, t) with 1 / t = 2 yg / gg.
    const double inverseT = 2 * yg / gg;
    if (!(inverseT != 0) || !std::isfinite(inverseT))
        return false;
    const double t = 1 / inverseT;
    // Which way the run turns around that centre: the sum of the segments' cross products.
    double shoelace = 0;
    for (std::int32_t j = 0; j < last; ++j)
        shoelace += m_x[j] * m_y[j + 1] - m_y[j] * m_x[j + 1];
    const double turning = shoelace + 2 * h * t;
    if (!(turning != 0))
        return false;
    // The bulges of the two arcs of that circle: b^2 + 2 (t / h) b - 1 = 0, the shorter arc's root
    // computed without cancellation; the bulge's sign is the turn (positive: counterclockwise).
    const double ratio = t / h;
    const double shorter = 1 / (ratio + std::copysign(std::sqrt(ratio * ratio + 1), ratio));
    const double fitted = (turning > 0) == (shorter > 0) ? shorter : -1 / shorter;
    return candidateHolds(last, h, fitted, bulge);
}

// The bulge as the writer puts it out (with the decimal limit: cut to its decimals, or one step further
// from zero, whichever holds), judged as written.
bool RunJudge::candidateHolds(std::int32_t last, double h, double fitted, double& written) const {
    if (!std::isfinite(fitted))
        return false;
    if (!m_settings.limit.LimitDecimalCheckchecked) {
        written = fitted;
        return arcHolds(last, h, fitted);
    }
    double cut = 0;
    if (!parseCoordinate(myfloattostr(fitted, m_settings.limit), cut))
        return false;
    const int decimals = m_settings.limit.LimitDecimalEdvalue;
    // The next value the writer can put out, one step further from zero: the cut of a number half a
    // step beyond it.
    const double beyond =
        decimals >= 0 && decimals <= 15 ? cut + std::copysign(1.5 * std::pow(10.0, -decimals), fitted) : cut;
    for (const double candidate : {cut, beyond}) {
        double shown = 0;
        // Judged as the writer puts it out, and as a reader reads that back.
        if (parseCoordinate(myfloattostr(candidate, m_settings.limit), shown) && arcHolds(last, h, shown)) {
            written = shown;
            return true;
        }
    }
    return false;
}

// Conditions (1) to (4) of the proof at the top, for the arc from (-h, 0) to (h, 0) with this bulge.
bool RunJudge::arcHolds(std::int32_t last, double h, double bulge) const {
    if (!(std::fabs(bulge) >= smallestExactBulge) || !(std::fabs(bulge) <= largestExactBulge))
        return false;
    const double tolerance = m_settings.maxDeviation;
    // The centre (0, t) and radius as every reader computes them from the bulge.
    const double t = h * (1 / bulge - bulge) / 2;
    const double radius = h * (1 + bulge * bulge) / (2 * std::fabs(bulge));
    const double turn = bulge > 0 ? 1 : -1;
    const double innerReach = -tolerance * (2 * radius - tolerance); // rho^2 - R^2 at rho = R - T
    const double* x = m_x.data();
    const double* y = m_y.data();
    double sines = 0;
    bool turnsBack = false;
    double previousRho = 0;
    double previousG = 0;
    for (std::int32_t j = 0; j <= last; ++j) {
        // (1): |rho - R| = |rho^2 - R^2| / (rho + R).
        const double g = x[j] * x[j] + y[j] * y[j] - h * h - 2 * y[j] * t;
        const double rho = std::sqrt(x[j] * x[j] + (y[j] - t) * (y[j] - t));
        if (!(std::fabs(g) <= tolerance * (rho + radius)))
            return false;
        if (j > 0) {
            const std::int32_t i = j - 1;
            const double ax = x[i];
            const double ay = y[i] - t;
            const double cross = (x[i] * y[j] - y[i] * x[j]) + t * (x[j] - x[i]);
            const double dot = ax * x[j] + ay * (y[j] - t);
            // (3)
            if (!(dot > 0))
                return false;
            turnsBack = turnsBack || cross * turn < 0;
            sines += std::fabs(cross) / (previousRho * rho);
            // (2): the nearest point to the centre, at -ad / dd along the segment, when inside it.
            const double sx = x[j] - x[i];
            const double sy = y[j] - y[i];
            const double dd = sx * sx + sy * sy;
            const double ad = ax * sx + ay * sy;
            if (radius > tolerance && ad < 0 && ad + dd > 0 && !(previousG - ad * ad / dd >= innerReach))
                return false;
        }
        previousRho = rho;
        previousG = g;
    }
    // (4) without angles, when every segment turns the arc's way.
    if (!turnsBack && sines < 3.99)
        return true;
    // Otherwise the angles themselves, added up segment by segment; rounding moves them by far less
    // than the slack, which moves a point by less than 1e-12 of the radius.
    const double sweep = 4 * std::atan(std::fabs(bulge));
    const double slack = 1e-12 * (1 + sweep);
    const double backLimit = noiseShare * tolerance / radius;
    double turned = 0;
    double farthest = 0;
    for (std::int32_t j = 1; j <= last; ++j) {
        const std::int32_t i = j - 1;
        const double cross = (x[i] * y[j] - y[i] * x[j]) + t * (x[j] - x[i]);
        const double dot = x[i] * x[j] + (y[i] - t) * (y[j] - t);
        turned += std::atan2(cross * turn, dot);
        if (!(turned >= -slack && turned <= sweep + slack) || farthest - turned > backLimit)
            return false;
        farthest = std::max(farthest, turned);
    }
    return std::fabs(turned - sweep) < pi;
}

struct Run {
    std::int32_t first;
    std::int32_t last;
    double bulge;
};

// The longest run from s that the judge accepts, no further than `limit`: its length doubles while it
// passes, then the first failure is narrowed down by halving, and a few longer runs past it are tried
// too (a fitted circle can fail a run and pass a longer one). Gives s + 1 when no run of two or more
// segments passes. Only the points up to `held` are looked at; the limit may lie beyond them (it is then
// not yet known, and larger than `held`). Returns false, having decided nothing, when the search would
// need a point past `held`.
bool longestRun(
    RunJudge& judge, const Point* points, std::int32_t s, std::int32_t limit, std::int32_t held, Run& best) {
    best = {s, s + 1, 0};
    if (limit < s + 2)
        return true;
    double bulge = 0;
    std::int32_t passed = s + 1;
    std::int32_t failed = limit + 1;
    for (std::int32_t e = s + 2;; e = std::min<std::int32_t>(limit, s + 2 * (e - s))) {
        if (e > held)
            return false;
        if (!judge.accepts(points, s, e, bulge)) {
            failed = e;
            break;
        }
        passed = e;
        best = {s, e, bulge};
        if (e == limit)
            break;
    }
    while (failed - passed > 1) {
        const std::int32_t middle = passed + (failed - passed) / 2;
        if (judge.accepts(points, s, middle, bulge)) {
            passed = middle;
            best = {s, middle, bulge};
        } else {
            failed = middle;
        }
    }
    constexpr std::int32_t lookBeyond = 2;
    for (std::int32_t e = failed + 1; e <= std::min(limit, failed + lookBeyond); ++e) {
        if (e > held)
            return false;
        if (judge.accepts(points, s, e, bulge))
            best = {s, e, bulge};
    }
    return true;
}

// A sequence that ends where it starts (a closed polyline, or an open one whose ends lie within the
// tolerance) as two runs split at the point farthest from the start: a circle becomes two arcs.
// `eachPoint(visit)` calls visit(k, point, arc) for positions 0..last in order (arc: the segment that
// starts there is an arc in the input); `halfPoints(from, to)` gives the points of positions from..to,
// each half asked for once, first half first.
template <class EachPoint, class HalfPoints>
bool twoHalvesOf(
    RunJudge& judge, std::int32_t last, EachPoint eachPoint, HalfPoints halfPoints, std::vector<Run>& runs) {
    if (last < 4)
        return false;
    Point first{};
    Point end{};
    bool arcs = false;
    std::int32_t farthest = 1;
    double farthestSquared = -1;
    eachPoint([&](std::int32_t k, Point point, bool arc) {
        arcs = arcs || (arc && k < last);
        if (k == 0) {
            first = point;
        } else if (k == last) {
            end = point;
        } else {
            const double dx = point.x - first.x;
            const double dy = point.y - first.y;
            if (dx * dx + dy * dy > farthestSquared) {
                farthestSquared = dx * dx + dy * dy;
                farthest = k;
            }
        }
    });
    if (arcs || !(std::hypot(end.x - first.x, end.y - first.y) <= judge.settings().maxDeviation) ||
        farthest < 2 || farthest > last - 2)
        return false;
    double bulges[2] = {0, 0};
    const std::int32_t from[2] = {0, farthest};
    const std::int32_t to[2] = {farthest, last};
    for (int half = 0; half < 2; ++half) {
        if (!judge.accepts(halfPoints(from[half], to[half]), 0, to[half] - from[half], bulges[half]))
            return false;
    }
    runs = {{0, farthest, bulges[0]}, {farthest, last, bulges[1]}};
    return true;
}

// A polyline's points from a start vertex once round (and back to it when the polyline is closed):
// position k is vertex (start + k) % n, read a window at a time.
class PositionSource {
  public:
    PositionSource(PolylineVertices& vertices, std::int32_t n, std::int32_t start)
        : m_vertices(vertices), m_n(n), m_start(start) {}

    // Appends the next position's point and whether the segment it starts is an arc in the input.
    void take(std::vector<Point>& points, std::vector<char>& arcs) {
        bool arc = false;
        points.push_back(next(arc));
        arcs.push_back(arc ? 1 : 0);
    }
    // The next position's point, and whether the segment it starts is an arc in the input.
    Point next(bool& arc) {
        const Tmypoi& vertex =
            vertexNumber(static_cast<std::int32_t>((std::int64_t(m_start) + m_next) % m_n));
        ++m_next;
        arc = vertex.hasInputBulge;
        return {vertex.x, vertex.y};
    }

  private:
    // The vertices held are numbers m_first..m_end-1, at m_held (none before the first look).
    const Tmypoi& vertexNumber(std::int32_t number) {
        if (number >= m_first && number < m_end)
            return m_held[number - m_first];
        // The window held when the source starts may hold the number (a closed LWPOLYLINE's walk starts at
        // its last vertex).
        if (m_held == nullptr) {
            hold();
            if (number >= m_first && number < m_end)
                return m_held[number - m_first];
        }
        if (number < m_first || m_vertices.held().anzp == 0) {
            m_vertices.rewind();
            hold();
        }
        while (number >= m_end) {
            // Fewer vertices than the first reading counted: the file changed under the mapping.
            if (m_vertices.atEnd())
                throw InputChangedError();
            m_vertices.readOn(m_vertices.held().anzp);
            hold();
        }
        return m_held[number - m_first];
    }
    void hold() {
        const tpoly& held = m_vertices.held();
        m_held = held.ps.data();
        m_first = m_vertices.first();
        m_end = m_first + held.anzp;
    }

    PolylineVertices& m_vertices;
    std::int32_t m_n;
    std::int32_t m_start;
    std::int32_t m_next = 0;
    const Tmypoi* m_held = nullptr;
    std::int32_t m_first = 0;
    std::int32_t m_end = 0;
};

// What the choice between two walks of a closed polyline needs of each: the number of runs, where the
// first one ends, and the runs of two or more segments (the others change nothing).
struct Walk {
    std::vector<Run> runs;
    std::int64_t count = 0;
    std::int32_t firstEnd = 0;

    void add(const Run& run) {
        if (count++ == 0)
            firstEnd = run.last;
        if (run.last - run.first >= 2)
            runs.push_back(run);
    }
};

// twoHalvesOf over positions 0..positions-1, holding one half at a time: a first reading finds the ends,
// the arcs and the vertex farthest from the start, then each half is read again (the judge sees the same
// points whatever the windows).
bool twoHalves(RunJudge& judge,
               PolylineVertices& vertices,
               std::int32_t n,
               std::int32_t positions,
               std::int32_t start,
               std::vector<Run>& runs) {
    const std::int32_t last = positions - 1;
    std::vector<Point> half;
    return twoHalvesOf(
        judge,
        last,
        [&](const auto& visit) {
            PositionSource source(vertices, n, start);
            for (std::int32_t k = 0; k <= last; ++k) {
                bool arc = false;
                const Point point = source.next(arc);
                visit(k, point, arc);
            }
        },
        [&](std::int32_t from, std::int32_t to) {
            PositionSource source(vertices, n, start);
            half.clear();
            half.reserve(static_cast<std::size_t>(to - from) + 1);
            for (std::int32_t k = 0; k <= to; ++k) {
                bool arc = false;
                const Point point = source.next(arc);
                if (k >= from)
                    half.push_back(point);
            }
            return static_cast<const Point*>(half.data());
        },
        runs);
}

// The runs over positions 0..positions-1, each from where the last ended (a segment that is an arc in
// the input stays a run of its own), holding a window of positions at a time; or the two halves of a
// sequence that ends where it starts, judged a half at a time.
Walk walkFrom(RunJudge& judge,
              PolylineVertices& vertices,
              std::int32_t n,
              std::int32_t positions,
              std::int32_t start,
              bool halvesPossible) {
    Walk walk;
    const std::int32_t last = positions - 1;
    std::vector<Point> points;
    std::vector<char> arcs;
    if (halvesPossible) {
        std::vector<Run> halves;
        if (twoHalves(judge, vertices, n, positions, start, halves)) {
            for (const Run& run : halves)
                walk.add(run);
            return walk;
        }
    }
    PositionSource source(vertices, n, start);
    // Positions offset..offset+points.size()-1 are held.
    std::int32_t offset = 0;
    // A limit not yet known lies beyond the positions held; this stands for it.
    constexpr std::int32_t unknownLimit = INT32_MAX / 2;
    std::int32_t s = 0;
    std::int32_t nextArc = 0;
    while (s < last) {
        const std::int32_t held = offset + static_cast<std::int32_t>(points.size()) - 1;
        nextArc = std::max(nextArc, s);
        while (nextArc < last && nextArc <= held && !arcs[static_cast<std::size_t>(nextArc - offset)])
            ++nextArc;
        const bool limitKnown = nextArc == last || nextArc <= held;
        Run run;
        if (longestRun(judge,
                       points.data(),
                       s - offset,
                       limitKnown ? nextArc - offset : unknownLimit,
                       held - offset,
                       run)) {
            walk.add({run.first + offset, run.last + offset, run.bulge});
            s = run.last + offset;
            continue;
        }
        // The run from s may reach past the positions held: drop those before s and read on.
        const std::size_t drop = static_cast<std::size_t>(s - offset);
        points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(drop));
        arcs.erase(arcs.begin(), arcs.begin() + static_cast<std::ptrdiff_t>(drop));
        offset = s;
        const std::int32_t more =
            std::min(vertices.window(), positions - (offset + static_cast<std::int32_t>(points.size())));
        for (std::int32_t k = 0; k < more; ++k)
            source.take(points, arcs);
    }
    return walk;
}

} // namespace

// A closed polyline is walked once round from a start vertex, back to it; an LWPOLYLINE starts at its
// last vertex, which it keeps. A closed POLYLINE is walked again from where the first run ended, which
// lets a run cross vertex 0, and keeps the walk of fewer runs (each run keeps its first vertex).
void ExactArcFinder::findRuns(PolylineVertices& vertices, std::vector<ArcRun>& found) const {
    // What the walks need to know first: the number of vertices, the arcs among them, and the ends.
    vertices.rewind();
    std::int32_t n = 0;
    std::int64_t arcsBeforeLast = 0;
    bool lastIsArc = false;
    Point firstPoint{0, 0};
    Point lastPoint{0, 0};
    for (;;) {
        const tpoly& held = vertices.held();
        for (std::int32_t i = 0; i < held.anzp; ++i) {
            const Tmypoi& vertex = held.ps[static_cast<std::size_t>(i)];
            if (n == 0)
                firstPoint = {vertex.x, vertex.y};
            arcsBeforeLast += lastIsArc ? 1 : 0;
            lastIsArc = vertex.hasInputBulge;
            lastPoint = {vertex.x, vertex.y};
            ++n;
        }
        if (vertices.atEnd())
            break;
        vertices.readOn(held.anzp);
    }
    if (!isPlanePath(vertices.held()))
        return;
    if (n < 3)
        return;
    RunJudge judge(m_settings);
    const bool closed = (vertices.held().headerFlags & polylineflag::Closed) != 0;
    const bool lw = vertices.held().kind == PolylineKind::LwPolyline;
    const std::int32_t positions = closed ? n + 1 : n;
    // twoHalves' own conditions, known before any point is held: the sequence has no arc and ends where it
    // starts (a closed polyline always does).
    const bool noArcs = arcsBeforeLast == 0 && !(closed && lastIsArc);
    const double endsApart =
        closed ? 0.0 : std::hypot(lastPoint.x - firstPoint.x, lastPoint.y - firstPoint.y);
    const bool halvesPossible = positions - 1 >= 4 && noArcs && endsApart <= m_settings.maxDeviation;
    std::int32_t start = closed && lw ? n - 1 : 0;
    Walk walk = walkFrom(judge, vertices, n, positions, start, halvesPossible);
    if (closed && !lw && walk.count > 2) {
        const std::int32_t otherStart = walk.firstEnd;
        Walk other = walkFrom(judge, vertices, n, positions, otherStart, halvesPossible);
        if (other.count < walk.count) {
            walk = std::move(other);
            start = otherStart;
        }
    }
    found.reserve(found.size() + walk.runs.size());
    for (const Run& run : walk.runs) {
        found.push_back({static_cast<std::int32_t>((std::int64_t(start) + run.first) % n),
                         static_cast<std::int32_t>((std::int64_t(start) + run.last) % n),
                         run.bulge});
    }
}

std::int32_t detectArcRunsExact(tpoly& poly, const ExactArcSettings& settings) {
    std::vector<ArcRun> runs = findArcRuns(ExactArcFinder(settings), poly);
    return markRuns(poly, runs);
}

} // namespace ostrelo
