// SPDX-License-Identifier: Apache-2.0
// The k-d tree of end points: building it, gathering the end points a start meets, and the lowest owners.
#include "geometry/EndIndex.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostrelo {

// Takes over the points and makes each record with a point its own owner; records without one stay
// at noRecord. Each point's record must be below recordCount, as it indexes m_owner. No node has a
// lowest owner yet, so lowestOwner finds nothing until keepLowestOwners has run, while gather
// works at once.
EndIndex::EndIndex(LargeVector<Point> points, std::size_t recordCount) : m_points(std::move(points)) {
    m_owner.assign(recordCount, noRecord);
    const auto count = static_cast<std::uint32_t>(m_points.size());
    if (count == 0)
        return;
    // Halving the larger half until it fits a leaf gives the depth; the layout needs every level full.
    std::size_t levels = 0;
    // Rounds up because build gives the odd point to the second half. Were leafSize 8, 20 points
    // would go 20, 10, 5: two levels, so (2 << 2) - 1 = 7 nodes.
    for (std::uint32_t size = count; size > leafSize; size = (size + 1) / 2)
        ++levels;
    m_nodes.resize((std::size_t(2) << levels) - 1);
    build(0, 0, count);
    for (const Point& point : m_points)
        m_owner[point.record] = point.record;
}

// Needs at least one point in [begin, end). Reorders m_points within that range only, so the boxes
// of the nodes above stay true, and m_owner is unaffected because it goes by record, not by
// position.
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
    if (node.leaf)
        return;
    const std::uint32_t middle = begin + (end - begin) / 2;
    Point* const from = m_points.data() + begin;
    Point* const nth = m_points.data() + middle;
    Point* const to = m_points.data() + end;
    if (node.planeLo != node.planeHi) {
        // Planes first: below a node of one plane, every point is a candidate for the plane's queries.
        std::nth_element(from, nth, to, [](const Point& a, const Point& b) { return a.plane < b.plane; });
    } else {
        // The widest axis is split, the earlier one on a tie: extents 3, 7, 2 give axis 1. Points
        // equal to the median may land in both halves, which is harmless since both boxes include
        // their borders.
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

// All lets the callers take a node's points without asking meets, so it must hold only where meets
// would accept every one of them.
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
        // If both borders are nearer than the tolerance, so is everything between them. For a box
        // from 1.0 to 1.2 and tolerance 0.15, a query at 1.1 keeps All, one at 1.3 gives Part and
        // one at 1.4 None.
        all = all && std::fabs(at - lo) < query.tolerance && std::fabs(at - hi) < query.tolerance;
    }
    return all ? Overlap::All : Overlap::Part;
}

// True with every match in records, in tree order, or false as soon as there are more than limit;
// records is then incomplete. Exactly limit matches still succeed.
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
        // Refuses the whole node before copying any of it: with limit 4 and 3 records held, a node
        // of 2 points fails here.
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

// Branch and bound: best only falls, and a node whose lowest owner is not below it cannot improve
// it. This relies on noRecord being greater than any real owner.
void EndIndex::search(std::size_t k, const Query& query, std::uint32_t exclude, std::uint32_t& best) const {
    const Node& node = m_nodes[k];
    if (node.lowestOwner >= best)
        return;
    const Overlap o = overlap(node, query);
    if (o == Overlap::None)
        return;
    // When the lowest owner is the excluded one, another owner below this node may still count, so
    // the search goes on down.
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
    // The more promising child goes first, so that its result may rule out the other: with lowest
    // owners 9 and 4, finding 4 in the second skips the first.
    if (m_nodes[second].lowestOwner < m_nodes[first].lowestOwner)
        std::swap(first, second);
    search(first, query, exclude, best);
    search(second, query, exclude, best);
}

// For an inner node this trusts the values stored in its children, so they must be brought up to
// date first.
std::uint32_t EndIndex::lowestOwnerOf(std::size_t k) const {
    const Node& node = m_nodes[k];
    if (!node.leaf)
        return std::min(m_nodes[2 * k + 1].lowestOwner, m_nodes[2 * k + 2].lowestOwner);
    std::uint32_t lowest = noRecord;
    for (std::uint32_t p = node.begin; p < node.end; ++p)
        lowest = std::min(lowest, m_owner[m_points[p].record]);
    return lowest;
}

// Starts from the owners as they are now, so setOwner calls made earlier count. A record may have
// only one point, since m_leafOf holds a single leaf for it.
void EndIndex::keepLowestOwners() {
    m_keepLowestOwners = true;
    // Only the updates need each record's leaf, so only now are they found.
    m_leafOf.assign(m_owner.size(), 0);
    for (std::size_t k = 0; k < m_nodes.size(); ++k)
        if (m_nodes[k].leaf)
            for (std::uint32_t p = m_nodes[k].begin; p < m_nodes[k].end; ++p)
                m_leafOf[m_points[p].record] = static_cast<std::uint32_t>(k);
    // Children come after their parents, so going backwards fills every node after its children.
    for (std::size_t k = m_nodes.size(); k-- > 0;)
        if (m_nodes[k].end > m_nodes[k].begin)
            m_nodes[k].lowestOwner = lowestOwnerOf(k);
}

void EndIndex::setOwner(std::uint32_t record, std::uint32_t owner) {
    m_owner[record] = owner;
    if (!m_keepLowestOwners)
        return;
    // Climbs from the record's leaf, for instance node 5, then 2, then 0. Each minimum is formed
    // afresh, so an owner may rise as well as fall; once one stays the same, nothing above it can
    // change.
    std::size_t k = m_leafOf[record];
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

} // namespace ostrelo
