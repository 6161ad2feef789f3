// SPDX-License-Identifier: Apache-2.0
// The one hand-off from finding arcs to writing them: a finder reads a polyline's vertices through
// PolylineVertices (held whole or a window at a time, alike) and gives a list of runs; RunMarks turns
// the runs into what the writer leaves out and where it puts a new bulge, for every polyline.
#pragma once

#include "drawing/Model.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ostrelo {

// Vertices first..last (by the polyline's own numbers) are written as one segment from vertex first
// to vertex last with this bulge (0: straight); the inner ones are left out. The last lies below the
// first for a run across a closed polyline's closing vertex (at most one such run a polyline).
struct ArcRun {
    std::int32_t first;
    std::int32_t last;
    double bulge;
};

// The vertices of one polyline as every arc finder reads them: a window of them at a time, from the
// first on. A polyline held whole is one window that is at its end from the start.
class PolylineVertices {
  public:
    virtual ~PolylineVertices() = default;

    // Starts again at vertex 0: holds the first window. A finder calls it before it reads.
    virtual void rewind() = 0;
    // Drops the first `drop` vertices held and reads on until about a window's worth of vertices besides
    // those kept is held, or the polyline ends. Only when not atEnd().
    virtual void readOn(std::int32_t drop) = 0;
    // The vertices held (held().anzp of them, from number first() on), with the polyline's header: its
    // flags, its kind, and whether a coordinate of the vertices read so far did not convert.
    virtual const tpoly& held() const = 0;
    virtual std::int32_t first() const = 0;
    // The last vertex held is the polyline's last.
    virtual bool atEnd() const = 0;
    // About how many vertices a window holds.
    virtual std::int32_t window() const = 0;
};

// A polyline held whole, as one window.
class WholePolyline final : public PolylineVertices {
  public:
    explicit WholePolyline(const tpoly& poly) : m_poly(poly) {}
    void rewind() override {}
    void readOn(std::int32_t) override {}
    const tpoly& held() const override { return m_poly; }
    std::int32_t first() const override { return 0; }
    bool atEnd() const override { return true; }
    std::int32_t window() const override { return std::max(m_poly.anzp, 1); }

  private:
    const tpoly& m_poly;
};

// Finds the runs of a polyline. A finder is shared by the threads of a conversion: findRuns keeps its
// scratch space to itself. Finders plug in here: the sampling test (ArcDetection.h), the exact test
// (ExactArcs.h), and whatever else gives runs.
class ArcFinder {
  public:
    virtual ~ArcFinder() = default;
    // Appends the runs found among the vertices to `runs`: runs that do not overlap, each of two or more
    // segments, in any order. In a polyline that is not a path in the plane (isPlanePath of what was
    // read), what a finder finds is not kept, and it may stop looking there.
    virtual void findRuns(PolylineVertices& vertices, std::vector<ArcRun>& runs) const = 0;
};

// The runs of a polyline held whole.
std::vector<ArcRun> findArcRuns(const ArcFinder& finder, const tpoly& poly);

// What the runs of one polyline leave out and give a new bulge, a window at a time: the marks the
// writer reads (delit, writebulge, bulge), and the figures of the conversion's summary.
class RunMarks {
  public:
    // Takes over the runs (the vector is sorted in place by the first vertex, the run that crosses a
    // closed polyline's closing vertex apart).
    void reset(std::vector<ArcRun>& runs);

    // Marks the window's vertices (the polyline's from number `first` on) for the writer, every
    // mark set afresh. The windows come in order, from the first.
    void mark(tpoly& window, std::int32_t first);
    // The vertices the runs leave out of a polyline of `vertexCount` vertices.
    std::int64_t leftOut(std::int32_t vertexCount) const;
    std::int64_t runCount() const;
    const std::vector<ArcRun>& inOrder() const { return *m_runs; }
    bool hasCrossing() const { return m_hasCrossing; }
    const ArcRun& crossing() const { return m_crossing; }

  private:
    std::vector<ArcRun>* m_runs = nullptr; // without the crossing run
    ArcRun m_crossing{};
    bool m_hasCrossing = false;
    std::size_t m_next = 0;
};

// Applies the runs to a polyline held whole, as the writer does (every mark set afresh); returns the
// number of vertices kept. For the conversions that build on the marks and for the tests.
std::int32_t markRuns(tpoly& poly, std::vector<ArcRun>& runs);

} // namespace ostrelo
