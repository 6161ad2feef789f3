// SPDX-License-Identifier: Apache-2.0
// The index of the join passes: a static k-d tree over the records' last vertices.
#pragma once

#include "drawing/HugePageAllocator.h"
#include "geometry/JoinPasses.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ostrelo {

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

    // The points in the tree's order, in which neighbours in space lie near each other.
    std::span<const Point> points() const { return m_points; }

    std::uint32_t owner(std::uint32_t record) const { return m_owner[record]; }
    // Gives the last vertex of `record` (a record that takes part) to `owner`.
    void setOwner(std::uint32_t record, std::uint32_t owner);
    // From now on every node keeps the lowest owner below it.
    void keepLowestOwners();
    // Releases the points and the nodes, for passes that go on with owner() and setOwner() alone (no
    // lowest owners kept); nothing else may be asked afterwards.
    void releaseTree() {
        LargeVector<Point>().swap(m_points);
        LargeVector<Node>().swap(m_nodes);
    }

  private:
    // A leaf holds at most this many points: a scan of a few points costs less than another level. On a
    // million shuffled LINEs (bench/run_joining.sh) 16 chain as fast as 8, with half the nodes (9 MB less).
    static constexpr std::uint32_t leafSize = 16;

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
    LargeVector<std::uint32_t> m_leafOf; // per record that takes part: the leaf of its point
    LargeVector<std::uint32_t> m_owner;  // per record: the owner of its last vertex
    LargeVector<Node> m_nodes;           // node k has the children 2k + 1 and 2k + 2
    bool m_keepLowestOwners = false;
};

// Each record's candidates as gathered from an EndIndex (the records whose last vertex meets its first):
// none, one record, a list, or too many to list.
class JoinCandidates {
  public:
    explicit JoinCandidates(std::size_t n) : m_first(n, noRecord) {}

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

    // For gathering in parts side by side: sets i's candidates as set() does, but a list goes into the
    // part's own `more`, which addPart then puts behind the lists there.
    void
    setInPart(std::size_t i, const std::vector<std::uint32_t>& records, std::vector<std::uint32_t>& more) {
        if (records.size() == 1) {
            m_first[i] = records[0];
        } else if (records.size() > 1) {
            m_first[i] = listed | static_cast<std::uint32_t>(more.size());
            more.push_back(static_cast<std::uint32_t>(records.size()));
            more.insert(more.end(), records.begin(), records.end());
        }
    }
    // Takes over a part's lists; recordAt(p) for p below `count` are the records the part set.
    template <class RecordAt>
    void addPart(const std::vector<std::uint32_t>& more, std::size_t count, RecordAt&& recordAt) {
        if (more.empty())
            return;
        const auto base = static_cast<std::uint32_t>(m_more.size());
        for (std::size_t p = 0; p < count; ++p) {
            std::uint32_t& first = m_first[recordAt(p)];
            if (first != noRecord && first != tooMany && (first & listed) != 0)
                first += base;
        }
        m_more.insert(m_more.end(), more.begin(), more.end());
    }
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

// The indexed passes of joinRecords on records given apart: `starts` for every record, and `ends` the
// last vertices of those that take part (anzp >= 2, a plane), in any order, each naming its record and
// plane. Gives the same chains as joinRecords on the records put together; `ends` is released before
// the chains are returned. The candidates are gathered on `threads` threads (the chains are the same for
// any number).
JoinChains joinIndexed(std::span<const JoinStart> starts,
                       LargeVector<EndIndex::Point> ends,
                       double tolerance,
                       int threads = 1);

} // namespace ostrelo
