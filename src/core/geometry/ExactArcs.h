// SPDX-License-Identifier: Apache-2.0
// Exact arc runs in one polyline: runs grown greedily around a fitted circle (or a straight line) and
// accepted only when the written segment and the replaced segments lie within the tolerance of each
// other both ways, by exact distances.
#pragma once

#include "basics/ConversionSettings.h"

#include "drawing/Model.h"
#include "geometry/ArcDetection.h"
#include "geometry/ArcRuns.h"
#include "output/myfloattostr.h"

#include <cstdint>
#include <vector>

namespace ostrelo {

struct ExactArcSettings {
    double maxDeviation; // the largest distance allowed between the written segment and the replaced ones
    DecimalLimit limit;  // the bulge is judged as the writer puts it out
};

ExactArcSettings exactArcSettings(const ConversionSettings& settings);

// The runs of the exact test. A run of two or more segments is replaced when
//   - every point of every replaced segment lies within maxDeviation of the written segment, and
//   - every point of the written segment lies within maxDeviation of the replaced segments,
// and the run goes one way along it (no fold-back). Segments that are arcs in the input are never part
// of a run. A closed polyline's runs may cross its closing vertex, and a closed polyline that is one
// circle becomes two arcs. An LWPOLYLINE keeps its last vertex (the pairs after the vertex list stay
// with it). The vertices are read a window at a time (and more where a run is longer); a closed
// polyline, or an open one whose ends meet, without an input arc is held whole as points (16 bytes a
// vertex besides the test's own) while the test of its two halves looks at it. The runs are the same
// whatever the windows.
class ExactArcFinder final : public ArcFinder {
  public:
    explicit ExactArcFinder(const ExactArcSettings& settings) : m_settings(settings) {}
    void findRuns(PolylineVertices& vertices, std::vector<ArcRun>& runs) const override;

  private:
    ExactArcSettings m_settings;
};

// The runs of a polyline held whole applied to it as the writer applies them (markRuns); returns the
// number of vertices kept. The header pairs are not touched.
std::int32_t detectArcRunsExact(tpoly& poly, const ExactArcSettings& settings);

// Written bulges below this (other than 0) are never produced (see ArcDetection.h).
inline constexpr double smallestExactBulge = smallestWrittenBulge;
// Nor bulges above this (a sweep of 348.6 degrees): the chord stays above a fifth of the radius, so that
// ends which nearly meet never leave the arc's centre to the rounding of their difference.
inline constexpr double largestExactBulge = 20;

} // namespace ostrelo
