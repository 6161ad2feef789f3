// SPDX-License-Identifier: Apache-2.0
// Outlines from loose pieces: a grid of boxes for the duplicates and the ends, the coverage of one segment
// by another, the chaining that turns least, and the merging of arcs on one circle.
#include "geometry/Outlines.h"

#include "geometry/ExactArcs.h"
#include "geometry/JoinPasses.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ostrelo {

namespace {

constexpr double pi = std::numbers::pi;

struct Box {
    double x0, y0, x1, y1;
    bool valid() const {
        return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    }
};

// Items (points or boxes) sorted into square cells by counting: an item is listed in every cell its box
// touches. The cells only decide where to look, never whether two items meet (the caller tests that), so a
// cell's rounding cannot lose a pair: a coordinate's cell never decreases as the coordinate grows, and a
// query's box is widened by the tolerance before its cells are taken.
class CellGrid {
  public:
    // `boxOf(i)` gives item i's box; items whose box is not finite are left out. The cells are no
    // narrower than `minWidth`, and about as wide as the items are large or, for points, wide enough for a
    // few per cell.
    template <class BoxOf>
    void build(std::size_t count, BoxOf&& boxOf, double minWidth, std::size_t perCell) {
        double lo[2] = {0, 0}, hi[2] = {0, 0};
        double sizes = 0;
        std::size_t valid = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const Box b = boxOf(i);
            if (!b.valid())
                continue;
            lo[0] = valid == 0 ? b.x0 : std::min(lo[0], b.x0);
            lo[1] = valid == 0 ? b.y0 : std::min(lo[1], b.y0);
            hi[0] = valid == 0 ? b.x1 : std::max(hi[0], b.x1);
            hi[1] = valid == 0 ? b.y1 : std::max(hi[1], b.y1);
            sizes += std::max(b.x1 - b.x0, b.y1 - b.y0);
            ++valid;
        }
        const double n = static_cast<double>(std::max<std::size_t>(valid, 1));
        const double extent[2] = {hi[0] - lo[0], hi[1] - lo[1]};
        double width = std::sqrt(extent[0]) * std::sqrt(extent[1] * 4 / n);
        width = std::max({width, sizes / n, minWidth, std::max(extent[0], extent[1]) / 65536});
        if (!(width > 0) || !std::isfinite(width))
            width = 1;
        // Wider cells until there is a cell for every `perCell` items or fewer and the items take at most
        // four entries each on average.
        for (int attempt = 0;; ++attempt, width *= 1.5) {
            for (int axis = 0; axis < 2; ++axis) {
                const double cells = extent[axis] / width;
                m_cells[axis] = cells >= 1 && std::isfinite(cells)
                                    ? static_cast<std::uint32_t>(std::min(cells, 65535.0)) + 1
                                    : 1;
                m_lo[axis] = lo[axis];
                m_scale[axis] =
                    extent[axis] > 0 && std::isfinite(extent[axis]) ? m_cells[axis] / extent[axis] : 0;
            }
            if (std::size_t(m_cells[0]) * m_cells[1] > valid / perCell + 64 && attempt < 80)
                continue;
            std::size_t entries = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const Box b = boxOf(i);
                if (b.valid())
                    entries +=
                        std::size_t(cell(b.x1, 0) - cell(b.x0, 0) + 1) * (cell(b.y1, 1) - cell(b.y0, 1) + 1);
            }
            if (entries <= 4 * valid + 16 || attempt >= 80)
                break;
        }
        const std::size_t cellCount = std::size_t(m_cells[0]) * m_cells[1];
        m_start.assign(cellCount + 1, 0);
        forEachEntry(count, boxOf, [&](std::size_t c, std::uint32_t) { ++m_start[c + 1]; });
        for (std::size_t c = 1; c < m_start.size(); ++c)
            m_start[c] += m_start[c - 1];
        m_items.resize(m_start.back());
        // Filled from the back, each cell's items end where the next cell's start: m_start[c + 1] moves back
        // to cell c's start, and the items of a cell stay in the order of their numbers.
        for (std::size_t i = count; i-- > 0;) {
            const Box b = boxOf(i);
            if (!b.valid())
                continue;
            const std::uint32_t c0 = cell(b.x0, 0), c1 = cell(b.x1, 0), r0 = cell(b.y0, 1);
            for (std::uint32_t r = cell(b.y1, 1) + 1; r-- > r0;)
                for (std::uint32_t c = c1 + 1; c-- > c0;)
                    m_items[--m_start[std::size_t(r) * m_cells[0] + c + 1]] = static_cast<std::uint32_t>(i);
        }
        // m_start[c + 1] now holds cell c's start: shift them into place.
        for (std::size_t c = 0; c + 1 < m_start.size(); ++c)
            m_start[c] = m_start[c + 1];
        m_start.back() = static_cast<std::uint32_t>(m_items.size());
    }

    std::size_t cellCount() const { return m_start.size() - 1; }
    // The items of cell c, in the order of their numbers.
    const std::uint32_t* begin(std::size_t c) const { return m_items.data() + m_start[c]; }
    const std::uint32_t* end(std::size_t c) const { return m_items.data() + m_start[c + 1]; }
    std::size_t cellOf(double x, double y) const { return std::size_t(cell(y, 1)) * m_cells[0] + cell(x, 0); }

    // Hands every item listed in a cell that `box` touches to onItem (an item in several of them more
    // than once).
    template <class OnItem> void forEachIn(const Box& box, OnItem&& onItem) const {
        const std::uint32_t c0 = cell(box.x0, 0), c1 = cell(box.x1, 0);
        const std::uint32_t r1 = cell(box.y1, 1);
        for (std::uint32_t r = cell(box.y0, 1); r <= r1; ++r)
            for (std::size_t c = std::size_t(r) * m_cells[0] + c0, last = std::size_t(r) * m_cells[0] + c1;
                 c <= last;
                 ++c)
                for (const std::uint32_t* p = begin(c); p != end(c); ++p)
                    onItem(*p);
    }

  private:
    template <class BoxOf, class OnEntry>
    void forEachEntry(std::size_t count, BoxOf& boxOf, OnEntry&& onEntry) const {
        for (std::size_t i = 0; i < count; ++i) {
            const Box b = boxOf(i);
            if (!b.valid())
                continue;
            const std::uint32_t c0 = cell(b.x0, 0), c1 = cell(b.x1, 0), r1 = cell(b.y1, 1);
            for (std::uint32_t r = cell(b.y0, 1); r <= r1; ++r)
                for (std::uint32_t c = c0; c <= c1; ++c)
                    onEntry(std::size_t(r) * m_cells[0] + c, static_cast<std::uint32_t>(i));
        }
    }
    std::uint32_t cell(double v, int axis) const {
        const double c = (v - m_lo[axis]) * m_scale[axis];
        if (!(c >= 0))
            return 0;
        if (c >= m_cells[axis] - 1)
            return m_cells[axis] - 1;
        return static_cast<std::uint32_t>(c);
    }

    double m_lo[2] = {0, 0};
    double m_scale[2] = {0, 0};
    std::uint32_t m_cells[2] = {1, 1};
    LargeVector<std::uint32_t> m_start;
    LargeVector<std::uint32_t> m_items;
};

double angleOf(double x, double y) {
    return std::atan2(y, x);
}

// The angle from `from` to `to` counted the way `sign` turns, in [0, 2 pi).
double turned(double from, double to, double sign) {
    double d = sign * (to - from);
    d = std::fmod(d, 2 * pi);
    if (d < 0)
        d += 2 * pi;
    return d;
}

Box segmentBox(const OutlineVertex& a, const OutlineVertex& b, double widen) {
    Box box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (a.bulge != 0) {
        const ArcShape arc = arcShape(a, b);
        const double sign = arc.sweep < 0 ? -1 : 1;
        // The arc reaches each axis direction that lies within its sweep.
        for (int k = 0; k < 4; ++k) {
            const double direction = k * pi / 2;
            if (turned(arc.start, direction, sign) <= std::fabs(arc.sweep)) {
                const double x = arc.cx + arc.radius * std::cos(direction);
                const double y = arc.cy + arc.radius * std::sin(direction);
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
            }
        }
    }
    return {box.x0 - widen, box.y0 - widen, box.x1 + widen, box.y1 + widen};
}

double pointSegmentDistance(double px, double py, const OutlineVertex& a, const OutlineVertex& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// A stretch of a later segment covered by an earlier one: from t0 to t1 along it, in its own length units
// (along the chord for a straight segment, radius times angle from its start for an arc).
struct Cover {
    std::uint32_t segment;
    double t0, t1;
};

// The stretch of straight segment later (p to q) that `earlier` covers, both ways within the tolerance.
bool straightCover(const OutlineVertex& p,
                   const OutlineVertex& q,
                   const OutlineVertex& a,
                   const OutlineVertex& b,
                   double tolerance,
                   double& t0,
                   double& t1) {
    const double length = std::hypot(q.x - p.x, q.y - p.y);
    const double earlierLength = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > 0) || !(earlierLength > 0))
        return false;
    const double ux = (q.x - p.x) / length, uy = (q.y - p.y) / length;
    // Nearly parallel, or the projection's ends say little.
    const double along = std::fabs(ux * (b.x - a.x) + uy * (b.y - a.y)) / earlierLength;
    if (along < 0.5)
        return false;
    const double ta = (a.x - p.x) * ux + (a.y - p.y) * uy;
    const double tb = (b.x - p.x) * ux + (b.y - p.y) * uy;
    t0 = std::max(0.0, std::min(ta, tb));
    t1 = std::min(length, std::max(ta, tb));
    if (!(t1 > t0) || (t1 - t0 <= tolerance && t1 - t0 < length))
        return false;
    // The later segment's points at both ends of the stretch lie within the tolerance of the earlier
    // segment, and the earlier segment's points there within the tolerance of the later one: the distance
    // to a segment is convex along a line, so every point between does too.
    for (const double t : {t0, t1}) {
        if (pointSegmentDistance(p.x + t * ux, p.y + t * uy, a, b) > tolerance)
            return false;
        // The earlier segment's point that projects to t.
        const double s = (t - ta) / (tb - ta);
        const double ex = a.x + s * (b.x - a.x), ey = a.y + s * (b.y - a.y);
        if (pointSegmentDistance(ex, ey, p, q) > tolerance)
            return false;
    }
    return true;
}

// The stretches of arc `later` (p to q) that the earlier arc covers on the same circle: up to two (an
// earlier arc may cover both ends of a later one).
int arcCover(const OutlineVertex& p,
             const OutlineVertex& q,
             const OutlineVertex& a,
             const OutlineVertex& b,
             double tolerance,
             double t[4]) {
    const ArcShape later = arcShape(p, q);
    const ArcShape earlier = arcShape(a, b);
    if (!(std::hypot(later.cx - earlier.cx, later.cy - earlier.cy) <= tolerance) ||
        !(std::fabs(later.radius - earlier.radius) <= tolerance))
        return 0;
    const double sign = later.sweep < 0 ? -1 : 1;
    const double span = std::fabs(later.sweep);
    const double sweep = std::fabs(earlier.sweep);
    // The earlier arc's span in the later one's angles, counted the later one's way from its start.
    double from = turned(later.start, earlier.start, sign);
    if ((earlier.sweep < 0 ? -1 : 1) != sign)
        from -= sweep;
    int found = 0;
    for (const double shift : {-2 * pi, 0.0, 2 * pi}) {
        const double lo = std::max(0.0, from + shift), hi = std::min(span, from + shift + sweep);
        if (hi > lo && found < 2) {
            const double length = (hi - lo) * later.radius;
            if (length > tolerance || hi - lo >= span) {
                t[2 * found] = lo * later.radius;
                t[2 * found + 1] = hi * later.radius;
                ++found;
            }
        }
    }
    return found;
}

// The point of segment (a, b) at t along it (see Cover), and the bulge of the part from t0 to t1.
OutlineVertex pointAt(const OutlineVertex& a, const OutlineVertex& b, double t) {
    if (a.bulge == 0) {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const double s = t / length;
        return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), 0};
    }
    const ArcShape arc = arcShape(a, b);
    const double angle = arc.start + (arc.sweep < 0 ? -1 : 1) * t / arc.radius;
    return {arc.cx + arc.radius * std::cos(angle), arc.cy + arc.radius * std::sin(angle), 0};
}
double partBulge(const OutlineVertex& a, const OutlineVertex& b, double t0, double t1) {
    if (a.bulge == 0)
        return 0;
    const ArcShape arc = arcShape(a, b);
    return (arc.sweep < 0 ? -1 : 1) * std::tan((t1 - t0) / arc.radius / 4);
}
double segmentLength(const OutlineVertex& a, const OutlineVertex& b) {
    if (a.bulge == 0)
        return std::hypot(b.x - a.x, b.y - a.y);
    const ArcShape arc = arcShape(a, b);
    return std::fabs(arc.sweep) * arc.radius;
}

} // namespace

ArcShape arcShape(const OutlineVertex& a, const OutlineVertex& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    const double bulge = a.bulge;
    const double sweep = 4 * std::atan(bulge);
    if (!(chord > 0))
        return {a.x, a.y, 0, 0, sweep};
    // The centre lies off the chord's middle, to its left by chord (1 - b^2) / (4 b).
    const double offset = (1 - bulge * bulge) / (4 * bulge);
    const double cx = (a.x + b.x) / 2 - dy * offset;
    const double cy = (a.y + b.y) / 2 + dx * offset;
    const double radius = chord * (1 + bulge * bulge) / (4 * std::fabs(bulge));
    return {cx, cy, radius, angleOf(a.x - cx, a.y - cy), sweep};
}

std::int64_t removeDuplicates(OutlinePieces& input, double tolerance) {
    if (!(tolerance > 0))
        return 0;
    const LargeVector<OutlineVertex>& vertices = input.vertices;
    // A segment is named by its first vertex; a piece's last vertex starts none.
    std::vector<bool> startsSegment(vertices.size(), false);
    for (const OutlinePiece& piece : input.pieces)
        for (std::uint32_t k = 0; k + 1 < piece.vertexCount; ++k)
            startsSegment[piece.firstVertex + k] = true;
    // The piece of a segment, found among the pieces, which lie in the order of their vertices.
    auto pieceOf = [&](std::uint32_t vertex) {
        const auto after = std::upper_bound(
            input.pieces.begin(), input.pieces.end(), vertex, [](std::uint32_t v, const OutlinePiece& piece) {
                return v < piece.firstVertex;
            });
        return static_cast<std::size_t>(after - input.pieces.begin()) - 1;
    };
    std::vector<Cover> covers;
    {
        auto boxOf = [&](std::size_t v) {
            if (!startsSegment[v])
                return Box{NAN, NAN, NAN, NAN};
            return segmentBox(vertices[v], vertices[v + 1], tolerance);
        };
        CellGrid grid;
        grid.build(vertices.size(), boxOf, 2 * tolerance, 1);
        for (std::size_t c = 0; c < grid.cellCount(); ++c) {
            for (const std::uint32_t* i = grid.begin(c); i != grid.end(c); ++i) {
                const Box bi = boxOf(*i);
                for (const std::uint32_t* j = i + 1; j != grid.end(c); ++j) {
                    const Box bj = boxOf(*j);
                    if (bi.x0 > bj.x1 || bj.x0 > bi.x1 || bi.y0 > bj.y1 || bj.y0 > bi.y1)
                        continue;
                    // A pair listed in several cells is judged once, in the cell of its boxes' common
                    // corner.
                    if (grid.cellOf(std::max(bi.x0, bj.x0), std::max(bi.y0, bj.y0)) != c)
                        continue;
                    if (input.pieces[pieceOf(*i)].group != input.pieces[pieceOf(*j)].group)
                        continue;
                    const OutlineVertex& a = vertices[*i];
                    const OutlineVertex& b = vertices[*i + 1];
                    const OutlineVertex& p = vertices[*j];
                    const OutlineVertex& q = vertices[*j + 1];
                    if ((a.bulge == 0) != (p.bulge == 0))
                        continue;
                    if (a.bulge == 0) {
                        double t0, t1;
                        if (straightCover(p, q, a, b, tolerance, t0, t1))
                            covers.push_back({*j, t0, t1});
                    } else {
                        double t[4];
                        const int found = arcCover(p, q, a, b, tolerance, t);
                        for (int k = 0; k < found; ++k)
                            covers.push_back({*j, t[2 * k], t[2 * k + 1]});
                    }
                }
            }
        }
    }
    if (covers.empty())
        return 0;
    std::sort(covers.begin(), covers.end(), [](const Cover& x, const Cover& y) {
        return x.segment != y.segment ? x.segment < y.segment : x.t0 < y.t0;
    });

    // The pieces again, each segment whole, cut to what is not covered, or left out.
    OutlinePieces output;
    output.vertices.reserve(vertices.size());
    output.pieces.reserve(input.pieces.size());
    std::int64_t removed = 0;
    std::size_t nextCover = 0;
    for (const OutlinePiece& piece : input.pieces) {
        OutlinePiece current = piece;
        current.vertexCount = 0;
        bool open = false; // a piece is under way in `current`
        auto finish = [&] {
            if (open && current.vertexCount >= 2)
                output.pieces.push_back(current);
            else if (open)
                output.vertices.resize(current.firstVertex);
            open = false;
        };
        auto startAt = [&](OutlineVertex v) {
            finish();
            current = piece;
            current.firstVertex = static_cast<std::uint32_t>(output.vertices.size());
            current.vertexCount = 1;
            v.bulge = 0;
            output.vertices.push_back(v);
            open = true;
        };
        auto lineTo = [&](double bulge, OutlineVertex v) {
            output.vertices.back().bulge = bulge;
            v.bulge = 0;
            output.vertices.push_back(v);
            ++current.vertexCount;
        };
        const std::size_t firstMade = output.pieces.size();
        startAt(vertices[piece.firstVertex]);
        bool cut = false;
        for (std::uint32_t k = 0; k + 1 < piece.vertexCount; ++k) {
            const std::uint32_t segment = piece.firstVertex + k;
            const OutlineVertex& a = vertices[piece.firstVertex + k];
            const OutlineVertex& b = vertices[piece.firstVertex + k + 1];
            if (nextCover == covers.size() || covers[nextCover].segment != segment) {
                if (!open)
                    startAt(a);
                lineTo(a.bulge, b);
                continue;
            }
            // The uncovered stretches between the covered ones, each longer than the tolerance.
            const double length = segmentLength(a, b);
            double from = 0;
            bool lostSome = false;
            bool reachedEnd = false;
            auto keep = [&](double t0, double t1) {
                if (t1 - t0 <= tolerance) {
                    lostSome = lostSome || t1 > t0;
                    return;
                }
                if (t0 > 0 || !open)
                    startAt(t0 > 0 ? pointAt(a, b, t0) : a);
                lineTo(t0 == 0 && t1 == length ? a.bulge : partBulge(a, b, t0, t1),
                       t1 < length ? pointAt(a, b, t1) : b);
                reachedEnd = t1 >= length;
            };
            for (; nextCover < covers.size() && covers[nextCover].segment == segment; ++nextCover) {
                const Cover& cover = covers[nextCover];
                if (cover.t0 > from)
                    keep(from, cover.t0);
                from = std::max(from, cover.t1);
                lostSome = true;
            }
            if (from < length)
                keep(from, length);
            if (from >= length || lostSome) {
                ++removed;
                cut = true;
            }
            // The next segment starts where this one ends: a piece goes on only from there.
            if (!reachedEnd)
                finish();
        }
        finish();
        if (cut)
            for (std::size_t k = firstMade; k < output.pieces.size(); ++k)
                output.pieces[k].changed = true;
    }
    input = std::move(output);
    return removed;
}

namespace {

// An end of a piece: 2 p for the start of piece p, 2 p + 1 for its end.
struct Ends {
    const OutlinePieces& pieces;
    const OutlineVertex& vertex(std::uint32_t end) const {
        const OutlinePiece& piece = pieces.pieces[end / 2];
        return pieces.vertices[piece.firstVertex + (end % 2 == 0 ? 0 : piece.vertexCount - 1)];
    }
    // The unit direction from the end into its piece.
    void inward(std::uint32_t end, double& x, double& y) const {
        const OutlinePiece& piece = pieces.pieces[end / 2];
        const bool atStart = end % 2 == 0;
        const OutlineVertex& a = pieces.vertices[piece.firstVertex + (atStart ? 0 : piece.vertexCount - 2)];
        const OutlineVertex& b = pieces.vertices[piece.firstVertex + (atStart ? 1 : piece.vertexCount - 1)];
        double dx = b.x - a.x, dy = b.y - a.y;
        // An arc leaves its start turned back by half its sweep from the chord, and arrives turned on by it.
        const double half = 2 * std::atan(a.bulge) * (atStart ? -1 : 1);
        const double c = std::cos(half), s = std::sin(half);
        const double tx = c * dx - s * dy, ty = s * dx + c * dy;
        const double length = std::hypot(tx, ty);
        x = atStart ? tx / length : -tx / length;
        y = atStart ? ty / length : -ty / length;
        if (!(length > 0))
            x = 1, y = 0;
    }
};

// The turn from travelling along (ax, ay) to travelling along (bx, by), in [0, pi].
double turnBetween(double ax, double ay, double bx, double by) {
    return std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by);
}

// Turns closer than this are a tie, which the file order breaks.
constexpr double sameTurn = 1e-9;

} // namespace

OutlineChains chainOutlines(const OutlinePieces& pieces, double tolerance, bool close) {
    OutlineChains chains;
    const std::size_t n = pieces.pieces.size();
    const Ends ends{pieces};
    const bool joins = tolerance > 0;
    CellGrid grid;
    auto pointBox = [&](std::size_t end) {
        const OutlineVertex& v = ends.vertex(static_cast<std::uint32_t>(end));
        return Box{v.x, v.y, v.x, v.y};
    };
    // About four ends to a cell: a cell's start takes a byte per end.
    grid.build(joins ? 2 * n : 0, pointBox, tolerance, 4);
    std::vector<std::uint32_t> met;
    // The other ends that meet `end`, in order.
    auto meeting = [&](std::uint32_t end) {
        met.clear();
        if (!joins)
            return;
        const OutlineVertex& v = ends.vertex(end);
        const std::uint32_t group = pieces.pieces[end / 2].group;
        grid.forEachIn({v.x - tolerance, v.y - tolerance, v.x + tolerance, v.y + tolerance},
                       [&](std::uint32_t other) {
                           if (other == end || pieces.pieces[other / 2].group != group)
                               return;
                           const OutlineVertex& w = ends.vertex(other);
                           if (verticesMeet(v.x, v.y, 0, w.x, w.y, 0, tolerance))
                               met.push_back(other);
                       });
        std::sort(met.begin(), met.end());
    };
    // Every end is asked once, as the chains reach it or start or stop there: one that meets nothing is an
    // open end, and one that meets two others or more is at a junction, counted the first time one of its
    // ends is asked (its ends are then marked).
    std::vector<std::uint32_t> openEnds;
    std::vector<bool> atJunction(joins ? 2 * n : 0, false);
    auto note = [&](std::uint32_t end) {
        if (met.empty()) {
            openEnds.push_back(end);
            return;
        }
        if (met.size() < 2)
            return;
        bool counted = atJunction[end];
        for (const std::uint32_t other : met)
            counted = counted || atJunction[other];
        if (!counted)
            ++chains.junctions;
        atJunction[end] = true;
        for (const std::uint32_t other : met)
            atJunction[other] = true;
    };

    std::vector<char> used(n, 0);
    std::vector<OutlineLink> front; // the links found going back from the first piece, nearest first
    // The piece that turns least from `arriving` among those with an end that meets `at`; UINT32_MAX for
    // none. `leaving`: the candidate's end is where the chain goes on into it (forward); otherwise the
    // candidate arrives there (backward).
    auto best =
        [&](std::uint32_t at, double ax, double ay, bool forward, std::uint32_t closing, bool& closes) {
            meeting(at);
            note(at);
            std::uint32_t chosen = UINT32_MAX;
            double chosenTurn = 0;
            closes = false;
            for (const std::uint32_t other : met) {
                const bool isClosing = other == closing;
                if (!isClosing && used[other / 2])
                    continue;
                double dx, dy;
                ends.inward(other, dx, dy);
                // Forward the chain leaves into the candidate; backward it arrives from it.
                const double turn = forward ? turnBetween(ax, ay, dx, dy) : turnBetween(-dx, -dy, ax, ay);
                if (chosen == UINT32_MAX || turn < chosenTurn - sameTurn) {
                    chosen = other;
                    chosenTurn = turn;
                    closes = isClosing;
                }
            }
            return chosen;
        };
    // A chain may close when it keeps three vertices or more (two with an arc) and reaches farther than
    // the tolerance from its start: pieces too short to meet anything else make no closed outline.
    auto closable = [&](std::size_t from) {
        std::size_t count = 1;
        bool arc = false, spread = false;
        const OutlineLink& head = chains.links[from];
        const OutlineVertex& start = ends.vertex(2 * head.piece + (head.reversed ? 1 : 0));
        for (std::size_t k = from; k < chains.links.size(); ++k) {
            const OutlinePiece& piece = pieces.pieces[chains.links[k].piece];
            count += piece.vertexCount - 1;
            for (std::uint32_t v = 0; v < piece.vertexCount; ++v) {
                const OutlineVertex& vertex = pieces.vertices[piece.firstVertex + v];
                arc = arc || (v + 1 < piece.vertexCount && vertex.bulge != 0);
                spread = spread || !verticesMeet(vertex.x, vertex.y, 0, start.x, start.y, 0, tolerance);
            }
        }
        // The last vertex goes: a closed outline keeps count - 1.
        return spread && (count - 1 >= 3 || (count - 1 == 2 && arc));
    };
    for (std::uint32_t p = 0; p < n; ++p) {
        if (used[p])
            continue;
        used[p] = 1;
        const std::size_t first = chains.links.size();
        chains.links.push_back({p, false});
        const std::uint32_t startEnd = 2 * p;
        bool closed = false;
        // A piece that ends exactly where it starts (a polyline closed as read) is an outline of its own,
        // whatever else meets its first vertex.
        const OutlineVertex& pieceStart = ends.vertex(startEnd);
        const OutlineVertex& pieceEnd = ends.vertex(startEnd + 1);
        if (close && pieceStart.x == pieceEnd.x && pieceStart.y == pieceEnd.y && closable(first)) {
            meeting(startEnd);
            note(startEnd);
            closed = true;
        }
        // Forward from the piece's end.
        for (std::uint32_t at = 2 * p + 1; !closed;) {
            double ix, iy;
            ends.inward(at, ix, iy);
            bool closes = false;
            const std::uint32_t next = best(at, -ix, -iy, true, close ? startEnd : UINT32_MAX, closes);
            if (next == UINT32_MAX)
                break;
            if (closes) {
                if (closable(first)) {
                    closed = true;
                    break;
                }
                // Too small to close: stop here rather than run on past its own start.
                break;
            }
            used[next / 2] = 1;
            const bool reversed = next % 2 == 1;
            chains.links.push_back({next / 2, reversed});
            at = reversed ? next - 1 : next + 1;
        }
        // Backward from the first piece's start.
        front.clear();
        if (!closed) {
            for (std::uint32_t at = startEnd;;) {
                double ix, iy;
                ends.inward(at, ix, iy);
                bool closes = false;
                const std::uint32_t previous = best(at, ix, iy, false, UINT32_MAX, closes);
                if (previous == UINT32_MAX)
                    break;
                used[previous / 2] = 1;
                // The chain arrives through the candidate's end `previous`: it runs forward when that is its
                // end.
                const bool reversed = previous % 2 == 0;
                front.push_back({previous / 2, reversed});
                at = reversed ? previous + 1 : previous - 1;
            }
            if (!front.empty()) {
                std::vector<OutlineLink> back(chains.links.begin() + static_cast<std::ptrdiff_t>(first),
                                              chains.links.end());
                chains.links.resize(first);
                chains.links.insert(chains.links.end(), front.rbegin(), front.rend());
                chains.links.insert(chains.links.end(), back.begin(), back.end());
            }
            // The two ends of the whole chain may meet now.
            if (close) {
                const OutlineLink& head = chains.links[first];
                const OutlineLink& tail = chains.links.back();
                const OutlineVertex& a = ends.vertex(2 * head.piece + (head.reversed ? 1 : 0));
                const OutlineVertex& b = ends.vertex(2 * tail.piece + (tail.reversed ? 0 : 1));
                const bool sameGroup = pieces.pieces[head.piece].group == pieces.pieces[tail.piece].group;
                if (sameGroup && verticesMeet(a.x, a.y, 0, b.x, b.y, 0, tolerance) && closable(first)) {
                    closed = true;
                    // A closed outline starts with its first piece in file order, which runs forward.
                    const std::size_t at = first + front.size();
                    std::rotate(chains.links.begin() + static_cast<std::ptrdiff_t>(first),
                                chains.links.begin() + static_cast<std::ptrdiff_t>(at),
                                chains.links.end());
                }
            }
        }
        chains.outlines.push_back({static_cast<std::uint32_t>(first),
                                   static_cast<std::uint32_t>(chains.links.size() - first),
                                   p,
                                   closed});
    }
    std::sort(openEnds.begin(), openEnds.end());
    for (const std::uint32_t end : openEnds) {
        const OutlineVertex& v = ends.vertex(end);
        chains.openEnds.push_back({v.x, v.y});
    }
    return chains;
}

void outlineVertices(const OutlinePieces& pieces,
                     const OutlineChains& chains,
                     const Outline& outline,
                     std::vector<OutlineVertex>& vertices) {
    vertices.clear();
    for (std::uint32_t k = 0; k < outline.linkCount; ++k) {
        const OutlineLink& link = chains.links[outline.firstLink + k];
        const OutlinePiece& piece = pieces.pieces[link.piece];
        const OutlineVertex* v = &pieces.vertices[piece.firstVertex];
        const std::uint32_t m = piece.vertexCount;
        for (std::uint32_t i = 0; i < m; ++i) {
            // Reversed, vertex i is the piece's m - 1 - i, and its segment the one that ended there, turning
            // the other way.
            OutlineVertex vertex = link.reversed ? v[m - 1 - i] : v[i];
            vertex.bulge = i + 1 == m ? 0 : link.reversed ? -v[m - 2 - i].bulge : v[i].bulge;
            if (i == 0 && !vertices.empty()) {
                // The end of the piece before stays; its segment goes on as this piece's first.
                vertices.back().bulge = vertex.bulge;
                continue;
            }
            vertices.push_back(vertex);
        }
    }
    if (outline.closed && vertices.size() >= 2)
        vertices.pop_back();
}

std::int64_t mergeArcs(std::vector<OutlineVertex>& vertices, bool closed, double tolerance) {
    const std::size_t n = vertices.size();
    if (n < 3 || !(tolerance > 0))
        return 0;
    const double largestSweep = 4 * std::atan(largestExactBulge);
    auto shapeOf = [&](std::size_t i) { return arcShape(vertices[i], vertices[(i + 1) % n]); };
    auto merges = [&](const ArcShape& a, const ArcShape& b) {
        return (a.sweep < 0) == (b.sweep < 0) && std::hypot(a.cx - b.cx, a.cy - b.cy) <= tolerance &&
               std::fabs(a.radius - b.radius) <= tolerance && std::fabs(a.sweep + b.sweep) <= largestSweep;
    };
    const std::size_t segments = closed ? n : n - 1;
    // A closed outline is walked from a vertex where no two arcs could merge, so that none is missed
    // across its first vertex; where every vertex could merge, from vertex 0.
    std::size_t start = 0;
    if (closed) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t before = (i + n - 1) % n;
            if (vertices[before].bulge == 0 || vertices[i].bulge == 0 ||
                !merges(shapeOf(before), shapeOf(i))) {
                start = i;
                break;
            }
        }
    }
    std::vector<OutlineVertex> merged;
    merged.reserve(n);
    ArcShape pending{};
    bool inArc = false;
    for (std::size_t k = 0; k < segments; ++k) {
        const std::size_t i = (start + k) % n;
        const OutlineVertex& v = vertices[i];
        if (v.bulge != 0) {
            const ArcShape shape = shapeOf(i);
            if (inArc && merges(pending, shape)) {
                pending.sweep += shape.sweep;
                merged.back().bulge = std::tan(pending.sweep / 4);
                continue;
            }
            merged.push_back(v);
            pending = shape;
            inArc = true;
        } else {
            merged.push_back(v);
            inArc = false;
        }
    }
    if (!closed)
        merged.push_back(vertices.back());
    const std::int64_t removed = static_cast<std::int64_t>(n - merged.size());
    // Nothing merged: the outline keeps its vertices and its first vertex.
    if (removed > 0)
        vertices.swap(merged);
    return removed;
}

} // namespace ostrelo
