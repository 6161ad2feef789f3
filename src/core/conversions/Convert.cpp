// SPDX-License-Identifier: Apache-2.0
// The arc conversion: reads the polylines, marks their arc runs and writes them, in one pass over the
// input; with more threads, stretches of the input are converted on workers while this thread writes the
// finished ones in file order (conversions/StretchWalk.h).
#include "conversions/Convert.h"

#include "conversions/ConversionStep.h"
#include "conversions/CurveConversion.h"
#include "conversions/EntityForms.h"
#include "conversions/StretchWalk.h"

#include "drawing/Handles.h"
#include "drawing/HeaderVariables.h"
#include "drawing/MappedFile.h"
#include "drawing/PolylineReader.h"
#include "drawing/PolylineWindows.h"
#include "geometry/ExactArcs.h"
#include "geometry/StraightPolylines.h"
#include "output/PolylineWriter.h"

#include <algorithm>

namespace ostrelo {

bool takesArcs(const tpoly& poly) {
    return isPlanePath(poly);
}

namespace {

// How the runs of one polyline are found; the same for every thread.
struct ArcSearch {
    ArcRunDetector detector;
    ArcTestSettings arcSettings;
    ExactArcSettings exactSettings;
    bool exact;

    // The vertices kept; -1 when the polyline does not take arcs.
    std::int32_t operator()(tpoly& poly) const {
        if (!exact && detector == &detectArcRuns && takesArcs(poly) && noArcRunCanStart(poly, arcSettings)) {
            // What the search marks where it finds no run (straight outlines: the test was a third of
            // the conversion's instructions).
            for (std::int32_t k = 0; k < poly.anzp; ++k)
                poly.ps[static_cast<std::size_t>(k)].delit = false;
            return poly.anzp;
        }
        return !takesArcs(poly) ? -1
               : exact          ? detectArcRunsExact(poly, exactSettings)
                                : detector(poly, arcSettings);
    }
};

// Which vertices of a long polyline its runs leave out or give a bulge, a window at a time: the runs in
// the order of their first vertex, and the one that crosses a closed polyline's closing vertex apart.
class RunMarks {
  public:
    explicit RunMarks(std::vector<ArcRun> runs) : m_runs(std::move(runs)) {
        const auto crossing = std::find_if(
            m_runs.begin(), m_runs.end(), [](const ArcRun& run) { return run.last < run.first; });
        if (crossing != m_runs.end()) {
            m_crossing = *crossing;
            m_hasCrossing = true;
            m_runs.erase(crossing);
        }
        std::sort(
            m_runs.begin(), m_runs.end(), [](const ArcRun& a, const ArcRun& b) { return a.first < b.first; });
    }

    // The window holds the polyline's vertices from number `first` on, the windows come in order.
    void mark(tpoly& window, std::int32_t first) {
        for (std::int32_t i = 0; i < window.anzp; ++i) {
            Tmypoi& vertex = window.ps[static_cast<std::size_t>(i)];
            const std::int32_t k = first + i;
            vertex.delit = false;
            vertex.writebulge = false;
            if (m_hasCrossing) {
                vertex.delit = k < m_crossing.last || k > m_crossing.first;
                mark(vertex, k, m_crossing);
            }
            while (m_next < m_runs.size() && m_runs[m_next].last <= k)
                ++m_next;
            if (m_next < m_runs.size() && m_runs[m_next].first < k)
                vertex.delit = true;
            if (m_next < m_runs.size())
                mark(vertex, k, m_runs[m_next]);
        }
    }
    // Vertices the runs leave out, and runs.
    std::int64_t leftOut(std::int32_t vertexCount) const {
        std::int64_t count = 0;
        for (const ArcRun& run : m_runs)
            count += run.last - run.first - 1;
        if (m_hasCrossing)
            count += std::int64_t(vertexCount) - m_crossing.first - 1 + m_crossing.last;
        return count;
    }
    std::int64_t runCount() const {
        return static_cast<std::int64_t>(m_runs.size()) + (m_hasCrossing ? 1 : 0);
    }
    // Of those, the runs written as one straight segment.
    std::int64_t straightRunCount(const DecimalLimit& limit) const {
        std::int64_t count = m_hasCrossing && writtenStraight(m_crossing.bulge, limit) ? 1 : 0;
        for (const ArcRun& run : m_runs)
            count += writtenStraight(run.bulge, limit) ? 1 : 0;
        return count;
    }

  private:
    static void mark(Tmypoi& vertex, std::int32_t k, const ArcRun& run) {
        if (k == run.first) {
            vertex.writebulge = true;
            vertex.bulge = run.bulge;
        }
    }

    std::vector<ArcRun> m_runs;
    ArcRun m_crossing{};
    bool m_hasCrossing = false;
    std::size_t m_next = 0;
};

// What a search of a polyline too long to hold whole found.
struct LongPolylineRuns {
    std::optional<std::vector<ArcRun>> runs; // std::nullopt when the polyline takes no arcs
    std::int32_t vertexCount = 0;
    bool unreadableCoordinates = false; // anywhere in the polyline
    std::int32_t verticesWithoutX = 0;
};

// Searches a polyline too long to hold whole a window at a time. Reads it to its end at least once, so
// that a coordinate that does not convert anywhere in it is known.
LongPolylineRuns
findLongPolylineRuns(PolylineWindows& windows, const ArcSearch& search, std::int32_t window) {
    LongPolylineRuns found;
    std::vector<ArcRun> runs;
    WindowedArcSearch sampling(search.arcSettings, search.detector == &detectArcRunsLiteral);
    windows.rewind();
    windows.readOn(0, window);
    for (;;) {
        tpoly& held = windows.held();
        std::int32_t keepFrom = windows.first() + held.anzp;
        if (!search.exact && takesArcs(held))
            keepFrom = sampling.search(held, windows.first(), windows.atEnd(), runs);
        if (windows.atEnd())
            break;
        windows.readOn(keepFrom - windows.first(), window);
    }
    found.vertexCount = windows.first() + windows.held().anzp;
    found.unreadableCoordinates = windows.held().unreadableCoordinates;
    found.verticesWithoutX = windows.held().verticesWithoutX;
    if (!takesArcs(windows.held()))
        return found;
    found.runs = search.exact ? findArcRunsExact(windows, window, search.exactSettings) : std::move(runs);
    return found;
}

// Whether writing `poly` unchanged gives the bytes of its entity as they lie in the input, so that they
// can be copied in one piece: every pair as read, in the order read, and one that follows the entity
// (without it the last pair may lack its value line; the writer then gives it an empty one).
bool readsAsWritten(const DxfText& text, const std::vector<GroupPair>& vertexPairs, const tpoly& poly) {
    const std::size_t size = text.bytes().size();
    if (poly.code.empty() || poly.end >= size)
        return false;
    for (const GroupPair& pair : poly.code)
        if (pair.value.offset >= size)
            return false; // a vertex count the conversion wrote anew
    // A POLYLINE's pairs after its SEQEND are written after all vertices; a VERTEX there would move.
    std::uint32_t last = poly.code.back().code.offset;
    if (poly.anzp > 0) {
        const Tmypoi& first = poly.ps.front();
        const Tmypoi& final = poly.ps[static_cast<std::size_t>(poly.anzp) - 1];
        if (first.code.count == 0 || final.code.count == 0 ||
            vertexPairs[first.code.first].code.offset < last)
            return false;
        last = vertexPairs[final.code.first + final.code.count - 1].code.offset;
    }
    return poly.code2.empty() || poly.code2.front().code.offset > last;
}

// What every stretch of one conversion shares.
struct ArcWork {
    std::string_view input;
    ArcSearch search;
    DecimalLimit limit;
    std::int32_t windowVertices;
    // The entity forms: they give out handles in file order, so a conversion that writes them is one walk
    // of the whole input, held in memory, whose $HANDSEED value line is put right at the end.
    EntityFormSettings forms;
    EntityHandles* handles = nullptr;
    std::uint32_t seedValue = UINT32_MAX; // where the input's $HANDSEED value line starts
    std::size_t* seedAt = nullptr;        // where the output's starts
};

// Converts the input from `begin`, where a pair starts (within the ENTITIES section or not, as
// `inEntities` says), up to the first pair that starts at or after `stopAt`, into `out`: each pair as
// the conversion of the whole input writes it there. The figures grow by what the stretch found, and
// `header` takes its pairs. False when the gate stopped it.
bool convertStretch(const ArcWork& work,
                    std::size_t begin,
                    bool inEntities,
                    std::size_t stopAt,
                    StretchGate& gate,
                    OutputText& out,
                    ConversionFigures& figures,
                    HeaderVariables& header,
                    StretchEnd& stretchEnd) {
    const ArcSearch& search = work.search;
    const std::int32_t windowVertices = work.windowVertices;
    DxfText text;
    text.borrow(work.input);
    std::vector<GroupPair> vertexPairs; // the reader appends here; the vertices of one polyline index it

    auto write = [&](tpoly& poly, std::int32_t kept) {
        bool changed = false;
        if (kept >= 0) {
            figures.verticesBefore += poly.anzp;
            figures.verticesAfter += kept;
            for (std::int32_t k = 0; k < poly.anzp; ++k) {
                const Tmypoi& vertex = poly.ps[static_cast<std::size_t>(k)];
                if (vertex.writebulge)
                    ++(writtenStraight(vertex.bulge, work.limit) ? figures.straightRuns : figures.arcRuns);
                changed = changed || vertex.writebulge || vertex.delit;
            }
            setVertexCount(text, poly, kept);
        } else if (poly.unreadableCoordinates) {
            // A 2D path left alone for a number that did not convert keeps every vertex it was read with,
            // also those whose x did not convert (LF CR line ends, a cut): the summary tells what was
            // read, not "0 → 0". 3D polylines and meshes are no paths and count as before, not at all.
            const std::int64_t read = std::int64_t(poly.anzp) + poly.verticesWithoutX;
            figures.verticesBefore += read;
            figures.verticesAfter += read;
        }
        if (work.forms.any() &&
            writeEntityForms(out, text, vertexPairs, poly, changed, work.forms, *work.handles)) {
            text.clearMade();
            return;
        }
        if (!changed && readsAsWritten(text, vertexPairs, poly))
            out.copyLines(text, poly.code.front().code.offset, poly.end);
        else
            writePolyline(out, text, vertexPairs, poly, work.limit);
        text.clearMade();
    };

    // A polyline of more than windowVertices vertices goes through in windows.
    auto convertLong = [&](const ReadPair& opening, PolylineKind kind, std::size_t body) {
        ++figures.polylines;
        PolylineWindows windows(text, opening, kind, body);
        LongPolylineRuns found = findLongPolylineRuns(windows, search, windowVertices);
        windows.rewind();
        windows.readOn(0, windowVertices);
        std::optional<RunMarks> marks;
        if (found.runs) {
            marks.emplace(std::move(*found.runs));
            const std::int32_t count = found.vertexCount;
            const std::int64_t kept = count - marks->leftOut(count);
            figures.verticesBefore += count;
            figures.verticesAfter += kept;
            const std::int64_t straight = marks->straightRunCount(work.limit);
            figures.arcRuns += marks->runCount() - straight;
            figures.straightRuns += straight;
            setVertexCount(text, windows.held(), static_cast<std::int32_t>(kept));
        } else if (found.unreadableCoordinates) {
            figures.verticesBefore += std::int64_t(found.vertexCount) + found.verticesWithoutX;
            figures.verticesAfter += std::int64_t(found.vertexCount) + found.verticesWithoutX;
        }
        for (const GroupPair& pair : windows.held().code)
            out.copyPair(text, pair);
        for (;;) {
            if (marks)
                marks->mark(windows.held(), windows.first());
            writeVertices(out, text, windows.pairs(), windows.held(), work.limit);
            if (windows.atEnd())
                break;
            windows.readOn(windows.held().anzp, windowVertices);
        }
        for (const GroupPair& pair : windows.held().code2)
            out.copyPair(text, pair);
        text.clearMade();
        return windows.held().end;
    };

    PairReader reader(text, begin);
    SectionWalker walker(reader, inEntities);
    ReadPair pair;
    StretchEnd end{work.input.size(), false, false};
    for (;;) {
        const bool wasInEntities = walker.inEntities();
        if (!walker.next(pair))
            break;
        const std::size_t at = pair.pair.code.offset;
        if (at >= stopAt) {
            end = StretchEnd{at, wasInEntities, opensPolyline(pair)};
            break;
        }
        if (gate.stop(at))
            return false;
        if (!walker.inEntities() || !opensPolyline(pair)) {
            header.take(pair);
            if (work.seedAt && pair.pair.value.offset == work.seedValue) {
                out.writeLine(pair.code);
                *work.seedAt = out.text().size();
                out.writeLine(pair.value);
                continue;
            }
            out.copyPair(text, pair.pair);
            continue;
        }
        const PolylineKind kind =
            pair.trimmedValue == "POLYLINE" ? PolylineKind::Polyline : PolylineKind::LwPolyline;
        const std::size_t body = reader.position();
        tpoly poly;
        PolylineEntityReader entity(reader, pair, kind, poly, vertexPairs);
        EntityEnd entityEnd;
        if (entity.readOn(windowVertices)) {
            entityEnd = entity.end();
            ++figures.polylines;
            write(poly, search(poly));
        } else {
            poly = tpoly{};
            reader.seek(convertLong(pair, kind, body));
            if (!reader.atEnd()) {
                entityEnd.pending = true;
                entityEnd.endingPair = reader.read();
            }
        }
        vertexPairs.clear();
        if (entityEnd.pending)
            walker.setPending(entityEnd.endingPair);
    }
    stretchEnd = end;
    return true;
}

// Where a line that opens a polyline ("0", then "POLYLINE" or "LWPOLYLINE") seems to start.
std::size_t polylineOpeningFrom(std::string_view input, std::size_t from) {
    return pairFrom(input, from, "POLYLINE", groupcode::Entity, [](std::string_view name) {
        return name == "POLYLINE" || name == "LWPOLYLINE";
    });
}

ConversionResult convertArcsOrThrow(std::string_view input,
                                    const ConversionSettings& settings,
                                    Progress& progress,
                                    ArcRunDetector detector,
                                    OutputSink sink,
                                    std::int32_t windowVertices,
                                    std::size_t stretchBytes) {
    // The windowed search is that of detectArcRuns, detectArcRunsLiteral or the exact detection; any other
    // detector sees every polyline whole.
    // The entity forms need each polyline whole (one of millions of vertices takes its GB then).
    const EntityFormSettings forms = entityFormSettings(settings);
    const bool windowed = !forms.any() && (settings.exactArcs || detector == &detectArcRuns ||
                                           detector == &detectArcRunsLiteral);
    windowVertices = windowed ? std::max(windowVertices, 1) : INT32_MAX;
    ConversionStep step(input, progress);
    // The sampling search stops where it stands once the input was cut short: a run on a circle of tens
    // of thousands of vertices, read before the cut, kept a cut drawing of 330 MB converting for 19 s.
    ArcTestSettings arcSettings = arcTestSettings(settings);
    arcSettings.stop = &MappedFile::lostFlag(input.data());
    ArcWork work{input,
                 ArcSearch{detector, arcSettings, exactArcSettings(settings), settings.exactArcs},
                 DecimalLimit{settings.LimitDecimalCheck, settings.limitDecimals()},
                 windowVertices,
                 forms};
    EntityHandles handles;
    HandleScan scan;
    std::size_t seedAt = SIZE_MAX;
    if (forms.any()) {
        DxfText text;
        text.borrow(input);
        scan = scanHandles(text);
        handles = EntityHandles{scan.found, scan.highest};
        work.handles = &handles;
        if (scan.hasSeed) {
            work.seedValue = scan.seedValue.offset;
            work.seedAt = &seedAt;
        }
    }
    ConversionFigures& figures = step.figures();
    OutputText out;
    if (sink && !forms.any())
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 8);
    HeaderVariables header;
    // With one thread the input is converted in one walk here; with more, stretches of it are converted
    // on that many workers while this thread writes the finished ones in order. Each polyline's runs
    // depend on that polyline alone, so the output is the same for any number of threads.
    const int threads = forms.any() ? 1 : conversionThreads(settings);
    if (stretchBytes == 0)
        stretchBytes = defaultStretchBytes;
    const std::vector<std::size_t> starts =
        threads > 1 ? stretchStarts(input, stretchBytes, polylineOpeningFrom) : std::vector<std::size_t>{};
    bool whole = false;
    if (starts.empty()) {
        StretchGate gate(step.gate());
        StretchEnd end;
        whole = convertStretch(work, 0, false, SIZE_MAX, gate, out, figures, header, end);
    } else {
        const ConvertRange convertRange = [&work](std::size_t begin,
                                                  bool inEntities,
                                                  std::size_t stopAt,
                                                  StretchGate& gate,
                                                  OutputText& stretchOut,
                                                  ConversionFigures& stretchFigures,
                                                  HeaderVariables& stretchHeader,
                                                  StretchEnd& end) {
            return convertStretch(
                work, begin, inEntities, stopAt, gate, stretchOut, stretchFigures, stretchHeader, end);
        };
        whole = walkInStretches(
            input, starts, stretchBytes, threads, convertRange, step.gate(), out, figures, header);
    }
    if (!whole)
        return ConversionStep::cancelled();
    figures.insunits = header.insunits();
    if (figures.polylines == 0)
        return step.nothingFound();
    if (!forms.any())
        return step.found(out);
    // The handle seed raised past the handles given out, as the lines conversion raises it.
    std::string bytes = out.take();
    if (seedAt != SIZE_MAX && handles.last > scan.highest) {
        const std::size_t lineEnd = bytes.find("\r\n", seedAt);
        bytes.replace(seedAt, lineEnd - seedAt, formatHandle(handles.last + 1));
    }
    OutputText patched;
    if (sink)
        patched.streamTo(std::move(sink));
    patched.writeText(bytes);
    return step.found(patched);
}

// The arc conversion, then the curves of its output (or of the input, when it had no polyline) replaced.
ConversionResult convertArcsAndCurves(std::string_view input,
                                      const ConversionSettings& settings,
                                      Progress& progress,
                                      ArcRunDetector detector,
                                      OutputSink sink,
                                      std::int32_t windowVertices,
                                      std::size_t stretchBytes) {
    ConversionResult arcs =
        convertArcsOrThrow(input, settings, progress, detector, {}, windowVertices, stretchBytes);
    if (arcs.cancelled || arcs.failure)
        return arcs;
    const std::string_view drawing = arcs.found ? std::string_view(arcs.output) : input;
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(drawing.size() + drawing.size() / 4);
    ConversionResult result;
    result.figures = arcs.figures;
    if (!replaceCurves(drawing, settings, out, result.figures, progress))
        return ConversionStep::cancelled();
    result.found = result.figures.polylines > 0 || result.figures.curvesReplaced > 0;
    if (result.found) {
        result.writeFailed = !out.finish();
        result.output = out.take();
    }
    return result;
}

} // namespace

ConversionResult convertArcs(std::string_view input,
                             const ConversionSettings& settings,
                             Progress& progress,
                             ArcRunDetector detector,
                             OutputSink sink,
                             std::int32_t windowVertices,
                             std::size_t stretchBytes) {
    return ConversionStep::guarded([&] {
        if (settings.curves)
            return convertArcsAndCurves(
                input, settings, progress, detector, std::move(sink), windowVertices, stretchBytes);
        return convertArcsOrThrow(
            input, settings, progress, detector, std::move(sink), windowVertices, stretchBytes);
    });
}

} // namespace ostrelo
