// SPDX-License-Identifier: Apache-2.0
// The join passes: the literal passes, and the same passes answered by an index of the end points.
#include "geometry/JoinPasses.h"

#include "drawing/HugePageAllocator.h"
#include "geometry/EndIndex.h"
#include "geometry/JoinGrid.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

namespace ostrelo {

namespace {

bool takesPart(const JoinStart& record) {
    return record.anzp >= 2 && record.plane != noPlane;
}

// The order in which the candidates are gathered: along a Z-order curve over the first vertices, so that
// consecutive queries walk the same nodes. Only the order depends on these rounded numbers. Each key holds
// its record in its low 32 bits.
template <class StartOf> LargeVector<std::uint64_t> spatialOrder(std::size_t n, StartOf startOf) {
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (std::size_t i = 0; i < n; ++i) {
        const JoinStart r = startOf(i);
        if (!takesPart(r))
            continue;
        lo[0] = std::min(lo[0], r.x), hi[0] = std::max(hi[0], r.x);
        lo[1] = std::min(lo[1], r.y), hi[1] = std::max(hi[1], r.y);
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
    // Reserved once: grown by doubling, the old and the new array would be held together.
    LargeVector<std::uint64_t> keys;
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const JoinStart r = startOf(i);
        if (takesPart(r))
            keys.push_back((spread(cell(r.x, 0)) | spread(cell(r.y, 1)) << 1) << 32 | i);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The passes on gathered candidates: ownerOf(end) is the record whose chain ends at record end's last
// vertex, setOwner hands it over, lowestOwner(start, self) answers a record with too many candidates.
template <class StartOf, class OwnerOf, class SetOwner, class LowestOwner>
JoinChains runPasses(std::size_t n,
                     StartOf startOf,
                     const JoinCandidates& candidates,
                     OwnerOf ownerOf,
                     SetOwner setOwner,
                     LowestOwner lowestOwner) {
    JoinChains chains;
    chains.next.assign(n, noRecord);
    chains.anzp.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        chains.anzp[i] = startOf(i).anzp;
    LargeVector<std::uint32_t> tail(n);
    for (std::size_t i = 0; i < n; ++i)
        tail[i] = static_cast<std::uint32_t>(i);
    // A pass after the first never joins (an end point that a start missed could only have belonged to
    // that start's own chain, which nobody else can take over); the passes still run until one joins
    // nothing, exactly as the literal ones do.
    for (;;) {
        bool joined = false;
        for (std::size_t i = 0; i < n; ++i) {
            const JoinStart r = startOf(i);
            if (!takesPart(r) || chains.anzp[i] == 0)
                continue;
            const auto self = static_cast<std::uint32_t>(i);
            std::uint32_t j = noRecord;
            if (candidates.tooManyFor(i)) {
                j = lowestOwner(r, self);
            } else {
                for (const std::uint32_t end : candidates.of(i)) {
                    const std::uint32_t owner = ownerOf(end);
                    if (owner < j && owner != self)
                        j = owner;
                }
            }
            if (j == noRecord)
                continue;
            chains.next[tail[j]] = self;
            setOwner(tail[j], noRecord);
            setOwner(tail[i], j);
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

// The indexed passes on `n` records, startOf(i) giving record i's start, `points` the last vertices of
// those that take part.
template <class StartOf>
JoinChains joinIndexedFrom(
    std::size_t n, StartOf startOf, LargeVector<EndIndex::Point> points, double tolerance, int threads = 1) {
    auto unjoined = [&] {
        JoinChains chains;
        chains.next.assign(n, noRecord);
        chains.anzp.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            chains.anzp[i] = startOf(i).anzp;
        return chains;
    };
    // Nothing is less than a tolerance of 0 (or NaN): one pass that joins nothing.
    if (!(tolerance > 0)) {
        JoinChains chains = unjoined();
        chains.passes = 1;
        return chains;
    }
    EndIndex index(std::move(points), n);
    auto queryOf = [&](const JoinStart& r) { return EndIndex::Query{{r.x, r.y, r.z}, r.plane, tolerance}; };

    // More candidates than this at one start are left to the tree's lowest owners.
    constexpr std::size_t listLimit = 16;
    JoinCandidates candidates(n);
    bool anyTooMany = false;
    {
        // Consecutive parts of the spatial order side by side: each record's candidates depend on its
        // start alone, so they are the same for any number of threads.
        const LargeVector<std::uint64_t> order = spatialOrder(n, startOf);
        const std::size_t count = order.size();
        constexpr std::size_t partStarts = 16384;
        const std::size_t parts =
            std::clamp<std::size_t>(count / partStarts, 1, static_cast<std::size_t>(std::max(threads, 1)));
        std::vector<std::vector<std::uint32_t>> more(parts);
        std::vector<char> tooMany(parts, 0);
        auto gatherPart = [&](std::size_t part) {
            std::vector<std::uint32_t> found;
            for (std::size_t k = count * part / parts; k < count * (part + 1) / parts; ++k) {
                const auto i = static_cast<std::uint32_t>(order[k]);
                if (index.gather(queryOf(startOf(i)), listLimit, found)) {
                    candidates.setInPart(i, found, more[part]);
                } else {
                    candidates.setTooMany(i);
                    tooMany[part] = 1;
                }
            }
        };
        {
            std::vector<std::jthread> workers;
            for (std::size_t part = 1; part < parts; ++part)
                workers.emplace_back(gatherPart, part);
            gatherPart(0);
        }
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t first = count * part / parts;
            candidates.addPart(more[part], count * (part + 1) / parts - first, [&](std::size_t k) {
                return static_cast<std::uint32_t>(order[first + k]);
            });
            anyTooMany = anyTooMany || tooMany[part];
        }
    }
    // Only the lowest owners need the tree during the passes.
    if (anyTooMany)
        index.keepLowestOwners();
    else
        index.releaseTree();

    // Made only now that the spatial order and the tree are released, so that they are not held together.
    return runPasses(
        n,
        startOf,
        candidates,
        [&](std::uint32_t end) { return index.owner(end); },
        [&](std::uint32_t end, std::uint32_t owner) { index.setOwner(end, owner); },
        [&](const JoinStart& r, std::uint32_t self) { return index.lowestOwner(queryOf(r), self); });
}

JoinChains joinIndexedRecords(std::span<const JoinEnds> records, double tolerance) {
    auto startOf = [records](std::size_t i) {
        const JoinEnds& r = records[i];
        return JoinStart{r.firstX, r.firstY, r.firstZ, r.anzp, r.plane};
    };
    LargeVector<EndIndex::Point> points;
    if (tolerance > 0) {
        points.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const JoinEnds& r = records[i];
            if (takesPart(startOf(i)))
                points.push_back({r.lastX, r.lastY, r.lastZ, r.plane, static_cast<std::uint32_t>(i)});
        }
    }
    return joinIndexedFrom(records.size(), startOf, std::move(points), tolerance);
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

JoinChains joinIndexed(std::span<const JoinStart> starts,
                       LargeVector<EndIndex::Point> ends,
                       double tolerance,
                       int threads) {
    return joinIndexedFrom(
        starts.size(), [starts](std::size_t i) { return starts[i]; }, std::move(ends), tolerance, threads);
}

JoinChains joinCandidates(std::span<const std::int32_t> anzp,
                          std::span<const std::uint32_t> plane,
                          const JoinCandidates& candidates,
                          double tolerance) {
    const std::size_t n = anzp.size();
    auto startOf = [&](std::size_t i) { return JoinStart{0, 0, 0, anzp[i], plane[i]}; };
    if (!(tolerance > 0)) {
        JoinChains chains;
        chains.next.assign(n, noRecord);
        chains.anzp.assign(anzp.begin(), anzp.end());
        chains.passes = 1;
        return chains;
    }
    // Every record that takes part owns its own last vertex, as in the k-d tree.
    LargeVector<std::uint32_t> owner(n, noRecord);
    for (std::size_t i = 0; i < n; ++i)
        if (takesPart(startOf(i)))
            owner[i] = static_cast<std::uint32_t>(i);
    return runPasses(
        n,
        startOf,
        candidates,
        [&](std::uint32_t end) { return owner[end]; },
        [&](std::uint32_t end, std::uint32_t to) { owner[end] = to; },
        [](const JoinStart&, std::uint32_t) { return noRecord; });
}

JoinChains joinRecords(std::span<const JoinEnds> records, double tolerance, JoinMethod method) {
    if (method == JoinMethod::Indexed)
        return joinIndexedRecords(records, tolerance);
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
