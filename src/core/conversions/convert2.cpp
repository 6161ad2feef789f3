// SPDX-License-Identifier: Apache-2.0
// Lines to polylines: LINE entities that follow each other head to tail become one polyline each.
#include "conversions/convert2.h"

#include "conversions/ConversionStep.h"

#include "drawing/HugePageAllocator.h"
#include "geometry/EndIndex.h"
#include "output/LineWriter.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace ostrelo {

namespace {

// More candidates at one start than this are left to the tree's lowest owners.
constexpr std::size_t listLimit = 16;
// The grid's end points per cell, where they spread evenly.
constexpr std::uint32_t perCell = 4;
// The starts lie in file order and are looked up in the end points' order: asking for one a few queries
// ahead hides most of the wait for it (a fifth of the chaining's time on the million LINEs of
// bench/run_joining.sh).
constexpr std::size_t prefetchDistance = 8;

// Where the end points spread over the drawing, as they do in drawings of many LINEs, a grid of a few
// points per cell finds those that meet a start in a fraction of the tree's time. A point's cell is
// found by subtracting, multiplying and comparing only, none of which lets a larger coordinate give a
// smaller cell; and a coordinate that meets a start's lies between start - tolerance and start +
// tolerance as computed, whatever their rounding. So every end point that meets a start lies in the cells
// between those two numbers' cells: the cells decide where to look, never whether two points meet.
class EndGrid {
  public:
    // Takes over the end points of the records that take part, sorted in place into cell order, and
    // leaves `ends` empty. False when they crowd into too few cells for the grid to pay (many LINEs
    // through one point, a drawing whose extent no cell size fits); `ends` is then left as it was.
    bool build(const LargeVector<LineRecord>& records, LargeVector<LinePoint>& ends, double tolerance) {
        double lo[2] = {0, 0}, hi[2] = {0, 0};
        std::size_t count = 0;
        for (std::size_t k = 0; k < records.size(); ++k) {
            // An end point at an infinite coordinate or NaN meets nothing: no difference to it is less
            // than a tolerance.
            if (takesPart(records[k], ends[k])) {
                const double v[2] = {ends[k].x, ends[k].y};
                for (int axis = 0; axis < 2; ++axis) {
                    lo[axis] = count == 0 ? v[axis] : std::min(lo[axis], v[axis]);
                    hi[axis] = count == 0 ? v[axis] : std::max(hi[axis], v[axis]);
                }
                ++count;
            }
        }
        const double extent[2] = {hi[0] - lo[0], hi[1] - lo[1]};
        const double points = static_cast<double>(std::max<std::size_t>(count, 1));
        // Square cells, about `perCell` points per cell where the points fill the drawing, and no narrower
        // than the tolerance unless that would make more columns or rows than points: a start then looks
        // into two or three cells across. Four points of 16 bytes take 64 bytes, a cache line, so a start
        // that looks into one cell waits for about as many lines as with one point per cell, and the
        // cells' starts take a quarter of the memory (1 MB for a million LINEs).
        double width = std::sqrt(extent[0]) * std::sqrt(extent[1] * perCell / points);
        if (!(width > 0))
            width = std::max(extent[0], extent[1]) * perCell / points;
        width = std::max(width, tolerance);
        for (int axis = 0; axis < 2; ++axis) {
            const double cells = std::min(extent[axis] / width, points); // also inf / inf: NaN
            m_cells[axis] = cells >= 1 ? static_cast<std::uint32_t>(cells) + 1 : 1;
            m_lo[axis] = lo[axis];
            m_scale[axis] =
                extent[axis] > 0 && std::isfinite(extent[axis]) ? m_cells[axis] / extent[axis] : 0;
        }
        // One more bucket after the cells for the points that take no part, and one more entry for the
        // end of the last.
        const std::size_t left = std::size_t(m_cells[0]) * m_cells[1];
        m_start.assign(left + 2, 0);
        for (std::size_t k = 0; k < records.size(); ++k)
            ++m_start[bucketOf(records[k], ends[k], left) + 1];
        // The average number of points in a point's cell (about 18 where LINEs chain at random through a
        // drawing): where it is large, the tree answers instead.
        constexpr std::uint64_t crowded = 8 * perCell;
        std::uint64_t crowding = 0;
        for (std::size_t c = 0; c <= left; ++c)
            crowding += std::uint64_t(m_start[c]) * m_start[c];
        if (crowding > crowded * count)
            return false;
        for (std::size_t c = 1; c < m_start.size(); ++c)
            m_start[c] += m_start[c - 1];
        // Where each point goes, then the points moved there along the cycles of that order: the points
        // need no second array, which for a million LINEs would be 16 MB more at the conversion's peak. A
        // position is marked in its record number's top bit once its point is in place.
        m_records.resize(records.size());
        for (std::size_t k = 0; k < records.size(); ++k)
            m_records[m_start[bucketOf(records[k], ends[k], left)]++] = static_cast<std::uint32_t>(k);
        // Each bucket's start has moved to the next bucket's: move them back.
        for (std::size_t c = m_start.size() - 1; c > 0; --c)
            m_start[c] = m_start[c - 1];
        m_start[0] = 0;
        m_points = std::move(ends);
        ends = LargeVector<LinePoint>();
        for (std::size_t p = 0; p < m_points.size(); ++p) {
            if (m_records[p] & placed)
                continue;
            const LinePoint first = m_points[p];
            for (std::size_t at = p;;) {
                const std::size_t from = m_records[at];
                m_records[at] |= placed;
                if (from == p) {
                    m_points[at] = first;
                    break;
                }
                m_points[at] = m_points[from];
                at = from;
            }
        }
        for (std::uint32_t& record : m_records)
            record &= ~placed;
        m_points.resize(count);
        m_records.resize(count);
        return true;
    }

    // The number of points, and the p-th point's record and coordinates, cell by cell, row by row:
    // neighbours in space lie near each other.
    std::size_t size() const { return m_points.size(); }
    std::uint32_t record(std::size_t p) const { return m_records[p]; }
    const LinePoint& point(std::size_t p) const { return m_points[p]; }

    // The records whose end point meets (x, y): false when there are more than `limit`.
    bool
    gather(double x, double y, double tolerance, std::size_t limit, std::vector<std::uint32_t>& found) const {
        found.clear();
        const std::uint32_t firstColumn = cell(x - tolerance, 0);
        const std::uint32_t lastColumn = cell(x + tolerance, 0);
        const std::uint32_t lastRow = cell(y + tolerance, 1);
        for (std::uint32_t row = cell(y - tolerance, 1); row <= lastRow; ++row) {
            const std::size_t rowStart = std::size_t(row) * m_cells[0];
            const std::uint32_t end = m_start[rowStart + lastColumn + 1];
            for (std::uint32_t p = m_start[rowStart + firstColumn]; p < end; ++p) {
                if (verticesMeet(x, y, 0, m_points[p].x, m_points[p].y, 0, tolerance)) {
                    if (found.size() == limit)
                        return false;
                    found.push_back(m_records[p]);
                }
            }
        }
        return true;
    }

  private:
    // Record numbers stay below 2^31, which leaves the top bit free.
    static constexpr std::uint32_t placed = 0x80000000u;

    static bool takesPart(const LineRecord& record, const LinePoint& end) {
        return !record.keptAsLine && std::isfinite(end.x) && std::isfinite(end.y);
    }
    std::uint32_t cell(double v, int axis) const {
        const double c = (v - m_lo[axis]) * m_scale[axis];
        if (!(c >= 0))
            return 0;
        if (c >= m_cells[axis] - 1)
            return m_cells[axis] - 1;
        return static_cast<std::uint32_t>(c);
    }
    std::size_t cellOf(double x, double y) const { return std::size_t(cell(y, 1)) * m_cells[0] + cell(x, 0); }
    // The point's cell, or `left` (the bucket after the cells) when it takes no part.
    std::size_t bucketOf(const LineRecord& record, const LinePoint& end, std::size_t left) const {
        return takesPart(record, end) ? cellOf(end.x, end.y) : left;
    }

    double m_lo[2] = {0, 0};
    double m_scale[2] = {0, 0};
    std::uint32_t m_cells[2] = {1, 1};  // columns, rows
    LargeVector<std::uint32_t> m_start; // where each cell's points start; one more at the end
    LargeVector<LinePoint> m_points;
    LargeVector<std::uint32_t> m_records; // the record of each point
};

// Gathers each record's candidates, the starts looked up in the order of the index's points (which is
// spatial: a LINE's start lies near its end, so consecutive queries look near each other): recordAt(p) is
// the record of the p-th of `count` points. False as soon as a start meets more end points than are
// listed.
template <class RecordAt, class Gather>
bool gatherCandidates(std::size_t count,
                      RecordAt&& recordAt,
                      const LargeVector<LinePoint>& starts,
                      JoinCandidates& candidates,
                      bool stopAtTooMany,
                      Gather&& gather) {
    std::vector<std::uint32_t> found;
    bool anyTooMany = false;
    for (std::size_t p = 0; p < count; ++p) {
        if (p + prefetchDistance < count)
            __builtin_prefetch(&starts[recordAt(p + prefetchDistance)]);
        const std::uint32_t record = recordAt(p);
        if (gather(starts[record], found)) {
            candidates.set(record, found);
        } else {
            if (stopAtTooMany)
                return false;
            candidates.setTooMany(record);
            anyTooMany = true;
        }
    }
    return !anyTooMany;
}

// The join passes as joinRecords runs them, for LINEs: each record that takes part has two vertices and
// lies in the plane z = 0. One pass joins all there is to join: when record i finds no end point at its
// turn, any end point that meets its start later is the end of its own chain (an end point only changes
// hands when its chain is appended, and i's chain can only be appended to i's start), so a second pass,
// which the literal passes run to find nothing, would find nothing here either. `owners` answers
// owner(record), setOwner(record, owner) and, for a start with too many candidates, lowestOwner(i).
template <class Owners>
void joinPass(LineDrawing& drawing, const JoinCandidates& candidates, Owners& owners) {
    LargeVector<LineRecord>& records = drawing.polys;
    const std::size_t n = records.size();
    drawing.next.assign(n, noRecord);
    LargeVector<std::uint32_t> tail(n);
    for (std::size_t i = 0; i < n; ++i)
        tail[i] = static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < n; ++i) {
        LineRecord& record = records[i];
        if (record.keptAsLine || record.anzp == 0)
            continue;
        const auto self = static_cast<std::uint32_t>(i);
        std::uint32_t j = noRecord;
        if (candidates.tooManyFor(i)) {
            j = owners.lowestOwner(self);
        } else {
            for (const std::uint32_t end : candidates.of(i)) {
                const std::uint32_t owner = owners.owner(end);
                if (owner < j && owner != self)
                    j = owner;
            }
        }
        if (j == noRecord)
            continue;
        drawing.next[tail[j]] = self;
        owners.setOwner(tail[j], noRecord);
        owners.setOwner(tail[i], j);
        tail[j] = tail[i];
        records[j].anzp += record.anzp - 1;
        record.anzp = 0;
        record.delpoly = true;
    }
}

// The owners of the end points as a plain array, where no start has too many candidates.
class PlainOwners {
  public:
    explicit PlainOwners(std::size_t n) : m_owner(n) {
        for (std::size_t r = 0; r < n; ++r)
            m_owner[r] = static_cast<std::uint32_t>(r);
    }
    std::uint32_t owner(std::uint32_t record) const { return m_owner[record]; }
    void setOwner(std::uint32_t record, std::uint32_t owner) { m_owner[record] = owner; }
    std::uint32_t lowestOwner(std::uint32_t) const { return noRecord; } // never asked

  private:
    LargeVector<std::uint32_t> m_owner;
};

// The owners kept by the tree, which also answers for starts with too many candidates.
class TreeOwners {
  public:
    TreeOwners(EndIndex& index, const LargeVector<LinePoint>& starts, double tolerance)
        : m_index(index), m_starts(starts), m_tolerance(tolerance) {}
    std::uint32_t owner(std::uint32_t record) const { return m_index.owner(record); }
    void setOwner(std::uint32_t record, std::uint32_t owner) { m_index.setOwner(record, owner); }
    std::uint32_t lowestOwner(std::uint32_t i) const {
        const LinePoint& start = m_starts[i];
        return m_index.lowestOwner({{start.x, start.y, 0}, 0, m_tolerance}, i);
    }

  private:
    EndIndex& m_index;
    const LargeVector<LinePoint>& m_starts;
    double m_tolerance;
};

// The chaining of LINEs: the grid where the end points spread, otherwise the tree. The passes need
// nothing but the two point arrays, and each array is released as soon as it has been used; a million
// LINEs then chain in not much more memory than their file takes.
void chainIndexed(LineDrawing& drawing, double tolerance) {
    LargeVector<LineRecord>& records = drawing.polys;
    const std::size_t n = records.size();
    // Nothing is less than a tolerance of 0 (or NaN): nothing joins.
    if (!(tolerance > 0)) {
        drawing.next.assign(n, noRecord);
        return;
    }
    LargeVector<EndIndex::Point> points;
    {
        EndGrid grid;
        if (grid.build(records, drawing.ends, tolerance)) {
            JoinCandidates candidates(n);
            const bool listed = gatherCandidates(
                grid.size(),
                [&](std::size_t p) { return grid.record(p); },
                drawing.starts,
                candidates,
                true,
                [&](const LinePoint& start, std::vector<std::uint32_t>& found) {
                    return grid.gather(start.x, start.y, tolerance, listLimit, found);
                });
            if (listed) {
                LargeVector<LinePoint>().swap(drawing.starts);
                grid = EndGrid();
                PlainOwners owners(n);
                joinPass(drawing, candidates, owners);
                return;
            }
            // Too many end points meet some start: the tree takes over, from the grid's points (an end
            // point at an infinite coordinate or NaN, which the grid left out, meets nothing).
            points.reserve(grid.size());
            for (std::size_t p = 0; p < grid.size(); ++p)
                points.push_back({grid.point(p).x, grid.point(p).y, 0, 0, grid.record(p)});
        } else {
            points.reserve(n);
            for (std::size_t k = 0; k < n; ++k)
                if (!records[k].keptAsLine)
                    points.push_back(
                        {drawing.ends[k].x, drawing.ends[k].y, 0, 0, static_cast<std::uint32_t>(k)});
            LargeVector<LinePoint>().swap(drawing.ends);
        }
    }
    EndIndex index(std::move(points), n);
    JoinCandidates candidates(n);
    const bool listed = gatherCandidates(
        index.points().size(),
        [&](std::size_t p) { return index.points()[p].record; },
        drawing.starts,
        candidates,
        false,
        [&](const LinePoint& start, std::vector<std::uint32_t>& found) {
            return index.gather({{start.x, start.y, 0}, 0, tolerance}, listLimit, found);
        });
    // Only the tree's lowest owners need the starts again.
    if (listed)
        LargeVector<LinePoint>().swap(drawing.starts);
    else
        index.keepLowestOwners();
    TreeOwners owners(index, drawing.starts, tolerance);
    joinPass(drawing, candidates, owners);
}

} // namespace

void chainLines(LineDrawing& drawing, double tolerance, JoinMethod method) {
    if (method == JoinMethod::Indexed) {
        chainIndexed(drawing, tolerance);
    } else {
        JoinChains chains;
        {
            LargeVector<JoinEnds> ends(drawing.polys.size());
            for (std::size_t k = 0; k < ends.size(); ++k) {
                const LineRecord& record = drawing.polys[k];
                const LinePoint& start = drawing.starts[k];
                const LinePoint& end = drawing.ends[k];
                ends[k] = {
                    start.x, start.y, 0, end.x, end.y, 0, record.anzp, record.keptAsLine ? noPlane : 0};
            }
            chains = joinRecords(ends, tolerance, method);
        }
        drawing.next.assign(drawing.polys.size(), noRecord);
        for (std::size_t k = 0; k < drawing.polys.size(); ++k) {
            LineRecord& record = drawing.polys[k];
            drawing.next[k] = chains.next[k];
            record.delpoly = record.anzp >= 2 && chains.anzp[k] == 0;
            record.anzp = chains.anzp[k];
        }
    }
    LargeVector<LinePoint>().swap(drawing.starts);
    LargeVector<LinePoint>().swap(drawing.ends);
}

namespace {

ConversionResult convertLinesOrThrow(std::string_view input,
                                     const ConversionSettings& settings,
                                     Progress& progress,
                                     JoinMethod method,
                                     OutputSink sink) {
    ConversionStep step(input, progress);
    LineDrawing drawing;
    drawing.text.borrow(input);
    if (!LoadDxf2(drawing, &step.gate()))
        return ConversionStep::cancelled();
    ConversionFigures& figures = step.figures();
    figures.insunits = drawing.insunits;
    // A LINE that stays a LINE (3D, tilted, without an end point, with unreadable numbers) makes no
    // polyline: a drawing of such LINEs only would be copied as it is, and is nothing to convert.
    if (std::all_of(drawing.polys.begin(), drawing.polys.end(), [](const LineRecord& record) {
            return record.keptAsLine;
        }))
        return step.nothingFound();
    chainLines(drawing, settings.AbweichLinEd, method);
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 4);
    step.gate().start(drawing.polys.size(), 1);
    if (!writeChainedLines(drawing, out, &step.gate()))
        return ConversionStep::cancelled();
    for (const LineRecord& record : drawing.polys) {
        if (writesPolyline(record)) {
            ++figures.polylinesMade;
            figures.linesChained += record.anzp - 1; // each LINE adds one vertex to its chain's first
        }
    }
    return step.found(out);
}

} // namespace

ConversionResult convertLines(std::string_view input,
                              const ConversionSettings& settings,
                              Progress& progress,
                              JoinMethod method,
                              OutputSink sink) {
    return ConversionStep::guarded(
        [&] { return convertLinesOrThrow(input, settings, progress, method, std::move(sink)); });
}

} // namespace ostrelo
