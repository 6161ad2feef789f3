// The join passes: the literal passes, and the same passes answered by an index of the end points.
#include "geometry/JoinPasses.h"

#include "drawing/HugePageAllocator.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ostrelo {

namespace {

// A static k-d tree over the last vertices of the records that take part. Its points never move: a join
// makes no new end point, it hands the appended record's end point to the receiving record and retires
// the receiver's old one. So which end points meet a record's first vertex is known before the passes
// (its candidates, gathered once in spatial order, which keeps the tree's nodes in the cache), and a query
// during the passes only asks which candidate's current owner (the record whose chain ends there) is the
// lowest. Where more end points than a few meet one start (many records through one point), the tree
// answers instead: each node keeps the lowest owner below it, so such a query visits only the nodes that
// matter, whatever the number of points there.
//
// All tests on node bounds use the same expression as verticesMeet; since |a - b| computed in doubles
// grows monotonically with the distance of b from a, a bound that fails excludes every point of the node
// and bounds that pass include them all. No cell is computed by a division, so huge and tiny coordinates
// and tolerances need no care.
class EndIndex {
  public:
    struct Point {
        double x, y, z;
        std::uint32_t plane;
        std::uint32_t record;
    };

    struct Query {
        double at[3];
        std::uint32_t plane;
        double tolerance;
    };

    EndIndex(LargeVector<Point> points, std::size_t recordCount);

    // The records whose last vertex meets the query: false when there are more than `limit`.
    bool gather(const Query& query, std::size_t limit, std::vector<std::uint32_t>& records) const;

    // The lowest owner other than `exclude` of an end point that meets the query; noRecord when there is
    // none. Needs keepLowestOwners().
    std::uint32_t lowestOwner(const Query& query, std::uint32_t exclude) const;

    std::uint32_t owner(std::uint32_t record) const { return m_owner[record]; }
    // Gives the last vertex of `record` (a record that takes part) to `owner`.
    void setOwner(std::uint32_t record, std::uint32_t owner);
    // From now on every node keeps the lowest owner below it.
    void keepLowestOwners();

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

    enum class Overlap { None, Part, All };

    void build(std::size_t k, std::uint32_t begin, std::uint32_t end);
    Overlap overlap(const Node& node, const Query& query) const;
    bool
    gather(std::size_t k, const Query& query, std::size_t limit, std::vector<std::uint32_t>& records) const;
    void search(std::size_t k, const Query& query, std::uint32_t exclude, std::uint32_t& best) const;
    std::uint32_t lowestOwnerOf(std::size_t k) const;
    bool meets(const Point& point, const Query& query) const {
        return point.plane == query.plane &&
               verticesMeet(
                   query.at[0], query.at[1], query.at[2], point.x, point.y, point.z, query.tolerance);
    }
    static double coordinate(const Point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

    LargeVector<Point> m_points;
    LargeVector<std::uint32_t> m_leafOf;   // per point: its leaf
    LargeVector<std::uint32_t> m_position; // per record: its point
    LargeVector<std::uint32_t> m_owner;    // per record: the owner of its last vertex
    LargeVector<Node> m_nodes;             // node k has the children 2k + 1 and 2k + 2
    bool m_keepLowestOwners = false;
};

EndIndex::EndIndex(LargeVector<Point> points, std::size_t recordCount) : m_points(std::move(points)) {
    m_owner.assign(recordCount, noRecord);
    m_position.assign(recordCount, noRecord);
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
    for (std::uint32_t p = 0; p < count; ++p) {
        m_owner[m_points[p].record] = m_points[p].record;
        m_position[m_points[p].record] = p;
    }
}

void EndIndex::build(std::size_t k, std::uint32_t begin, std::uint32_t end) {
    Node& node = m_nodes[k];
    node.begin = begin;
    node.end = end;
    node.lowestOwner = noRecord;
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
    node.leaf = end - begin <= leafSize;
    if (node.leaf) {
        for (std::uint32_t p = begin; p < end; ++p)
            m_leafOf[p] = static_cast<std::uint32_t>(k);
        return;
    }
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
}

EndIndex::Overlap EndIndex::overlap(const Node& node, const Query& query) const {
    if (query.plane < node.planeLo || query.plane > node.planeHi)
        return Overlap::None;
    bool all = node.planeLo == node.planeHi;
    for (int axis = 0; axis < 3; ++axis) {
        const double at = query.at[axis];
        const double lo = node.lo[axis];
        const double hi = node.hi[axis];
        if (at < lo && !(std::fabs(at - lo) < query.tolerance))
            return Overlap::None;
        if (at > hi && !(std::fabs(at - hi) < query.tolerance))
            return Overlap::None;
        all = all && std::fabs(at - lo) < query.tolerance && std::fabs(at - hi) < query.tolerance;
    }
    return all ? Overlap::All : Overlap::Part;
}

bool EndIndex::gather(const Query& query, std::size_t limit, std::vector<std::uint32_t>& records) const {
    records.clear();
    return m_nodes.empty() || gather(0, query, limit, records);
}

bool EndIndex::gather(std::size_t k,
                      const Query& query,
                      std::size_t limit,
                      std::vector<std::uint32_t>& records) const {
    const Node& node = m_nodes[k];
    const Overlap o = overlap(node, query);
    if (o == Overlap::None)
        return true;
    if (o == Overlap::All || node.leaf) {
        if (o == Overlap::All && records.size() + (node.end - node.begin) > limit)
            return false;
        for (std::uint32_t p = node.begin; p < node.end; ++p) {
            if (o == Overlap::All || meets(m_points[p], query)) {
                if (records.size() == limit)
                    return false;
                records.push_back(m_points[p].record);
            }
        }
        return true;
    }
    return gather(2 * k + 1, query, limit, records) && gather(2 * k + 2, query, limit, records);
}

std::uint32_t EndIndex::lowestOwner(const Query& query, std::uint32_t exclude) const {
    std::uint32_t best = noRecord;
    if (!m_nodes.empty())
        search(0, query, exclude, best);
    return best;
}

void EndIndex::search(std::size_t k, const Query& query, std::uint32_t exclude, std::uint32_t& best) const {
    const Node& node = m_nodes[k];
    if (node.lowestOwner >= best)
        return;
    const Overlap o = overlap(node, query);
    if (o == Overlap::None)
        return;
    if (o == Overlap::All && node.lowestOwner != exclude) {
        best = node.lowestOwner;
        return;
    }
    if (node.leaf) {
        for (std::uint32_t p = node.begin; p < node.end; ++p) {
            const std::uint32_t owner = m_owner[m_points[p].record];
            if (owner < best && owner != exclude && meets(m_points[p], query))
                best = owner;
        }
        return;
    }
    std::size_t first = 2 * k + 1;
    std::size_t second = 2 * k + 2;
    if (m_nodes[second].lowestOwner < m_nodes[first].lowestOwner)
        std::swap(first, second);
    search(first, query, exclude, best);
    search(second, query, exclude, best);
}

std::uint32_t EndIndex::lowestOwnerOf(std::size_t k) const {
    const Node& node = m_nodes[k];
    if (!node.leaf)
        return std::min(m_nodes[2 * k + 1].lowestOwner, m_nodes[2 * k + 2].lowestOwner);
    std::uint32_t lowest = noRecord;
    for (std::uint32_t p = node.begin; p < node.end; ++p)
        lowest = std::min(lowest, m_owner[m_points[p].record]);
    return lowest;
}

void EndIndex::keepLowestOwners() {
    m_keepLowestOwners = true;
    // Children come after their parents, so going backwards fills every node after its children.
    for (std::size_t k = m_nodes.size(); k-- > 0;)
        if (m_nodes[k].end > m_nodes[k].begin)
            m_nodes[k].lowestOwner = lowestOwnerOf(k);
}

void EndIndex::setOwner(std::uint32_t record, std::uint32_t owner) {
    m_owner[record] = owner;
    if (!m_keepLowestOwners)
        return;
    std::size_t k = m_leafOf[m_position[record]];
    for (;;) {
        const std::uint32_t lowest = lowestOwnerOf(k);
        if (m_nodes[k].lowestOwner == lowest)
            break;
        m_nodes[k].lowestOwner = lowest;
        if (k == 0)
            break;
        k = (k - 1) / 2;
    }
}

bool takesPart(const JoinEnds& record) {
    return record.anzp >= 2 && record.plane != noPlane;
}

// The order in which the candidates are gathered: along a Z-order curve over the first vertices, so that
// consecutive queries walk the same nodes. Only the order depends on these rounded numbers.
LargeVector<std::uint32_t> spatialOrder(std::span<const JoinEnds> records) {
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (const JoinEnds& r : records) {
        if (!takesPart(r))
            continue;
        lo[0] = std::min(lo[0], r.firstX), hi[0] = std::max(hi[0], r.firstX);
        lo[1] = std::min(lo[1], r.firstY), hi[1] = std::max(hi[1], r.firstY);
    }
    auto cell = [&](double v, int axis) -> std::uint64_t {
        const double scaled = (v - lo[axis]) / (hi[axis] - lo[axis]) * 65535.0;
        return scaled >= 0 && scaled <= 65535.0 ? static_cast<std::uint64_t>(scaled) : 0; // also NaN
    };
    auto spread = [](std::uint64_t v) {
        v = (v | (v << 8)) & 0x00FF00FFu;
        v = (v | (v << 4)) & 0x0F0F0F0Fu;
        v = (v | (v << 2)) & 0x33333333u;
        return (v | (v << 1)) & 0x55555555u;
    };
    LargeVector<std::uint64_t> keys;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (takesPart(records[i]))
            keys.push_back(
                (spread(cell(records[i].firstX, 0)) | spread(cell(records[i].firstY, 1)) << 1) << 32 | i);
    std::sort(keys.begin(), keys.end());
    LargeVector<std::uint32_t> order(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k)
        order[k] = static_cast<std::uint32_t>(keys[k]);
    return order;
}

// Each record's candidates as gathered: none, one record, a list, or too many to list.
class Candidates {
  public:
    explicit Candidates(std::size_t n) : m_first(n, noRecord) {}

    void set(std::size_t i, const std::vector<std::uint32_t>& records) {
        if (records.size() == 1) {
            m_first[i] = records[0];
        } else if (records.size() > 1) {
            m_first[i] = listed | static_cast<std::uint32_t>(m_more.size());
            m_more.push_back(static_cast<std::uint32_t>(records.size()));
            m_more.insert(m_more.end(), records.begin(), records.end());
        }
    }
    void setTooMany(std::size_t i) { m_first[i] = tooMany; }
    bool tooManyFor(std::size_t i) const { return m_first[i] == tooMany; }

    std::span<const std::uint32_t> of(std::size_t i) const {
        const std::uint32_t& first = m_first[i];
        if (first == noRecord || first == tooMany)
            return {};
        if ((first & listed) == 0)
            return std::span<const std::uint32_t>(&first, 1);
        const std::uint32_t at = first & ~listed;
        return std::span<const std::uint32_t>(m_more).subspan(at + 1, m_more[at]);
    }

  private:
    // Record numbers stay below 2^31: a record takes more than one byte of a file smaller than 3 GiB.
    static constexpr std::uint32_t tooMany = 0xFFFFFFFEu;
    static constexpr std::uint32_t listed = 0x80000000u;

    LargeVector<std::uint32_t> m_first; // the one candidate, or `listed` and where the list starts in m_more
    std::vector<std::uint32_t> m_more;  // lists: their length, then the candidates
};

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
    LargeVector<EndIndex::Point> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const JoinEnds& r = records[i];
        if (takesPart(r))
            points.push_back({r.lastX, r.lastY, r.lastZ, r.plane, static_cast<std::uint32_t>(i)});
    }
    EndIndex index(std::move(points), n);
    auto queryOf = [&](const JoinEnds& r) {
        return EndIndex::Query{{r.firstX, r.firstY, r.firstZ}, r.plane, tolerance};
    };

    // More candidates than this at one start are left to the tree's lowest owners.
    constexpr std::size_t listLimit = 16;
    Candidates candidates(n);
    bool anyTooMany = false;
    std::vector<std::uint32_t> found;
    for (const std::uint32_t i : spatialOrder(records)) {
        if (index.gather(queryOf(records[i]), listLimit, found)) {
            candidates.set(i, found);
        } else {
            candidates.setTooMany(i);
            anyTooMany = true;
        }
    }
    if (anyTooMany)
        index.keepLowestOwners();

    LargeVector<std::uint32_t> tail(n);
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
            std::uint32_t j = noRecord;
            if (candidates.tooManyFor(i)) {
                j = index.lowestOwner(queryOf(r), self);
            } else {
                for (const std::uint32_t end : candidates.of(i)) {
                    const std::uint32_t owner = index.owner(end);
                    if (owner < j && owner != self)
                        j = owner;
                }
            }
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
