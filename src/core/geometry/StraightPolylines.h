// SPDX-License-Identifier: Apache-2.0
// A cheap proof, before the sampling test, that no arc run can start anywhere in a polyline.
#pragma once

#include "drawing/Model.h"
#include "geometry/ArcDetection.h"
#include "geometry/ArcRuns.h"

namespace ostrelo {

// Whether the sampling test certainly finds no run in vertices 0..anzp-1: every run starts with a window
// of three segments s..s+3 that passes, and each such window is shown to fail, by an input arc in it or
// by a segment sample that lies too far from the circle through vertices s, s+1 and s+3 for any arc
// sample to cover it (docs/arc-test.md, "Polylines without a run"). False where that is not shown for
// every window; the test then decides. Where it is true, detectArcRuns and detectArcRunsLiteral mark
// nothing and keep every vertex.
bool noArcRunCanStart(const tpoly& poly, const ArcTestSettings& settings);

// The sampling finder spared where it would find nothing: a polyline held whole that noArcRunCanStart
// settles gets no runs without the search (straight outlines: the search was a third of the
// conversion's instructions); any other goes to `finder`, the sampling finder of the same settings.
class StraightFirstFinder final : public ArcFinder {
  public:
    StraightFirstFinder(const ArcFinder& finder, const ArcTestSettings& settings)
        : m_finder(finder), m_settings(settings) {}
    void findRuns(PolylineVertices& vertices, std::vector<ArcRun>& runs) const override;

  private:
    const ArcFinder& m_finder;
    ArcTestSettings m_settings;
};

} // namespace ostrelo
