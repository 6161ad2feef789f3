// SPDX-License-Identifier: Apache-2.0
// The grid of last vertices: which end points meet each first vertex, gathered side by side.
#include "geometry/JoinGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace ostrelo {

namespace {

// One axis of the grid: cells of equal width from `lo`. The cell of a value is its distance from lo
// times the cells per unit, rounded down and kept within the cells. Subtraction and multiplication by a
// positive number round monotonically, so a larger value never lands in a lower cell. A point p meets
// a query q when |p - q| < tolerance in doubles, which holds only when p lies strictly between the exact
// q - tolerance and q + tolerance; the doubles nearest to those (what q - tolerance computes) are no
// further in than p, so p's cell lies between their cells.
struct GridAxis {
    double lo = 0;
    double perUnit = 0; // cells per unit; 0 with one cell
    std::uint32_t cells = 1;

    std::uint32_t cellOf(double v) const {
        if (cells == 1)
            return 0;
        const double t = (v - lo) * perUnit;
        if (!(t >= 0))
            return 0;
        if (t >= static_cast<double>(cells))
            return cells - 1;
        return static_cast<std::uint32_t>(t);
    }
};

// Cells of an axis of `width` for about `wanted` cells, no narrower than half a tolerance (no more than
// width / tolerance + 1 of them), so that a query covers at most five per axis; false when the width
// gives no finite cells per unit.
bool makeAxis(GridAxis& axis, double lo, double width, double wanted, double tolerance) {
    axis.lo = lo;
    double cells = std::clamp(std::floor(wanted), 1.0, 1e9);
    if (tolerance > 0 && std::isfinite(tolerance))
        cells = std::min(cells, std::floor(width / tolerance) + 1);
    if (!(width > 0) || cells < 2) {
        axis.cells = 1;
        return true;
    }
    axis.cells = static_cast<std::uint32_t>(cells);
    axis.perUnit = cells / width;
    return std::isfinite(axis.perUnit) && axis.perUnit > 0;
}

// Where the queries look at more end points than this per record on average (the points crowd into a
// few cells), the records are left to the k-d tree, whose cost does not grow with the crowd.
constexpr std::size_t pointsLookedAtPerRecord = 64;
// Puts v[order[k]] at k for every k (forward), or back (v[order[k]] from what is at k), in place:
// `order` is a permutation of v's positions; each cycle of it is walked once.
void permute(LargeVector<double>& v, std::span<const std::uint32_t> order, bool forward) {
    std::vector<bool> done(v.size(), false);
    for (std::size_t s = 0; s < v.size(); ++s) {
        if (done[s])
            continue;
        std::size_t k = s;
        if (forward) {
            const double first = v[s];
            for (;;) {
                done[k] = true;
                const std::size_t from = order[k];
                if (from == s) {
                    v[k] = first;
                    break;
                }
                v[k] = v[from];
                k = from;
            }
        } else {
            double carried = v[s];
            do {
                done[k] = true;
                const std::size_t to = order[k];
                std::swap(carried, v[to]);
                k = to;
            } while (k != s);
        }
    }
}

// More candidates than this at one start, too: EndIndex's tree keeps lowest owners for them.
constexpr std::size_t listLimit = 16;

} // namespace

std::optional<JoinCandidates> gatherOnGrid(std::span<const std::int32_t> anzp,
                                           std::span<const std::uint32_t> plane,
                                           JoinLastVertices& last,
                                           const FirstVertexOf& firstOf,
                                           double tolerance,
                                           int threads) {
    const std::size_t n = anzp.size();
    if (!(tolerance > 0))
        return JoinCandidates(n);
    auto lastZ = [&](std::size_t k) { return last.z.empty() ? 0.0 : last.z[k]; };
    // A point or a start with a coordinate that is not finite meets nothing (|p - q| is infinite or NaN).
    auto inGrid = [&](std::size_t i) {
        return anzp[i] >= 2 && plane[i] != noPlane && std::isfinite(last.x[i]) && std::isfinite(last.y[i]);
    };
    // Consecutive parts of the records side by side, for the grid's building and the gathering.
    constexpr std::size_t partRecords = 16384;
    const std::size_t parts =
        std::clamp<std::size_t>(n / partRecords, 1, static_cast<std::size_t>(std::max(threads, 1)));
    auto sideBySide = [parts](auto&& work) {
        std::vector<std::jthread> workers;
        for (std::size_t part = 1; part < parts; ++part)
            workers.emplace_back(work, part);
        work(0);
    };
    auto partBegin = [n, parts](std::size_t part) { return n * part / parts; };

    struct Extent {
        double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        double hi[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
        std::size_t points = 0;
    };
    std::vector<Extent> extents(parts);
    sideBySide([&](std::size_t part) {
        Extent& e = extents[part];
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i) {
            if (!inGrid(i))
                continue;
            ++e.points;
            e.lo[0] = std::min(e.lo[0], last.x[i]), e.hi[0] = std::max(e.hi[0], last.x[i]);
            e.lo[1] = std::min(e.lo[1], last.y[i]), e.hi[1] = std::max(e.hi[1], last.y[i]);
        }
    });
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    std::size_t points = 0;
    for (const Extent& e : extents) {
        points += e.points;
        for (int axis = 0; axis < 2; ++axis)
            lo[axis] = std::min(lo[axis], e.lo[axis]), hi[axis] = std::max(hi[axis], e.hi[axis]);
    }
    if (points == 0)
        return JoinCandidates(n);
    const double width[2] = {hi[0] - lo[0], hi[1] - lo[1]};
    if (!std::isfinite(width[0]) || !std::isfinite(width[1]))
        return std::nullopt;
    // About one cell for every four end points, shaped like their extent.
    const double wanted = std::max(1.0, static_cast<double>(points) / 4);
    double wantedX = wanted, wantedY = wanted;
    if (width[0] > 0 && width[1] > 0) {
        wantedX = std::sqrt(wanted * width[0] / width[1]);
        wantedY = wanted / std::max(1.0, std::floor(wantedX));
    }
    GridAxis axes[2];
    if (!makeAxis(axes[0], lo[0], width[0], wantedX, tolerance) ||
        !makeAxis(axes[1], lo[1], width[1], wantedY, tolerance))
        return std::nullopt;
    const std::size_t cols = axes[0].cells;
    const std::size_t cellCount = cols * axes[1].cells;

    // The points' records in the cells' order: a count per cell, each cell's end, then each record placed
    // before the ones placed in its cell, which leaves each cell's beginning. The parts count and place
    // side by side, so the records of one cell may lie in any order: they are only ever searched for the
    // lowest owner among those that meet a start, which does not depend on it.
    LargeVector<std::uint32_t> cellStart(cellCount + 1, 0);
    auto cellOf = [&](std::size_t i) { return axes[1].cellOf(last.y[i]) * cols + axes[0].cellOf(last.x[i]); };
    sideBySide([&](std::size_t part) {
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i)
            if (inGrid(i))
                std::atomic_ref<std::uint32_t>(cellStart[cellOf(i)]).fetch_add(1, std::memory_order_relaxed);
    });
    for (std::size_t c = 1; c <= cellCount; ++c)
        cellStart[c] += cellStart[c - 1];
    // Behind the points, the records that are in no cell, so that the order is one of all the records.
    LargeVector<std::uint32_t> records(n);
    sideBySide([&](std::size_t part) {
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i)
            if (inGrid(i))
                records[std::atomic_ref<std::uint32_t>(cellStart[cellOf(i)])
                            .fetch_sub(1, std::memory_order_relaxed) -
                        1] = static_cast<std::uint32_t>(i);
    });
    for (std::size_t i = 0, k = points; i < n; ++i)
        if (!inGrid(i))
            records[k++] = static_cast<std::uint32_t>(i);
    // The last vertices themselves in the cells' order, so that a query reads a cell's points one after
    // the other rather than each from wherever its record lies (on 200,000 shuffled polylines, five
    // threads, the conversion took a tenth less CPU time); put back when the grid leaves the records to
    // the tree.
    for (LargeVector<double>* v : {&last.x, &last.y, &last.z})
        if (!v->empty())
            permute(*v, records, true);
    auto putBack = [&] {
        for (LargeVector<double>* v : {&last.x, &last.y, &last.z})
            if (!v->empty())
                permute(*v, records, false);
    };
    // Where every record takes part in one plane (most drawings), the planes need no comparing.
    bool onePlane = true;
    for (std::size_t k = 1; k < points && onePlane; ++k)
        onePlane = plane[records[k]] == plane[records[0]];

    JoinCandidates candidates(n);
    // A record's candidates depend on its start alone, so they are the same for any number of parts.
    std::vector<std::vector<std::uint32_t>> more(parts);
    std::vector<char> tooMany(parts, 0);
    auto gatherPart = [&](std::size_t part) {
        std::vector<std::uint32_t> found;
        const std::size_t begin = partBegin(part), end = partBegin(part + 1);
        std::size_t lookedAt = 0;
        const std::size_t mayLookAt = pointsLookedAtPerRecord * (end - begin) + 65536;
        for (std::size_t i = begin; i < end; ++i) {
            if (anzp[i] < 2 || plane[i] == noPlane)
                continue;
            const std::array<double, 3> q = firstOf(i);
            if (!std::isfinite(q[0]) || !std::isfinite(q[1]))
                continue;
            const std::uint32_t x0 = axes[0].cellOf(q[0] - tolerance), x1 = axes[0].cellOf(q[0] + tolerance);
            const std::uint32_t y0 = axes[1].cellOf(q[1] - tolerance), y1 = axes[1].cellOf(q[1] + tolerance);
            found.clear();
            for (std::uint32_t y = y0; y <= y1; ++y) {
                for (std::uint32_t x = x0; x <= x1; ++x) {
                    const std::size_t c = y * cols + x;
                    lookedAt += cellStart[c + 1] - cellStart[c];
                    for (std::uint32_t k = cellStart[c]; k < cellStart[c + 1]; ++k) {
                        const std::uint32_t r = records[k];
                        if ((onePlane || plane[r] == plane[i]) &&
                            verticesMeet(q[0], q[1], q[2], last.x[k], last.y[k], lastZ(k), tolerance))
                            found.push_back(r);
                    }
                }
            }
            if (found.size() > listLimit || lookedAt > mayLookAt) {
                tooMany[part] = 1;
                return;
            }
            candidates.setInPart(i, found, more[part]);
        }
    };
    sideBySide(gatherPart);
    for (std::size_t part = 0; part < parts; ++part) {
        if (tooMany[part]) {
            putBack();
            return std::nullopt;
        }
        const std::size_t first = n * part / parts;
        candidates.addPart(
            more[part], n * (part + 1) / parts - first, [&](std::size_t k) { return first + k; });
    }
    return candidates;
}

} // namespace ostrelo
