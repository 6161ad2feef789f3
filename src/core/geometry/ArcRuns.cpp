// SPDX-License-Identifier: Apache-2.0
// From runs to the writer's marks.
#include "geometry/ArcRuns.h"

namespace ostrelo {

std::vector<ArcRun> findArcRuns(const ArcFinder& finder, const tpoly& poly) {
    WholePolyline vertices(poly);
    std::vector<ArcRun> runs;
    finder.findRuns(vertices, runs);
    return runs;
}

void RunMarks::reset(std::vector<ArcRun>& runs) {
    m_runs = &runs;
    m_hasCrossing = false;
    m_next = 0;
    const auto crossing =
        std::find_if(runs.begin(), runs.end(), [](const ArcRun& run) { return run.last < run.first; });
    if (crossing != runs.end()) {
        m_crossing = *crossing;
        m_hasCrossing = true;
        runs.erase(crossing);
    }
    if (!std::is_sorted(
            runs.begin(), runs.end(), [](const ArcRun& a, const ArcRun& b) { return a.first < b.first; }))
        std::sort(
            runs.begin(), runs.end(), [](const ArcRun& a, const ArcRun& b) { return a.first < b.first; });
}

void RunMarks::mark(tpoly& window, std::int32_t first) {
    const std::vector<ArcRun>& runs = *m_runs;
    for (std::int32_t i = 0; i < window.anzp; ++i) {
        Tmypoi& vertex = window.ps[static_cast<std::size_t>(i)];
        const std::int32_t k = first + i;
        vertex.delit = false;
        vertex.writebulge = false;
        if (m_hasCrossing) {
            vertex.delit = k < m_crossing.last || k > m_crossing.first;
            if (k == m_crossing.first) {
                vertex.writebulge = true;
                vertex.bulge = m_crossing.bulge;
            }
        }
        while (m_next < runs.size() && runs[m_next].last <= k)
            ++m_next;
        if (m_next < runs.size()) {
            const ArcRun& run = runs[m_next];
            if (run.first < k)
                vertex.delit = true;
            if (k == run.first) {
                vertex.writebulge = true;
                vertex.bulge = run.bulge;
            }
        }
    }
}

std::int64_t RunMarks::leftOut(std::int32_t vertexCount) const {
    std::int64_t count = 0;
    for (const ArcRun& run : *m_runs)
        count += run.last - run.first - 1;
    if (m_hasCrossing)
        count += std::int64_t(vertexCount) - m_crossing.first - 1 + m_crossing.last;
    return count;
}

std::int64_t RunMarks::runCount() const {
    return static_cast<std::int64_t>(m_runs->size()) + (m_hasCrossing ? 1 : 0);
}

std::int32_t markRuns(tpoly& poly, std::vector<ArcRun>& runs) {
    RunMarks marks;
    marks.reset(runs);
    const std::int32_t n = std::max(poly.anzp, 0);
    marks.mark(poly, 0);
    return static_cast<std::int32_t>(n - marks.leftOut(n));
}

} // namespace ostrelo
