// Lines to polylines: LINE entities that follow each other head to tail become one polyline each.
#include "geometry/convert2.h"

#include "drawing/HugePageAllocator.h"
#include "geometry/ConversionStep.h"
#include "geometry/EndIndex.h"
#include "output/LineWriter.h"

namespace ostrelo {

namespace {

// The join passes as joinRecords runs them, for LINEs: each record that takes part has two vertices and
// lies in the plane z = 0, so the passes need nothing but the two point arrays, and each array is released
// as soon as it has been used; a million LINEs then chain in less memory than their file takes.
void chainIndexed(LineDrawing& drawing, double tolerance) {
    LargeVector<LineRecord>& records = drawing.polys;
    const std::size_t n = records.size();
    // Nothing is less than a tolerance of 0 (or NaN): nothing joins.
    if (!(tolerance > 0)) {
        drawing.next.assign(n, noRecord);
        return;
    }
    LargeVector<EndIndex::Point> points;
    points.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        if (!records[k].keptAsLine)
            points.push_back({drawing.ends[k].x, drawing.ends[k].y, 0, 0, static_cast<std::uint32_t>(k)});
    LargeVector<LinePoint>().swap(drawing.ends);
    EndIndex index(std::move(points), n);

    // The starts are looked up in the order of the end points, which is spatial: a LINE's start lies near
    // its end, so consecutive queries walk the same nodes.
    constexpr std::size_t listLimit = 16; // more candidates at one start are left to the lowest owners
    constexpr std::size_t prefetchDistance = 8;
    JoinCandidates candidates(n);
    bool anyTooMany = false;
    std::vector<std::uint32_t> found;
    const std::span<const EndIndex::Point> inOrder = index.points();
    for (std::size_t p = 0; p < inOrder.size(); ++p) {
        // The starts lie in file order: asking for one a few queries ahead hides most of the wait for it
        // (a fifth of the chaining's time on the million LINEs of bench/run_joining.sh).
        if (p + prefetchDistance < inOrder.size())
            __builtin_prefetch(&drawing.starts[inOrder[p + prefetchDistance].record]);
        const EndIndex::Point& point = inOrder[p];
        const LinePoint& start = drawing.starts[point.record];
        if (index.gather({{start.x, start.y, 0}, 0, tolerance}, listLimit, found)) {
            candidates.set(point.record, found);
        } else {
            candidates.setTooMany(point.record);
            anyTooMany = true;
        }
    }
    // Only the tree's lowest owners need the starts again.
    if (anyTooMany)
        index.keepLowestOwners();
    else
        LargeVector<LinePoint>().swap(drawing.starts);

    // One pass joins all there is to join: when record i finds no end point at its turn, any end point
    // that meets its start later is the end of its own chain (an end point only changes hands when its
    // chain is appended, and i's chain can only be appended to i's start), so a second pass, which the
    // literal passes run to find nothing, would find nothing here either.
    // The links take their memory only now that the starts have made room.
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
            const LinePoint& start = drawing.starts[i];
            j = index.lowestOwner({{start.x, start.y, 0}, 0, tolerance}, self);
        } else {
            for (const std::uint32_t end : candidates.of(i)) {
                const std::uint32_t owner = index.owner(end);
                if (owner < j && owner != self)
                    j = owner;
            }
        }
        if (j == noRecord)
            continue;
        drawing.next[tail[j]] = self;
        index.setOwner(tail[j], noRecord);
        index.setOwner(tail[i], j);
        tail[j] = tail[i];
        records[j].anzp += record.anzp - 1;
        record.anzp = 0;
        record.delpoly = true;
    }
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

ConversionResult convertLines(std::string_view input,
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
    if (drawing.anzpoly == 0)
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

} // namespace ostrelo
