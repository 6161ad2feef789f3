// SPDX-License-Identifier: Apache-2.0
// Polylines in which no arc run can start, shown from the first window of each start alone.
#include "geometry/StraightPolylines.h"

#include "geometry/ArcThroughPoints.h"

#include <cmath>
#include <limits>

namespace ostrelo {

namespace {

constexpr double unit = std::numeric_limits<double>::epsilon() / 2;

// Whether the segment sample `p` lies so far from the circle that no arc sample of the circle is closer
// than the tolerance. An arc sample, cos and sin of its angle (within 4 ulps) times the radius plus the
// centre, lies within 15 units of the radius and 2 of |mx| + |my| from the circle; a computed distance
// below the tolerance (at least 1e-100) means an exact one below tolerance * (1 + 8 units). p's computed
// distance from the centre is within 5 units of the exact one (and 1e-161 where squares underflow), its
// difference from the radius within one more. The slack below is about twice the sum
// (docs/arc-test.md, "Polylines without a run").
bool outOfReach(SamplePoint p, const Circle& circle, double tolerance) {
    const double ex = p.x - circle.mx;
    const double ey = p.y - circle.my;
    const double distance = std::sqrt(ex * ex + ey * ey);
    const double off = std::fabs(distance - circle.radius) * (1 - 8 * unit);
    const double slack = 32 * unit * (distance + circle.radius + std::fabs(circle.mx) + std::fabs(circle.my));
    // NaN or infinity anywhere makes this false: nothing is shown then.
    return off > tolerance * (1 + 32 * unit) + slack + 1e-150;
}

// Whether the window s..s+3 (middle vertex s+1) certainly fails the sampling test.
bool windowFails(const Tmypoi* v, std::int32_t s, std::int32_t segmentDivisions, double tolerance) {
    // A segment that is an arc in the input keeps every window over it from passing.
    if (v[s].hasInputBulge || v[s + 1].hasInputBulge || v[s + 2].hasInputBulge)
        return true;
    // The circle the test samples: ArcThroughPoints takes it from circleThroughPoints with these
    // arguments, and without one no window passes.
    Circle circle;
    if (!circleThroughPoints(circle, v[s].x, v[s].y, v[s + 1].x, v[s + 1].y, v[s + 3].x, v[s + 3].y))
        return true;
    // Samples the test computes itself, by the same formula: vertex s+2 (the first sample of the last
    // segment), where a window of a straight outline mostly leaves the circle, then each segment's middle.
    const std::int32_t middle = segmentDivisions / 2;
    return outOfReach(segmentSample(v[s + 2], v[s + 3], 0, segmentDivisions), circle, tolerance) ||
           outOfReach(segmentSample(v[s + 1], v[s + 2], middle, segmentDivisions), circle, tolerance) ||
           outOfReach(segmentSample(v[s + 2], v[s + 3], middle, segmentDivisions), circle, tolerance) ||
           outOfReach(segmentSample(v[s], v[s + 1], middle, segmentDivisions), circle, tolerance);
}

} // namespace

bool noArcRunCanStart(const tpoly& poly, const ArcTestSettings& settings) {
    const double tolerance = settings.tolerance;
    const std::int32_t divisions = settings.segmentDivisions;
    // A tolerance this small or large is left to the test, whose bounds handle it.
    if (!(tolerance >= 1e-100 && tolerance <= 1e100) || divisions < 1 || divisions > maxDivisions)
        return false;
    if (poly.anzp < 0 || static_cast<std::size_t>(poly.anzp) > poly.ps.size())
        return false;
    const Tmypoi* v = poly.ps.data();
    for (std::int32_t s = 0; s + 3 <= poly.anzp - 1; ++s)
        if (!windowFails(v, s, divisions, tolerance))
            return false;
    return true;
}

void StraightFirstFinder::findRuns(PolylineVertices& vertices, std::vector<ArcRun>& runs) const {
    vertices.rewind();
    if (vertices.atEnd() && noArcRunCanStart(vertices.held(), m_settings))
        return;
    m_finder.findRuns(vertices, runs);
}

} // namespace ostrelo
