// SPDX-License-Identifier: Apache-2.0
// Tangent-continuous arcs for the polylines of convert1: reading them, fitting biarcs over each part
// between two corners, and writing the polylines with their new vertices in their place.
#include "conversions/SmoothPolylines.h"

#include "basics/NumberText.h"
#include "conversions/ConversionStep.h"
#include "conversions/Convert.h"
#include "conversions/CurveConversion.h"
#include "conversions/StretchWalk.h"

#include "drawing/Handles.h"
#include "drawing/HeaderVariables.h"
#include "drawing/PolylineReader.h"
#include "geometry/ArcDetection.h"
#include "geometry/ExactArcs.h"
#include "output/PolylineWriter.h"
#include "output/myfloattostr.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <thread>

namespace ostrelo {

namespace {

constexpr double pi = 3.14159265358979323846;
// POLYLINE flags whose vertices belong to a fitted curve rather than being its path.
constexpr std::int32_t curveFit = 2;
constexpr std::int32_t splineFit = 4;

bool samePoint(PlanePoint a, PlanePoint b) {
    return a.x == b.x && a.y == b.y;
}

// The turn from direction a to direction b, in degrees (0 to 180).
double turnDegrees(PlanePoint a, PlanePoint b) {
    return std::abs(std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y)) * 180 / pi;
}

// The polyline part from vertex `from` on, `count` segments, as a curve of degree 1.
BezierCurve straightPieces(const std::vector<PlanePoint>& points, std::size_t from, std::size_t count) {
    BezierCurve curve;
    curve.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const PlanePoint a = points[(from + k) % points.size()];
        const PlanePoint b = points[(from + k + 1) % points.size()];
        curve.push_back(BezierPiece{{{a.x, a.y, 1}, {b.x, b.y, 1}}});
    }
    return curve;
}

// Appends the path of one part to `path`, whose last vertex is the part's first.
bool append(ArcPath& path, const ArcPath& part) {
    if (path.vertices.empty()) {
        path.vertices = part.vertices;
    } else {
        const PathVertex& first = part.vertices.front();
        PathVertex& last = path.vertices.back();
        if (last.x != first.x || last.y != first.y)
            return false;
        last.bulge = first.bulge;
        path.vertices.insert(path.vertices.end(), part.vertices.begin() + 1, part.vertices.end());
    }
    path.arcs += part.arcs;
    path.lines += part.lines;
    return true;
}

PlanePoint unitOf(PlanePoint v) {
    const double length = std::hypot(v.x, v.y);
    return length > 0 ? PlanePoint{v.x / length, v.y / length} : PlanePoint{0, 0};
}

// Biarcs along one part of a polyline between two corners (or round a closed one without corners),
// each arc proved by segmentFollowsCurve against the part of the polyline on its side of the polyline
// point nearest the joint. Breakpoints are the part's vertices and points inside each segment;
// the path's tangent at a vertex is the bisector of the segments' directions, inside a segment the
// segment's own, at a corner (the part's ends) the segment's that leaves or enters it.
class PartFitter {
  public:
    PartFitter(const std::vector<PlanePoint>& points,
               std::size_t from,
               std::size_t count,
               bool cyclic,
               const CurveArcSettings& settings)
        : m_settings(settings), m_curve(straightPieces(points, from, count)) {
        const std::size_t n = points.size();
        auto vertex = [&](std::size_t k) { return points[(from + k) % n]; };
        auto direction = [&](std::size_t k) { return unitOf(minus(vertex(k + 1), vertex(k))); };
        for (std::size_t k = 0; k <= count; ++k) {
            PlanePoint tangent;
            if (k == 0 || k == count) {
                // A closed part without corners has one tangent at its start, which is its end.
                tangent = cyclic ? unitOf(plus(direction(count - 1), direction(0)))
                                 : direction(k == 0 ? 0 : count - 1);
            } else {
                tangent = unitOf(plus(direction(k - 1), direction(k)));
            }
            add(static_cast<double>(k), vertex(k), tangent);
            if (k == count)
                break;
            const PlanePoint a = vertex(k), b = vertex(k + 1);
            for (const double t : insideSegment(std::hypot(b.x - a.x, b.y - a.y)))
                add(static_cast<double>(k) + t, {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}, direction(k));
        }
        if (cyclic)
            m_written.back() = m_written.front(); // the path closes at its first vertex
    }

    std::optional<ArcPath> fit() {
        const std::size_t last = m_at.size() - 1;
        struct Taken {
            std::size_t from, to;
            Step step;
        };
        std::vector<Taken> taken;
        std::size_t i = 0;
        std::size_t limit = last; // the farthest breakpoint this step may reach
        std::size_t reach = 1;    // the breakpoints the step before spanned
        int backtracks = 0;
        while (i < last) {
            std::optional<Step> best;
            std::size_t good = 0;
            // Some breakpoint that a step reaches: from as far as the one before reached, halving; where
            // not even the next is reached (an arc of radius below the tolerance between breakpoints
            // close together), the ones after it.
            for (std::size_t step = reach;; step /= 2) {
                const std::size_t j = std::min(i + step, limit);
                if (j > i && (best = attempt(i, j))) {
                    good = j;
                    break;
                }
                if (step <= 1)
                    break;
            }
            for (std::size_t j = i + 2; !best && j <= std::min(limit, i + farthestSkip); ++j)
                if ((best = attempt(i, j)))
                    good = j;
            if (!best) {
                // Stuck close before a breakpoint the step before reached too greedily (a short step
                // into a vertex's tangent takes an arc of radius below the tolerance): that step again,
                // ending sooner.
                std::size_t stuck = i;
                for (;;) {
                    if (taken.empty() || ++backtracks > maxBacktracks)
                        return std::nullopt;
                    const std::size_t from = taken.back().from;
                    taken.pop_back();
                    if (stuck - 1 > from) {
                        i = from;
                        limit = stuck - 1;
                        break;
                    }
                    stuck = from; // that step was one breakpoint long: the one before it again
                }
                reach = 1;
                continue;
            }
            // Then farther: doubling while a step is proved, halving back between the last proved
            // and the first refused.
            std::size_t bad = 0;
            for (std::size_t step = std::max<std::size_t>(good - i, 1); good < limit;) {
                const std::size_t j = std::min(good + step, limit);
                if (std::optional<Step> further = attempt(i, j)) {
                    best = further;
                    good = j;
                    step *= 2;
                } else {
                    bad = j;
                    break;
                }
            }
            if (bad != 0) {
                std::size_t lo = good, hi = bad;
                while (hi - lo > 1) {
                    const std::size_t mid = lo + (hi - lo) / 2;
                    if (std::optional<Step> further = attempt(i, mid)) {
                        best = further;
                        lo = mid;
                    } else {
                        hi = mid;
                    }
                }
                good = lo;
            }
            taken.push_back({i, good, *best});
            reach = good - i;
            i = good;
            limit = last;
        }
        ArcPath path;
        path.vertices.push_back({m_written[0].x, m_written[0].y, 0});
        for (const Taken& t : taken) {
            path.vertices.back().bulge = t.step.first;
            (t.step.first == 0 ? path.lines : path.arcs) += 1;
            if (t.step.twoArcs) {
                path.vertices.push_back({t.step.joint.x, t.step.joint.y, t.step.second});
                (t.step.second == 0 ? path.lines : path.arcs) += 1;
            }
            path.vertices.push_back({m_written[t.to].x, m_written[t.to].y, 0});
        }
        return path;
    }

  private:
    // Where breakpoints lie inside a segment of this length: its middle, and at 1, 2, 4, ... tolerances
    // from either end. The path turns by half a vertex's angle θ within about 4T/θ of it (a biarc over
    // d strays about dθ/4 from the segment), so a breakpoint must lie that close to the vertex however
    // long the segment is; one closer than the tolerance would take an arc of a radius below it, which
    // the proof refuses.
    std::vector<double> insideSegment(double length) const {
        std::vector<double> fractions;
        const double tolerance = m_settings.maxDeviation;
        for (double d = tolerance; d < length / 2 && fractions.size() < 120; d *= 2)
            fractions.push_back(d / length);
        const std::size_t nearStart = fractions.size();
        fractions.push_back(0.5);
        for (std::size_t k = nearStart; k-- > 0;)
            fractions.push_back(1 - fractions[k]);
        return fractions;
    }
    static constexpr std::size_t farthestSkip = 64;
    static constexpr int maxBacktracks = 64;
    // Bulges below this are written as lines; above this an arc is more than 336 degrees.
    static constexpr double smallestBulge = 1e-8;
    static constexpr double largestBulge = 10;

    // One step from breakpoint to breakpoint: a biarc, or one line where both of its arcs are straight.
    struct Step {
        PlanePoint joint;
        double first = 0, second = 0;
        bool twoArcs = true;
    };

    static PlanePoint minus(PlanePoint a, PlanePoint b) { return {a.x - b.x, a.y - b.y}; }
    static PlanePoint plus(PlanePoint a, PlanePoint b) { return {a.x + b.x, a.y + b.y}; }
    static double dot(PlanePoint a, PlanePoint b) { return a.x * b.x + a.y * b.y; }
    static double cross(PlanePoint a, PlanePoint b) { return a.x * b.y - a.y * b.x; }

    void add(double u, PlanePoint p, PlanePoint tangent) {
        m_at.push_back(u);
        m_written.push_back({m_settings.written(p.x), m_settings.written(p.y)});
        m_tangent.push_back(tangent);
    }

    bool proves(double ua, double ub, PlanePoint a, PlanePoint b, double bulge) const {
        return segmentFollowsCurve(m_curve, ua, ub, a, b, bulge, m_settings.maxDeviation);
    }

    // The parameter of the polyline point nearest p between ua and ub.
    double nearest(double ua, double ub, PlanePoint p) const {
        double best = ua, bestGap = std::numeric_limits<double>::infinity();
        const std::size_t lastPiece = m_curve.size() - 1;
        for (std::size_t k = std::min(static_cast<std::size_t>(ua), lastPiece);
             k <= lastPiece && static_cast<double>(k) < ub;
             ++k) {
            const PlanePoint a = m_curve[k].points[0].point(), b = m_curve[k].points[1].point();
            const PlanePoint d = minus(b, a);
            const double lo = std::max(ua - static_cast<double>(k), 0.0);
            const double hi = std::min(ub - static_cast<double>(k), 1.0);
            const double length2 = dot(d, d);
            const double t = std::clamp(length2 > 0 ? dot(minus(p, a), d) / length2 : 0.0, lo, hi);
            const PlanePoint q{a.x + t * d.x, a.y + t * d.y};
            const double gap = std::hypot(q.x - p.x, q.y - p.y);
            if (gap < bestGap) {
                bestGap = gap;
                best = static_cast<double>(k) + t;
            }
        }
        return best;
    }

    std::optional<Step> attempt(std::size_t i, std::size_t j) const {
        const PlanePoint a = m_written[i], b = m_written[j];
        const PlanePoint ta = m_tangent[i], tb = m_tangent[j];
        const double ua = m_at[i], ub = m_at[j];
        const PlanePoint v = minus(b, a);
        if (!(ub > ua) || (v.x == 0 && v.y == 0))
            return std::nullopt;
        // The joint where both tangent lengths are equal (d).
        const double denominator = 2 * (1 - dot(ta, tb));
        double d = 0;
        if (denominator < 1e-12) {
            const double along = dot(v, tb);
            if (!(along > 0))
                return std::nullopt;
            d = dot(v, v) / (4 * along);
        } else {
            const PlanePoint t = plus(ta, tb);
            const double vt = dot(v, t);
            d = (-vt + std::sqrt(vt * vt + denominator * dot(v, v))) / denominator;
        }
        if (!(d > 0) || !std::isfinite(d))
            return std::nullopt;
        Step step;
        const PlanePoint exact{(a.x + d * ta.x + b.x - d * tb.x) / 2, (a.y + d * ta.y + b.y - d * tb.y) / 2};
        step.joint = {m_settings.written(exact.x), m_settings.written(exact.y)};
        const PlanePoint joint = step.joint;
        if (samePoint(joint, a) || samePoint(joint, b))
            return std::nullopt;
        auto bulgeOf = [&](double turn) {
            const double bulge = m_settings.written(std::tan(turn / 4));
            return std::abs(bulge) < smallestBulge ? 0.0 : bulge;
        };
        const PlanePoint first = minus(joint, a), second = minus(b, joint);
        step.first = bulgeOf(2 * std::atan2(cross(ta, first), dot(ta, first)));
        step.second = bulgeOf(2 * std::atan2(cross(second, tb), dot(second, tb)));
        if (std::abs(step.first) > largestBulge || std::abs(step.second) > largestBulge)
            return std::nullopt;
        // Both straight: one line from breakpoint to breakpoint, where it is proved.
        if (step.first == 0 && step.second == 0 && proves(ua, ub, a, b, 0)) {
            step.twoArcs = false;
            return step;
        }
        const double uj = nearest(ua, ub, joint);
        if (!proves(ua, uj, a, joint, step.first) || !proves(uj, ub, joint, b, step.second))
            return std::nullopt;
        return step;
    }

    const CurveArcSettings& m_settings;
    BezierCurve m_curve;
    std::vector<double> m_at;
    std::vector<PlanePoint> m_written;
    std::vector<PlanePoint> m_tangent;
};

// The path of the part from vertex `from` on, `count` segments, open: one line where it is proved,
// else biarcs.
std::optional<ArcPath> partPath(const std::vector<PlanePoint>& points,
                                std::size_t from,
                                std::size_t count,
                                const CurveArcSettings& settings) {
    const PlanePoint a = points[from % points.size()];
    const PlanePoint b = points[(from + count) % points.size()];
    const PlanePoint wa{settings.written(a.x), settings.written(a.y)};
    const PlanePoint wb{settings.written(b.x), settings.written(b.y)};
    if (!samePoint(wa, wb) && segmentFollowsCurve(straightPieces(points, from, count),
                                                  0,
                                                  static_cast<double>(count),
                                                  wa,
                                                  wb,
                                                  0,
                                                  settings.maxDeviation)) {
        ArcPath line;
        line.vertices = {{wa.x, wa.y, 0}, {wb.x, wb.y, 0}};
        line.lines = 1;
        return line;
    }
    return PartFitter(points, from, count, false, settings).fit();
}

} // namespace

std::optional<ArcPath>
smoothPolylinePath(const std::vector<PlanePoint>& vertices, bool closed, const CurveArcSettings& settings) {
    // Vertices that repeat the one before make no segment and have no direction.
    std::vector<PlanePoint> points;
    points.reserve(vertices.size());
    for (const PlanePoint& p : vertices)
        if (points.empty() || !samePoint(points.back(), p))
            points.push_back(p);
    bool writtenOpen = false;
    if (points.size() > 2 && samePoint(points.front(), points.back())) {
        points.pop_back();
        writtenOpen = !closed;
        closed = true;
    }
    if (closed && points.size() < 3)
        closed = false;
    if (points.size() < 2)
        return std::nullopt;
    const std::size_t n = points.size();
    const std::size_t segments = closed ? n : n - 1;
    auto direction = [&](std::size_t k) {
        const PlanePoint a = points[k % n], b = points[(k + 1) % n];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        return PlanePoint{(b.x - a.x) / length, (b.y - a.y) / length};
    };
    std::vector<std::size_t> corners;
    for (std::size_t k = closed ? 0 : 1; k < n - (closed ? 0 : 1); ++k)
        if (turnDegrees(direction((k + segments - 1) % segments), direction(k)) > settings.cornerDegrees)
            corners.push_back(k);
    ArcPath path;
    if (closed && corners.empty()) {
        std::optional<ArcPath> whole = PartFitter(points, 0, n, true, settings).fit();
        if (!whole)
            return std::nullopt;
        path = std::move(*whole);
        path.vertices.pop_back(); // the first vertex again
    } else {
        // The parts between corners, each from its corner to the next; a closed one from its first
        // corner round to it again.
        std::vector<std::size_t> cuts;
        if (!closed)
            cuts.push_back(0);
        cuts.insert(cuts.end(), corners.begin(), corners.end());
        if (closed)
            cuts.push_back(corners.front() + n);
        else
            cuts.push_back(n - 1);
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
            const std::optional<ArcPath> part = partPath(points, cuts[c], cuts[c + 1] - cuts[c], settings);
            if (!part || !append(path, *part))
                return std::nullopt;
        }
        if (closed)
            path.vertices.pop_back(); // the first corner again
    }
    path.closed = closed;
    if (writtenOpen) {
        PathVertex again = path.vertices.front();
        again.bulge = 0;
        path.vertices.push_back(again);
        path.closed = false;
    }
    return path;
}

namespace {

int codeNumber(std::string_view trimmed) {
    int code = -1;
    auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), code);
    return result.ec == std::errc() && result.ptr == trimmed.data() + trimmed.size() ? code : -1;
}

// An LWPOLYLINE vertex's own pairs; the last vertex's pairs after them belong to the entity.
bool isLwVertexCode(int code) {
    return code == 10 || code == 20 || code == 30 || code == 40 || code == 41 || code == 42 || code == 91;
}

} // namespace

bool takesSmoothArcs(const tpoly& poly, const DxfText& text, const std::vector<GroupPair>& vertexPairs) {
    if (!takesArcs(poly) || poly.anzp < 2 || poly.code.empty())
        return false;
    if (poly.kind == PolylineKind::Polyline && (poly.headerFlags & (curveFit | splineFit)) != 0)
        return false;
    // A width belongs to a segment that is no more: only one width for every segment goes on, a
    // POLYLINE's in the pairs of its first vertex that every new one takes (Inkscape draws strokes so;
    // see examples/inkscape-test_r12.dxf), an LWPOLYLINE's in its head (43).
    constexpr double noWidth = -1;
    double width = noWidth;
    bool distinct = false;
    for (std::int32_t k = 0; k < poly.anzp; ++k) {
        const Tmypoi& vertex = poly.ps[static_cast<std::size_t>(k)];
        if (vertex.hasInputBulge)
            return false;
        distinct = distinct || vertex.x != poly.ps[0].x || vertex.y != poly.ps[0].y;
        bool hasX = false, hasY = false;
        double start = noWidth, end = noWidth;
        for (std::uint32_t p = 0; p < vertex.code.count; ++p) {
            const GroupPair& pair = vertexPairs[vertex.code.first + p];
            const std::string_view code = trimDxf(text.line(pair.code));
            hasX = hasX || code == groupcode::X;
            hasY = hasY || code == groupcode::Y;
            if (code == groupcode::StartWidth || code == groupcode::EndWidth) {
                double value = 0;
                if (!parseCoordinate(trimDxf(text.line(pair.value)), value) || !(value >= 0))
                    return false;
                (code == groupcode::StartWidth ? start : end) = value;
            }
            if (poly.kind == PolylineKind::LwPolyline && !isLwVertexCode(codeNumber(code)))
                break; // the entity's pairs after the vertex list
        }
        if (!hasX || !hasY || start != end)
            return false;
        if (poly.kind == PolylineKind::LwPolyline ? start > 0 : k > 0 && start != width)
            return false;
        width = start;
    }
    return distinct;
}

namespace {

// A polyline of the drawing that smoothPolylines rewrites.
struct SmoothCandidate {
    std::size_t begin = 0; // its opening pair
    tpoly poly;            // its vertices as read (without their pairs)
    std::optional<ArcPath> path;
    std::int64_t defaultSegments = 0; // what the default arc conversion writes for it
};

std::string wholeText(std::int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

// The number of the text as it reads back.
double readBack(double value, const DecimalLimit& limit) {
    const std::string text = myfloattostr(value, limit);
    double read = 0;
    parseCoordinate(text, read);
    return read;
}

// Whether the polyline's first vertex (a POLYLINE's template for its new vertices) carries a handle.
bool firstVertexHasHandle(const DxfText& text, const std::vector<GroupPair>& vertexPairs, const tpoly& poly) {
    const Tmypoi& vertex = poly.ps.front();
    for (std::uint32_t p = 0; p < vertex.code.count; ++p)
        if (trimDxf(text.line(vertexPairs[vertex.code.first + p].code)) == groupcode::Handle)
            return true;
    return false;
}

class SmoothWriter {
  public:
    SmoothWriter(OutputText& out, const DxfText& text, const DecimalLimit& limit, std::uint64_t& maxhandle)
        : m_out(out), m_text(text), m_limit(limit), m_maxhandle(maxhandle) {}

    void write(const tpoly& poly, const std::vector<GroupPair>& vertexPairs, const ArcPath& path) {
        if (poly.kind == PolylineKind::LwPolyline)
            writeLw(poly, vertexPairs, path);
        else
            writePolyline(poly, vertexPairs, path);
    }

  private:
    void writeLw(const tpoly& poly, const std::vector<GroupPair>& vertexPairs, const ArcPath& path) {
        const std::string count = wholeText(static_cast<std::int64_t>(path.vertices.size()));
        for (const GroupPair& pair : poly.code) {
            if (trimDxf(m_text.line(pair.code)) == groupcode::VertexCount) {
                m_out.writeLine(m_text.line(pair.code));
                m_out.writeLine(count);
            } else {
                m_out.copyPair(m_text, pair);
            }
        }
        for (std::size_t k = 0; k < path.vertices.size(); ++k) {
            const PathVertex& v = path.vertices[k];
            m_out.writeLine(writtencode::X);
            m_out.writeLine(myfloattostr(v.x, m_limit));
            m_out.writeLine(writtencode::Y);
            m_out.writeLine(myfloattostr(v.y, m_limit));
            writeBulge(v, k, path);
        }
        // The pairs after the vertex list (extrusion, extended data) came with the last vertex.
        const Tmypoi& last = poly.ps[static_cast<std::size_t>(poly.anzp) - 1];
        bool after = false;
        for (std::uint32_t p = 0; p < last.code.count; ++p) {
            const GroupPair& pair = vertexPairs[last.code.first + p];
            after = after || !isLwVertexCode(codeNumber(trimDxf(m_text.line(pair.code))));
            if (after)
                m_out.copyPair(m_text, pair);
        }
        for (const GroupPair& pair : poly.code2)
            m_out.copyPair(m_text, pair);
    }

    // Every new VERTEX takes the pairs of the polyline's first, with its own position, bulge and handle.
    void writePolyline(const tpoly& poly, const std::vector<GroupPair>& vertexPairs, const ArcPath& path) {
        for (const GroupPair& pair : poly.code)
            m_out.copyPair(m_text, pair);
        const Tmypoi& first = poly.ps.front();
        for (std::size_t k = 0; k < path.vertices.size(); ++k) {
            const PathVertex& v = path.vertices[k];
            bool bulgeWritten = false;
            for (std::uint32_t p = 0; p < first.code.count; ++p) {
                const GroupPair& pair = vertexPairs[first.code.first + p];
                const std::string_view code = trimDxf(m_text.line(pair.code));
                if (code == groupcode::ExtendedData && !bulgeWritten) {
                    writeBulge(v, k, path);
                    bulgeWritten = true;
                }
                if (code == groupcode::Handle) {
                    m_out.writeLine(m_text.line(pair.code));
                    m_out.writeLine(handleText(++m_maxhandle).text());
                } else if (code == groupcode::X) {
                    m_out.writeLine(m_text.line(pair.code));
                    m_out.writeLine(myfloattostr(v.x, m_limit));
                } else if (code == groupcode::Y) {
                    m_out.writeLine(m_text.line(pair.code));
                    m_out.writeLine(myfloattostr(v.y, m_limit));
                } else if (code != groupcode::Bulge && code != groupcode::VertexId) {
                    m_out.copyPair(m_text, pair);
                }
            }
            if (!bulgeWritten)
                writeBulge(v, k, path);
        }
        for (const GroupPair& pair : poly.code2)
            m_out.copyPair(m_text, pair);
    }

    // The last vertex of an open path starts no segment; a straight one gets no bulge pair.
    void writeBulge(const PathVertex& v, std::size_t k, const ArcPath& path) {
        if (!path.closed && k + 1 == path.vertices.size())
            return;
        const std::string bulge = myfloattostr(v.bulge, m_limit);
        if (v.bulge == 0 || writtenStraight(bulge))
            return;
        m_out.writeLine(writtencode::Bulge);
        m_out.writeLine(bulge);
    }

    OutputText& m_out;
    const DxfText& m_text;
    const DecimalLimit& m_limit;
    std::uint64_t& m_maxhandle;
};

} // namespace

bool smoothPolylines(std::string_view input,
                     const ConversionSettings& settings,
                     OutputText& out,
                     ConversionFigures& figures,
                     Progress& progress) {
    DxfText text;
    text.borrow(input);
    const DecimalLimit limit{settings.LimitDecimalCheck, settings.limitDecimals()};
    CurveArcSettings arcSettings;
    arcSettings.maxDeviation = settings.AbweichEd;
    arcSettings.written = [&limit](double v) { return readBack(v, limit); };
    arcSettings.smooth = true;
    arcSettings.cornerDegrees = settings.cornerDegrees;

    // First the polylines, their paths and the handles they need; the header, which comes first, then
    // gets the raised seed.
    const HandleScan handles = scanHandles(text);
    std::vector<SmoothCandidate> candidates;
    std::vector<bool> needsHandles;
    {
        HeaderVariables header;
        std::vector<GroupPair> vertexPairs;
        walkPolylines(
            text,
            vertexPairs,
            [&](tpoly& poly) {
                ++figures.polylines;
                if (takesSmoothArcs(poly, text, vertexPairs)) {
                    SmoothCandidate candidate;
                    candidate.begin = poly.code.front().code.offset;
                    needsHandles.push_back(poly.kind == PolylineKind::Polyline &&
                                           firstVertexHasHandle(text, vertexPairs, poly));
                    poly.code.clear();
                    poly.code2.clear();
                    candidate.poly = std::move(poly);
                    candidates.push_back(std::move(candidate));
                } else if (takesArcs(poly) || poly.unreadableCoordinates) {
                    // Left as read: every vertex it was read with stays.
                    const std::int64_t read = std::int64_t(poly.anzp) + poly.verticesWithoutX;
                    figures.verticesBefore += read;
                    figures.verticesAfter += read;
                }
                vertexPairs.clear();
            },
            [&](const ReadPair& pair) { header.take(pair); },
            [](std::size_t) { return false; });
        figures.insunits = header.insunits();
    }
    // Each polyline's path depends on that polyline alone: they are fitted on the conversion's threads,
    // each taking the next polyline not yet taken, and the output is the same for any number of threads.
    {
        const ArcTestSettings sampling = arcTestSettings(settings);
        const ExactArcSettings exact = exactArcSettings(settings);
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> fitted{0};
        std::atomic<bool> stop{false}; // only the calling thread talks to `progress`
        auto fit = [&](bool callingThread) {
            for (std::size_t k = next++; k < candidates.size() && !stop; k = next++) {
                SmoothCandidate& candidate = candidates[k];
                tpoly& poly = candidate.poly;
                const bool closed = (poly.headerFlags & polylineflag::Closed) != 0;
                std::vector<PlanePoint> vertices;
                vertices.reserve(static_cast<std::size_t>(poly.anzp));
                for (std::int32_t j = 0; j < poly.anzp; ++j)
                    vertices.push_back(
                        {poly.ps[static_cast<std::size_t>(j)].x, poly.ps[static_cast<std::size_t>(j)].y});
                candidate.path = smoothPolylinePath(vertices, closed, arcSettings);
                // What tangent continuity costs: the segments the default conversion writes for it.
                const std::int32_t kept =
                    settings.exactArcs ? detectArcRunsExact(poly, exact) : detectArcRuns(poly, sampling);
                candidate.defaultSegments = std::max<std::int64_t>(kept - 1 + (closed ? 1 : 0), 0);
                poly.ps.clear();
                poly.ps.shrink_to_fit();
                const std::size_t done = ++fitted;
                if (callingThread) {
                    progress.advance(done, candidates.size());
                    if (progress.cancelled())
                        stop = true;
                }
            }
        };
        const std::size_t threads = std::min<std::size_t>(
            static_cast<std::size_t>(conversionThreads(settings)), candidates.size() / 16 + 1);
        std::vector<std::thread> workers;
        for (std::size_t t = 1; t < threads; ++t)
            workers.emplace_back(fit, false);
        fit(true);
        for (std::thread& worker : workers)
            worker.join();
        if (stop || progress.cancelled())
            return false;
    }
    std::uint64_t lastHandle = handles.highest;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const SmoothCandidate& candidate = candidates[k];
        const std::int64_t before = candidate.poly.anzp;
        figures.verticesBefore += before;
        if (!candidate.path) {
            figures.verticesAfter += before;
            ++figures.polylinesNotSmoothed;
            continue;
        }
        const ArcPath& path = *candidate.path;
        figures.verticesAfter += static_cast<std::int64_t>(path.vertices.size());
        figures.arcRuns += path.arcs;
        figures.smoothSegments += path.arcs + path.lines;
        figures.segmentsWithoutSmooth += candidate.defaultSegments;
        if (handles.found && needsHandles[k])
            lastHandle += path.vertices.size();
    }
    std::optional<HandleText> seed;
    if (handles.hasSeed && lastHandle > handles.highest)
        seed = handleText(lastHandle + 1);

    std::uint64_t maxhandle = handles.highest;
    SmoothWriter writer(out, text, limit, maxhandle);
    PairReader reader(text);
    SectionWalker walker(reader);
    ReadPair pair;
    std::size_t nextCandidate = 0;
    std::vector<GroupPair> vertexPairs;
    while (walker.next(pair)) {
        if (seed && pair.is(groupcode::Handle) && pair.pair.value.offset == handles.seedValue.offset) {
            out.writeLine(pair.code);
            out.writeLine(seed->text());
            continue;
        }
        if (!walker.inEntities() || !opensPolyline(pair) || nextCandidate >= candidates.size() ||
            candidates[nextCandidate].begin != pair.pair.code.offset || !candidates[nextCandidate].path) {
            if (nextCandidate < candidates.size() && candidates[nextCandidate].begin == pair.pair.code.offset)
                ++nextCandidate;
            out.copyPair(text, pair.pair);
            continue;
        }
        const SmoothCandidate& candidate = candidates[nextCandidate++];
        tpoly poly;
        const EntityEnd end = pair.trimmedValue == "POLYLINE"
                                  ? readPolyline(reader, pair, poly, vertexPairs)
                                  : readLwPolyline(reader, pair, poly, vertexPairs);
        writer.write(poly, vertexPairs, *candidate.path);
        vertexPairs.clear();
        if (end.pending)
            walker.setPending(end.endingPair);
    }
    return true;
}

ConversionResult convertArcsSmooth(std::string_view input,
                                   const ConversionSettings& settings,
                                   Progress& progress,
                                   OutputSink sink) {
    ConversionStep step(input, progress);
    OutputText polylines;
    const bool curves = settings.curves;
    if (sink && !curves)
        polylines.streamTo(sink);
    else
        polylines.reserve(input.size() + input.size() / 4);
    ConversionFigures& figures = step.figures();
    if (!smoothPolylines(input, settings, polylines, figures, progress))
        return ConversionStep::cancelled();
    if (!curves) {
        if (figures.polylines == 0)
            return step.nothingFound();
        return step.found(polylines);
    }
    const std::string drawing = polylines.take();
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(drawing.size() + drawing.size() / 4);
    if (!replaceCurves(drawing, settings, out, figures, progress))
        return ConversionStep::cancelled();
    if (figures.polylines == 0 && figures.curvesReplaced == 0)
        return step.nothingFound();
    return step.found(out);
}

} // namespace ostrelo
