// The join passes: the literal passes, and the same passes answered by an index of the end points.
#include "geometry/JoinPasses.h"

#include <algorithm>
#include <utility>

namespace ostrelo {

namespace {

// A static k-d tree over the last vertices of the records that take part. Its points never move: a join
// makes no new end point, it hands the appended record's end point to the receiving record and retires
// the receiver's old one. So each point carries its owner (the record whose chain ends there, noRecord
// once retired) and each node the lowest owner below it, and a query for the lowest owner whose end meets
// a start visits only the nodes around that start. All tests on node bounds use the same expression as
// verticesMeet; since |a - b| computed in doubles grows monotonically with the distance of b from a, a
// bound that fails excludes every point of the node and bounds that pass include them all. No cell is
// computed by a division, so huge and tiny coordinates and tolerances need no care.
class EndIndex {
  public:
    struct Point {
        double x, y, z;
        std::uint32_t plane;
        std::uint32_t record;
    };

    EndIndex(std::vector<Point> points, std::size_t recordCount);

    // The lowest owner other than `exclude` of an end point in `plane` that meets (x, y, z); noRecord
    // when there is none.
    std::uint32_t lowestOwner(
        double x, double y, double z, std::uint32_t plane, double tolerance, std::uint32_t exclude) const;

    // Gives the last vertex of `record` (a record that takes part) to `owner`.
    void setOwner(std::uint32_t record, std::uint32_t owner);

  private:
    // A leaf holds at most this many points: a scan of a few points costs less than another level.
    static constexpr std::uint32_t leafSize = 8;

    struct Node {
        double lo[3];
        double hi[3];
        std::uint32_t planeLo, planeHi;
        std::uint32_t begin, end;
        std::uint32_t lowestOwner;
        bool leaf;
    };

    struct Query {
        double at[3];
        std::uint32_t plane;
        double tolerance;
        std::uint32_t exclude;
    };

    void build(std::size_t k, std::uint32_t begin, std::uint32_t end);
    void search(std::size_t k, const Query& query, std::uint32_t& best) const;
    static double coordinate(const Point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

    std::vector<Point> m_points;
    std::vector<std::uint32_t> m_owner;    // per point, in the tree's order
    std::vector<std::uint32_t> m_leafOf;   // per point: its leaf
    std::vector<std::uint32_t> m_position; // per record: its point
    std::vector<Node> m_nodes;             // node k has the children 2k + 1 and 2k + 2
};

EndIndex::EndIndex(std::vector<Point> points, std::size_t recordCount) : m_points(std::move(points)) {
    const auto count = static_cast<std::uint32_t>(m_points.size());
    if (count == 0)
        return;
    // Halving the larger half until it fits a leaf gives the depth; the layout needs every level full.
    std::size_t levels = 0;
    for (std::uint32_t size = count; size > leafSize; size = (size + 1) / 2)
        ++levels;
    m_nodes.resize((std::size_t(2) << levels) - 1);
    m_leafOf.resize(count);
    build(0, 0, count);
    m_owner.resize(count);
    m_position.assign(recordCount, noRecord);
    for (std::uint32_t p = 0; p < count; ++p) {
        m_owner[p] = m_points[p].record;
        m_position[m_points[p].record] = p;
    }
}

void EndIndex::build(std::size_t k, std::uint32_t begin, std::uint32_t end) {
    Node& node = m_nodes[k];
    node.begin = begin;
    node.end = end;
    const Point& first = m_points[begin];
    node.lo[0] = node.hi[0] = first.x;
    node.lo[1] = node.hi[1] = first.y;
    node.lo[2] = node.hi[2] = first.z;
    node.planeLo = node.planeHi = first.plane;
    for (std::uint32_t p = begin + 1; p < end; ++p) {
        const Point& point = m_points[p];
        for (int axis = 0; axis < 3; ++axis) {
            node.lo[axis] = std::min(node.lo[axis], coordinate(point, axis));
            node.hi[axis] = std::max(node.hi[axis], coordinate(point, axis));
        }
        node.planeLo = std::min(node.planeLo, point.plane);
        node.planeHi = std::max(node.planeHi, point.plane);
    }
    if (end - begin <= leafSize) {
        node.leaf = true;
        node.lowestOwner = noRecord;
        for (std::uint32_t p = begin; p < end; ++p) {
            node.lowestOwner = std::min(node.lowestOwner, m_points[p].record);
            m_leafOf[p] = static_cast<std::uint32_t>(k);
        }
        return;
    }
    node.leaf = false;
    const std::uint32_t middle = begin + (end - begin) / 2;
    Point* const from = m_points.data() + begin;
    Point* const nth = m_points.data() + middle;
    Point* const to = m_points.data() + end;
    if (node.planeLo != node.planeHi) {
        // Planes first: below a node of one plane, every point is a candidate for the plane's queries.
        std::nth_element(from, nth, to, [](const Point& a, const Point& b) { return a.plane < b.plane; });
    } else {
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (node.hi[a] - node.lo[a] > node.hi[axis] - node.lo[axis])
                axis = a;
        std::nth_element(from, nth, to, [axis](const Point& a, const Point& b) {
            return coordinate(a, axis) < coordinate(b, axis);
        });
    }
    build(2 * k + 1, begin, middle);
    build(2 * k + 2, middle, end);
    node.lowestOwner = std::min(m_nodes[2 * k + 1].lowestOwner, m_nodes[2 * k + 2].lowestOwner);
}

std::uint32_t EndIndex::lowestOwner(
    double x, double y, double z, std::uint32_t plane, double tolerance, std::uint32_t exclude) const {
    std::uint32_t best = noRecord;
    if (!m_nodes.empty())
        search(0, Query{{x, y, z}, plane, tolerance, exclude}, best);
    return best;
}

void EndIndex::search(std::size_t k, const Query& query, std::uint32_t& best) const {
    const Node& node = m_nodes[k];
    if (node.lowestOwner >= best || query.plane < node.planeLo || query.plane > node.planeHi)
        return;
    bool inside = node.planeLo == node.planeHi;
    for (int axis = 0; axis < 3; ++axis) {
        const double at = query.at[axis];
        const double lo = node.lo[axis];
        const double hi = node.hi[axis];
        if (at < lo && !(std::fabs(at - lo) < query.tolerance))
            return;
        if (at > hi && !(std::fabs(at - hi) < query.tolerance))
            return;
        inside = inside && std::fabs(at - lo) < query.tolerance && std::fabs(at - hi) < query.tolerance;
    }
    if (inside && node.lowestOwner != query.exclude) {
        best = node.lowestOwner;
        return;
    }
    if (node.leaf) {
        for (std::uint32_t p = node.begin; p < node.end; ++p) {
            const std::uint32_t owner = m_owner[p];
            const Point& point = m_points[p];
            if (owner < best && owner != query.exclude && point.plane == query.plane &&
                verticesMeet(
                    query.at[0], query.at[1], query.at[2], point.x, point.y, point.z, query.tolerance))
                best = owner;
        }
        return;
    }
    std::size_t first = 2 * k + 1;
    std::size_t second = 2 * k + 2;
    if (m_nodes[second].lowestOwner < m_nodes[first].lowestOwner)
        std::swap(first, second);
    search(first, query, best);
    search(second, query, best);
}

void EndIndex::setOwner(std::uint32_t record, std::uint32_t owner) {
    const std::uint32_t p = m_position[record];
    m_owner[p] = owner;
    std::size_t k = m_leafOf[p];
    std::uint32_t lowest = noRecord;
    for (std::uint32_t q = m_nodes[k].begin; q < m_nodes[k].end; ++q)
        lowest = std::min(lowest, m_owner[q]);
    while (m_nodes[k].lowestOwner != lowest) {
        m_nodes[k].lowestOwner = lowest;
        if (k == 0)
            break;
        k = (k - 1) / 2;
        lowest = std::min(m_nodes[2 * k + 1].lowestOwner, m_nodes[2 * k + 2].lowestOwner);
    }
}

bool takesPart(const JoinEnds& record) {
    return record.anzp >= 2 && record.plane != noPlane;
}

JoinChains joinIndexed(std::span<const JoinEnds> records, double tolerance) {
    const std::size_t n = records.size();
    JoinChains chains;
    chains.next.assign(n, noRecord);
    chains.anzp.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        chains.anzp[i] = records[i].anzp;
    // Nothing is less than a tolerance of 0 (or NaN): one pass that joins nothing.
    if (!(tolerance > 0)) {
        chains.passes = 1;
        return chains;
    }
    std::vector<EndIndex::Point> points;
    for (std::size_t i = 0; i < n; ++i) {
        const JoinEnds& r = records[i];
        if (takesPart(r))
            points.push_back({r.lastX, r.lastY, r.lastZ, r.plane, static_cast<std::uint32_t>(i)});
    }
    EndIndex index(std::move(points), n);
    std::vector<std::uint32_t> tail(n);
    for (std::size_t i = 0; i < n; ++i)
        tail[i] = static_cast<std::uint32_t>(i);

    // A pass after the first never joins (an end point that a start missed could only have belonged to
    // that start's own chain, which nobody else can take over); the passes still run until one joins
    // nothing, exactly as the literal ones do.
    for (;;) {
        bool joined = false;
        for (std::size_t i = 0; i < n; ++i) {
            const JoinEnds& r = records[i];
            if (!takesPart(r) || chains.anzp[i] == 0)
                continue;
            const auto self = static_cast<std::uint32_t>(i);
            const std::uint32_t j = index.lowestOwner(r.firstX, r.firstY, r.firstZ, r.plane, tolerance, self);
            if (j == noRecord)
                continue;
            chains.next[tail[j]] = self;
            index.setOwner(tail[j], noRecord);
            index.setOwner(tail[i], j);
            tail[j] = tail[i];
            chains.anzp[j] += chains.anzp[i] - 1;
            chains.anzp[i] = 0;
            joined = true;
        }
        ++chains.passes;
        if (!joined)
            break;
    }
    return chains;
}

} // namespace

std::vector<std::vector<VertexRef>>
joinPassesLiteral(std::span<const JoinEnds> records, double tolerance, std::int32_t* passes) {
    const std::size_t n = records.size();
    std::vector<std::vector<VertexRef>> ps(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::int32_t v = 0; v < records[i].anzp; ++v)
            ps[i].push_back({static_cast<std::uint32_t>(i), v});
    std::int32_t passCount = 0;
    for (;;) {
        bool joined = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (ps[i].size() < 2 || records[i].plane == noPlane)
                continue;
            const JoinEnds& first = records[i]; // a record that still has vertices starts with its own first
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i || ps[j].size() < 2 || records[j].plane != records[i].plane)
                    continue;
                // The last vertex of j is the last vertex of the record that last joined it.
                const JoinEnds& last = records[ps[j].back().record];
                if (!verticesMeet(first.firstX,
                                  first.firstY,
                                  first.firstZ,
                                  last.lastX,
                                  last.lastY,
                                  last.lastZ,
                                  tolerance))
                    continue;
                ps[j].insert(ps[j].end(), ps[i].begin() + 1, ps[i].end());
                ps[i].clear();
                joined = true;
                break;
            }
        }
        ++passCount;
        if (!joined)
            break;
    }
    if (passes)
        *passes = passCount;
    return ps;
}

std::vector<std::vector<VertexRef>> vertexSequences(const JoinChains& chains,
                                                    std::span<const JoinEnds> records) {
    std::vector<std::vector<VertexRef>> ps(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (chains.anzp[i] == 0)
            continue;
        auto self = static_cast<std::uint32_t>(i);
        for (std::int32_t v = 0; v < records[i].anzp; ++v)
            ps[i].push_back({self, v});
        for (std::uint32_t r = chains.next[i]; r != noRecord; r = chains.next[r])
            for (std::int32_t v = 1; v < records[r].anzp; ++v)
                ps[i].push_back({r, v});
    }
    return ps;
}

JoinChains joinRecords(std::span<const JoinEnds> records, double tolerance, JoinMethod method) {
    if (method == JoinMethod::Indexed)
        return joinIndexed(records, tolerance);
    JoinChains chains;
    const std::vector<std::vector<VertexRef>> ps = joinPassesLiteral(records, tolerance, &chains.passes);
    chains.next.assign(records.size(), noRecord);
    chains.anzp.resize(records.size());
    for (std::size_t i = 0; i < ps.size(); ++i) {
        chains.anzp[i] = static_cast<std::int32_t>(ps[i].size());
        std::uint32_t current = static_cast<std::uint32_t>(i);
        for (const VertexRef& vertex : ps[i])
            if (vertex.record != current)
                current = chains.next[current] = vertex.record;
    }
    return chains;
}

} // namespace ostrelo
