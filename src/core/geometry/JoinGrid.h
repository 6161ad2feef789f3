// SPDX-License-Identifier: Apache-2.0
// The join passes for a caller that keeps few numbers per record: candidates from a grid of the last
// vertices, the first vertices read again where they are asked for.
#pragma once

#include "drawing/HugePageAllocator.h"
#include "geometry/EndIndex.h"
#include "geometry/JoinPasses.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace ostrelo {

// The polyline joining keeps of each record its vertex count, its plane and its last vertex, and reads
// its first vertex again from the input where it is asked for. The passes then go in two steps:
// gatherOnGrid finds each record's candidates (the records whose last vertex meets its first) in a
// grid of the last vertices, and joinCandidates runs the passes on them, so that the last vertices can
// be released in between. Together they give the chains of joinRecords on the records put together.

// The last vertices of the records; z is empty when every last z is 0.
struct JoinLastVertices {
    LargeVector<double> x, y, z;
};

// firstOf(i) for a record i that takes part (anzp >= 2, a plane): its first vertex. Called on several
// threads at once.
using FirstVertexOf = std::function<std::array<double, 3>(std::size_t)>;

// Each record's candidates, gathered on `threads` threads (the same for any number), or nullopt where
// the grid does not suit the records: the end points crowd into a few cells, a start meets more end
// points than are listed, or their extent is not finite. The caller then takes joinIndexed, whose k-d tree
// answers those. A tolerance that is not above 0 gives no candidates. The grid puts the last vertices
// into its own order: with candidates they are left in no order the caller may use, and with nullopt
// as they were given.
std::optional<JoinCandidates> gatherOnGrid(std::span<const std::int32_t> anzp,
                                           std::span<const std::uint32_t> plane,
                                           JoinLastVertices& last,
                                           const FirstVertexOf& firstOf,
                                           double tolerance,
                                           int threads);

// The passes on the candidates of gatherOnGrid.
JoinChains joinCandidates(std::span<const std::int32_t> anzp,
                          std::span<const std::uint32_t> plane,
                          const JoinCandidates& candidates,
                          double tolerance);

} // namespace ostrelo
