// SPDX-License-Identifier: Apache-2.0
// Lines to polylines: LINE entities that follow each other head to tail become one polyline each.
#include "conversions/convert2.h"

#include "conversions/ConversionStep.h"
#include "conversions/StretchWalk.h"

#include "drawing/HugePageAllocator.h"
#include "drawing/MappedFile.h"
#include "geometry/EndIndex.h"
#include "output/LineWriter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
// listed. With more than one thread, consecutive parts of the points are gathered side by side: each
// record's candidates depend on its start alone, so they are the same for any number of threads.
template <class RecordAt, class Gather>
bool gatherCandidates(std::size_t count,
                      RecordAt&& recordAt,
                      const LargeVector<LinePoint>& starts,
                      JoinCandidates& candidates,
                      bool stopAtTooMany,
                      Gather&& gather,
                      int threads) {
    // Fewer points than this per thread are not worth a thread.
    constexpr std::size_t partPoints = 16384;
    const std::size_t parts =
        std::clamp<std::size_t>(count / partPoints, 1, static_cast<std::size_t>(std::max(threads, 1)));
    struct Part {
        std::size_t begin = 0, end = 0;
        std::vector<std::uint32_t> more;
        bool anyTooMany = false;
        bool stopped = false;
    };
    std::vector<Part> partsOf(parts);
    auto gatherPart = [&](Part& part) {
        std::vector<std::uint32_t> found;
        for (std::size_t p = part.begin; p < part.end; ++p) {
            if (p + prefetchDistance < part.end)
                __builtin_prefetch(&starts[recordAt(p + prefetchDistance)]);
            const std::uint32_t record = recordAt(p);
            if (gather(starts[record], found)) {
                candidates.setInPart(record, found, part.more);
            } else {
                if (stopAtTooMany) {
                    part.stopped = true;
                    return;
                }
                candidates.setTooMany(record);
                part.anyTooMany = true;
            }
        }
    };
    for (std::size_t t = 0; t < parts; ++t) {
        partsOf[t].begin = count * t / parts;
        partsOf[t].end = count * (t + 1) / parts;
    }
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 1; t < parts; ++t)
            workers.emplace_back([&, t] { gatherPart(partsOf[t]); });
        gatherPart(partsOf[0]);
    }
    bool anyTooMany = false;
    for (const Part& part : partsOf) {
        if (part.stopped)
            return false;
        anyTooMany = anyTooMany || part.anyTooMany;
    }
    for (const Part& part : partsOf)
        candidates.addPart(
            part.more, part.end - part.begin, [&](std::size_t p) { return recordAt(part.begin + p); });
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
void chainIndexed(LineDrawing& drawing, double tolerance, int threads) {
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
                },
                threads);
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
        },
        threads);
    // Only the tree's lowest owners need the starts again.
    if (listed)
        LargeVector<LinePoint>().swap(drawing.starts);
    else
        index.keepLowestOwners();
    TreeOwners owners(index, drawing.starts, tolerance);
    joinPass(drawing, candidates, owners);
}

} // namespace

void chainLines(LineDrawing& drawing, double tolerance, JoinMethod method, int threads) {
    if (method == JoinMethod::Indexed) {
        chainIndexed(drawing, tolerance, threads);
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

// Where a LINE seems to open: a code line 0, then a value line LINE.
std::size_t lineOpeningFrom(std::string_view input, std::size_t from) {
    return pairFrom(
        input, from, "LINE", groupcode::Entity, [](std::string_view value) { return value == "LINE"; });
}

// Enters the pages that hold the `size` bytes from `at` now, keeping what they hold (another thread may
// be writing there); where the system cannot, they are entered when first written, as without this.
void enterPages(const void* at, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t page = 4096;
    const auto from = reinterpret_cast<std::uintptr_t>(at) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(at) + size + page - 1) & ~(page - 1);
    if (size > 0)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)at;
    (void)size;
#endif
}

void appendStretch(LineDrawing& drawing, LineStretch& stretch) {
    drawing.polys.insert(drawing.polys.end(), stretch.polys.begin(), stretch.polys.end());
    drawing.starts.insert(drawing.starts.end(), stretch.starts.begin(), stretch.starts.end());
    drawing.ends.insert(drawing.ends.end(), stretch.ends.begin(), stretch.ends.end());
    HandleScan& handles = drawing.handles;
    handles.highest = std::max(handles.highest, stretch.handles.highest);
    handles.found = handles.found || stretch.handles.found;
    if (!handles.hasSeed && stretch.handles.hasSeed) {
        handles.hasSeed = true;
        handles.seedValue = stretch.handles.seedValue;
    }
    stretch = LineStretch();
}

// The input read so far is let go of a piece at a time as the reading goes on (MappedFile::releasePages):
// between the reading and the writing the input's pages are not needed, and where they stayed they were
// half the peak (a compact LINE takes about 52 bytes of input, its records 52 of memory). The writer maps
// them again as it reads them, a piece at a time.
constexpr std::size_t releasedPiece = std::size_t(8) << 20;

// LoadDxf2 on one thread, its input let go of behind it.
bool loadReleasing(LineDrawing& drawing, ProgressGate& gate) {
    const std::string_view input = drawing.text.bytes();
    drawing.handles = HandleScan{};
    LineStretch whole;
    const std::size_t words = lineWords(input);
    whole.polys.reserve(words);
    whole.starts.reserve(words);
    whole.ends.reserve(words);
    LineReadState state;
    std::size_t released = 0;
    const std::function<bool(std::size_t)> stop = [&](std::size_t at) {
        if (at >= released + releasedPiece) {
            MappedFile::releasePages(input.data() + released, at - released);
            released = at;
        }
        return gate.stop(at);
    };
    const bool read = readLineStretch(drawing.text, state, SIZE_MAX, stop, whole);
    MappedFile::releasePages(input.data() + released, input.size() - released);
    drawing.polys = std::move(whole.polys);
    drawing.starts = std::move(whole.starts);
    drawing.ends = std::move(whole.ends);
    drawing.handles = whole.handles;
    if (!read)
        return false;
    finishLineDrawing(drawing, state.header);
    return true;
}

// Loads the LINEs as LoadDxf2 does, with more than one thread in stretches side by side. The stretches
// after the first begin where a LINE seems to open; each is read from there as if the walk stood in the
// ENTITIES section with no header variable waiting, and is kept only when the walk so far ends exactly
// there and stands so, and the stretch names no header variable (whose value could change what follows).
// A stretch kept takes the drawing's version as the walk has it there for its LINEs' form; any other is
// read again here from where the walk stands. So the records are those of one walk, for every set of cuts
// and every number of threads.
bool loadInStretches(LineDrawing& drawing, int threads, std::size_t stretchBytes, ProgressGate& gate) {
    const std::string_view input = drawing.text.bytes();
    // Longer stretches than the writer's: a stretch read holds only its records. But no longer than
    // 2 MB: a stretch's records (at most 20 bytes of its 27 or more per LINE) then stay in arrays below
    // the size placed in huge pages, whose last, part-filled page of 2 MB each array had whole; on 6 M
    // LINEs in stretches of 8 MB (five threads) that was 170 MB more at the reading's end.
    const std::size_t length =
        stretchBytes > 0 ? stretchBytes
                         : std::clamp<std::size_t>(input.size() / (8 * static_cast<std::size_t>(threads)),
                                                   std::size_t(1) << 20,
                                                   std::size_t(2) << 20);
    const std::vector<std::size_t> starts =
        threads > 1 ? stretchStarts(input, length, lineOpeningFrom) : std::vector<std::size_t>{};
    if (starts.empty())
        return loadReleasing(drawing, gate);
    const std::size_t count = starts.size() + 1;
    auto beginOf = [&](std::size_t i) { return i == 0 ? 0 : starts[i - 1]; };
    auto stopOf = [&](std::size_t i) { return i + 1 < count ? starts[i] : SIZE_MAX; };
    std::vector<LineStretch> stretches(count);
    std::vector<LineReadState> states(count); // how the walk of each stretch stood where it stopped
    std::vector<char> whole(count, 0);
    std::vector<std::size_t> words(count, 0); // an upper bound of each stretch's LINEs
    const std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[count]());
    std::atomic<std::size_t> nextCounted{0}, counted{0}, nextStretch{0};
    std::vector<std::size_t> wordsBefore(count, 0); // where each stretch's bound begins in their sum
    std::atomic<bool> cancelled{false}, placed{false};
    const std::function<bool(std::size_t)> workerStop = [&cancelled](std::size_t) {
        return cancelled.load(std::memory_order_relaxed);
    };
    auto lengthOf = [&](std::size_t i) { return std::min(stopOf(i), input.size()) - beginOf(i); };
    // First the stretches' LINEs are counted (for the records' storage, placed once), then read.
    auto countAll = [&] {
        for (std::size_t i; (i = nextCounted.fetch_add(1)) < count;) {
            words[i] = lineWords(input.substr(beginOf(i), lengthOf(i)));
            counted.fetch_add(1, std::memory_order_release);
        }
        while (counted.load(std::memory_order_acquire) < count)
            std::this_thread::yield();
    };
    auto readOne = [&](std::size_t i) {
        LineReadState& state = states[i];
        state.at = beginOf(i);
        state.inEntities = i != 0;
        stretches[i].polys.reserve(words[i]);
        stretches[i].starts.reserve(words[i]);
        stretches[i].ends.reserve(words[i]);
        // A throw is left for the reading again on the conversion's thread, where it ends the conversion.
        try {
            whole[i] = readLineStretch(drawing.text, state, stopOf(i), workerStop, stretches[i]);
        } catch (...) {
            whole[i] = 0;
        }
        // Its records are all the chaining needs of it; a stretch read again maps its pages again.
        MappedFile::releasePages(input.data() + beginOf(i), lengthOf(i));
        // The storage where its records will go gets its pages here, not on the conversion's thread as it
        // copies them: a fresh page's fault and clearing cost about 1.6 ms per MB on this machine. The
        // records go at or before their place in the sum of the upper bounds, and the storage up to
        // there was entered by the stretches before.
        while (!placed.load(std::memory_order_acquire) && !cancelled.load(std::memory_order_relaxed))
            std::this_thread::yield();
        if (placed.load(std::memory_order_acquire)) {
            const std::size_t from = wordsBefore[i], size = words[i];
            enterPages(drawing.polys.data() + from, size * sizeof(LineRecord));
            enterPages(drawing.starts.data() + from, size * sizeof(LinePoint));
            enterPages(drawing.ends.data() + from, size * sizeof(LinePoint));
        }
        ready[i].store(true, std::memory_order_release);
        ready[i].notify_one();
    };
    // The workers read at most this many stretches ahead of those put together: where the conversion's
    // thread falls behind (a busy machine), the records read but not yet put together, and the memory
    // they leave behind with the allocator, stay bounded (on 6 M LINEs they once added 30 MB).
    const std::size_t ahead = 2 * static_cast<std::size_t>(threads);
    std::atomic<std::size_t> putTogether{0};
    auto work = [&] {
        countAll();
        while (!cancelled.load(std::memory_order_relaxed)) {
            std::size_t i = nextStretch.load();
            if (i >= count)
                return;
            const std::size_t done = putTogether.load();
            if (i >= done + ahead)
                putTogether.wait(done);
            else if (nextStretch.compare_exchange_weak(i, i + 1))
                readOne(i);
        }
    };
    std::vector<std::jthread> workers;
    // Declared after the workers, so that it is done before they are joined, on every way out: stops them.
    struct StopWorkers {
        std::atomic<bool>& cancelled;
        std::atomic<std::size_t>& putTogether;
        ~StopWorkers() {
            cancelled.store(true);
            putTogether.store(SIZE_MAX / 2);
            putTogether.notify_all();
        }
    } stopWorkers{cancelled, putTogether};
    for (int t = 1; t < threads && static_cast<std::size_t>(t) < count; ++t)
        workers.emplace_back(work);
    countAll();
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        wordsBefore[i] = total;
        total += words[i];
    }
    drawing.polys.clear();
    drawing.starts.clear();
    drawing.ends.clear();
    drawing.polys.reserve(total);
    drawing.starts.reserve(total);
    drawing.ends.reserve(total);
    placed.store(true, std::memory_order_release);
    drawing.handles = HandleScan{};
    const std::function<bool(std::size_t)> hereStop = [&gate](std::size_t at) { return gate.stop(at); };
    LineReadState walk; // how the one walk stands where the records so far end
    // The stretches are put together here in order as they are read, each going as it is copied, so the
    // records are held about once; while the next is not read yet, this thread reads one too.
    for (std::size_t i = 0; i < count; ++i) {
        while (!ready[i].load(std::memory_order_acquire)) {
            const std::size_t next = nextStretch.fetch_add(1);
            if (next >= count) {
                ready[i].wait(false, std::memory_order_acquire);
                break;
            }
            if (gate.stop(beginOf(next)))
                return false;
            readOne(next);
        }
        const LineReadState& stopped = states[i];
        const bool kept =
            whole[i] && (i == 0 || (beginOf(i) == walk.at && walk.inEntities && !walk.afterSeedName &&
                                    !walk.header.waiting() && !stopped.header.sawVariable()));
        if (kept) {
            if (i == 0) {
                walk = stopped;
            } else {
                walk.at = stopped.at;
                walk.inEntities = stopped.inEntities;
                walk.afterSeedName = stopped.afterSeedName;
                const ChainForm form =
                    walk.header.cadver() >= 1010 ? ChainForm::LwPolyline : ChainForm::Polyline;
                for (LineRecord& record : stretches[i].polys)
                    record.form = form;
            }
            appendStretch(drawing, stretches[i]);
        } else {
            stretches[i] = LineStretch();
            if (walk.at < std::min(stopOf(i), input.size())) {
                LineStretch again;
                if (!readLineStretch(drawing.text, walk, stopOf(i), hereStop, again))
                    return false;
                appendStretch(drawing, again);
            }
        }
        putTogether.store(i + 1);
        putTogether.notify_all();
        if (gate.stop(std::min(walk.at, input.size())))
            return false;
    }
    finishLineDrawing(drawing, walk.header);
    return true;
}

// Writes the chained drawing, with more than one thread in stretches side by side (the walk of
// StretchWalk.h, whose invariant makes the bytes those of one walk). A stretch begins at a LINE's
// opening pair, where the one walk reads a pair in the ENTITIES section for certain, so none is written
// again for a wrong guess; each polyline is written where its chain's first LINE stands, whichever
// stretch holds the LINEs appended to it.
bool writeInStretches(LineDrawing& drawing,
                      std::string_view input,
                      int threads,
                      std::size_t stretchBytes,
                      ProgressGate& gate,
                      OutputText& out) {
    const std::size_t length = stretchBytes > 0 ? stretchBytes : defaultStretchBytes;
    gate.start(input.size(), bytesPerProgressStep);
    const ChainedLineWriter writer(drawing);
    std::vector<std::size_t> starts;
    if (threads > 1) {
        std::size_t next = length;
        for (const LineRecord& record : drawing.polys) {
            if (record.entity >= next) {
                starts.push_back(record.entity);
                next = std::size_t(record.entity) + length;
            }
        }
    }
    bool whole = false;
    if (starts.empty()) {
        ChainedLineWriter::WrittenEnd end;
        whole = writer.write(
            0, false, SIZE_MAX, [&gate](std::size_t at) { return gate.stop(at); }, out, end);
    } else {
        const ConvertRange writeRange = [&writer](std::size_t begin,
                                                  bool inEntities,
                                                  std::size_t stopAt,
                                                  StretchGate& stretchGate,
                                                  OutputText& stretchOut,
                                                  ConversionFigures&,
                                                  HeaderVariables&,
                                                  StretchEnd& end) {
            ChainedLineWriter::WrittenEnd written;
            const bool done = writer.write(
                begin,
                inEntities,
                stopAt,
                [&stretchGate](std::size_t at) { return stretchGate.stop(at); },
                stretchOut,
                written);
            end = {written.at, written.inEntities, written.opensLine};
            return done;
        };
        ConversionFigures noFigures;
        HeaderVariables noHeader;
        whole = walkInStretches(input, starts, length, threads, writeRange, gate, out, noFigures, noHeader);
    }
    drawing.maxhandle = writer.lastHandle();
    return whole;
}

ConversionResult convertLinesOrThrow(std::string_view input,
                                     const ConversionSettings& settings,
                                     Progress& progress,
                                     JoinMethod method,
                                     OutputSink sink,
                                     std::size_t stretchBytes) {
    ConversionStep step(input, progress);
    LineDrawing drawing;
    drawing.text.borrow(input);
    const int threads = conversionThreads(settings);
    if (!loadInStretches(drawing, threads, stretchBytes, step.gate()))
        return ConversionStep::cancelled();
    ConversionFigures& figures = step.figures();
    figures.insunits = drawing.insunits;
    // A LINE that stays a LINE (3D, tilted, without an end point, with unreadable numbers) makes no
    // polyline: a drawing of such LINEs only would be copied as it is, and is nothing to convert.
    if (std::all_of(drawing.polys.begin(), drawing.polys.end(), [](const LineRecord& record) {
            return record.keptAsLine;
        }))
        return step.nothingFound();
    chainLines(drawing, settings.AbweichLinEd, method, threads);
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 4);
    if (!writeInStretches(drawing, input, threads, stretchBytes, step.gate(), out))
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
                              OutputSink sink,
                              std::size_t stretchBytes) {
    return ConversionStep::guarded([&] {
        return convertLinesOrThrow(input, settings, progress, method, std::move(sink), stretchBytes);
    });
}

} // namespace ostrelo
