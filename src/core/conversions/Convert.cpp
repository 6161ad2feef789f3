// SPDX-License-Identifier: Apache-2.0
// The arc conversion: reads the polylines, marks their arc runs and writes them, in one pass over the
// input; with more threads, stretches of the input are converted on workers while this thread writes the
// finished ones in file order (conversions/StretchWalk.h).
#include "conversions/Convert.h"

#include "conversions/ConversionStep.h"
#include "conversions/CurveConversion.h"
#include "conversions/EntityForms.h"
#include "conversions/SmoothPolylines.h"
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

// One polyline of the input as the conversion reads it, the finder searches it and the writer writes
// it: held whole, or read a window of vertices at a time when it is too long to hold whole.
class InputPolyline final : public PolylineVertices {
  public:
    // What a reading of the whole polyline found.
    struct Whole {
        std::int32_t vertexCount = 0;
        bool takesArcs = false;
        bool unreadableCoordinates = false; // anywhere in the polyline
        std::int32_t verticesWithoutX = 0;
    };

    InputPolyline(tpoly& poly, const std::vector<GroupPair>& pairs) : m_poly(&poly), m_pairs(&pairs) {
        noteEnd();
    }
    InputPolyline(PolylineWindows& windows, std::int32_t window) : m_windows(&windows), m_window(window) {}

    void rewind() override {
        if (!m_windows)
            return;
        m_windows->rewind();
        m_windows->readOn(0, m_window);
        noteEnd();
    }
    void readOn(std::int32_t drop) override {
        if (!m_windows)
            return;
        m_windows->readOn(drop, m_window);
        noteEnd();
    }
    const tpoly& held() const override { return m_windows ? m_windows->held() : *m_poly; }
    std::int32_t first() const override { return m_windows ? m_windows->first() : 0; }
    bool atEnd() const override { return m_windows ? m_windows->atEnd() : true; }
    std::int32_t window() const override { return m_windows ? m_window : std::max(m_poly->anzp, 1); }

    // The record the writer writes (the vertices held), and the pairs its vertices index.
    tpoly& record() { return m_windows ? m_windows->held() : *m_poly; }
    const std::vector<GroupPair>& pairs() const { return m_windows ? m_windows->pairs() : *m_pairs; }
    // Reads the polyline to its end, unless a reading from its start did, so that a coordinate that does
    // not convert anywhere in it is known.
    const Whole& readWhole() {
        if (!m_whole) {
            rewind();
            while (!m_whole)
                readOn(held().anzp);
        }
        return *m_whole;
    }

  private:
    // Every reading starts at vertex 0: the first one that reaches the end has read the whole polyline.
    void noteEnd() {
        if (m_whole || !atEnd())
            return;
        const tpoly& poly = held();
        m_whole =
            Whole{first() + poly.anzp, takesArcs(poly), poly.unreadableCoordinates, poly.verticesWithoutX};
    }

    tpoly* m_poly = nullptr;
    const std::vector<GroupPair>* m_pairs = nullptr;
    PolylineWindows* m_windows = nullptr;
    std::int32_t m_window = 0;
    std::optional<Whole> m_whole;
};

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
    const ArcFinder& finder;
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
    const std::int32_t windowVertices = work.windowVertices;
    DxfText text;
    text.borrow(work.input);
    std::vector<GroupPair> vertexPairs; // the reader appends here; the vertices of one polyline index it
    std::vector<ArcRun> runs;
    RunMarks marks;

    // Every polyline, held whole or in windows: its runs found, counted and written.
    auto convert = [&](InputPolyline& polyline) {
        ++figures.polylines;
        runs.clear();
        work.finder.findRuns(polyline, runs);
        const InputPolyline::Whole& whole = polyline.readWhole();
        if (!whole.takesArcs)
            runs.clear();
        marks.reset(runs);
        polyline.rewind();
        tpoly& record = polyline.record();
        const bool changed = marks.runCount() > 0;
        if (whole.takesArcs) {
            const std::int32_t count = whole.vertexCount;
            const std::int64_t kept = count - marks.leftOut(count);
            figures.verticesBefore += count;
            figures.verticesAfter += kept;
            std::int64_t straight =
                marks.hasCrossing() && writtenStraight(marks.crossing().bulge, work.limit);
            for (const ArcRun& run : marks.inOrder())
                straight += writtenStraight(run.bulge, work.limit) ? 1 : 0;
            figures.arcRuns += marks.runCount() - straight;
            figures.straightRuns += straight;
            setVertexCount(text, record, static_cast<std::int32_t>(kept));
        } else if (whole.unreadableCoordinates) {
            // A 2D path left alone for a number that did not convert keeps every vertex it was read with,
            // also those whose x did not convert (LF CR line ends, a cut): the summary tells what was
            // read, not "0 → 0". 3D polylines and meshes are no paths and count as before, not at all.
            const std::int64_t read = std::int64_t(whole.vertexCount) + whole.verticesWithoutX;
            figures.verticesBefore += read;
            figures.verticesAfter += read;
        }
        // The one writer: the runs applied to each window of vertices as it is written.
        marks.mark(record, polyline.first());
        if (polyline.atEnd()) {
            // Held whole: the entity forms may replace it, and one the runs leave as it is goes out as
            // the bytes it was read from.
            if (work.forms.any() &&
                writeEntityForms(out, text, polyline.pairs(), record, changed, work.forms, *work.handles)) {
                text.clearMade();
                return;
            }
            if (!changed && readsAsWritten(text, polyline.pairs(), record))
                out.copyLines(text, record.code.front().code.offset, record.end);
            else
                writePolyline(out, text, polyline.pairs(), record, work.limit);
            text.clearMade();
            return;
        }
        for (const GroupPair& pair : record.code)
            out.copyPair(text, pair);
        for (;;) {
            writeVertices(out, text, polyline.pairs(), record, work.limit);
            if (polyline.atEnd())
                break;
            polyline.readOn(record.anzp);
            marks.mark(record, polyline.first());
        }
        for (const GroupPair& pair : record.code2)
            out.copyPair(text, pair);
        text.clearMade();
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
            InputPolyline polyline(poly, vertexPairs);
            convert(polyline);
        } else {
            // Too long to hold whole: read again, a window at a time.
            poly = tpoly{};
            PolylineWindows windows(text, pair, kind, body);
            InputPolyline polyline(windows, windowVertices);
            convert(polyline);
            reader.seek(windows.held().end);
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

// The finder chosen by value, for this input.
class ChosenFinder {
  public:
    ChosenFinder(ArcFinding finding, const ConversionSettings& settings, std::string_view input) {
        // The sampling search stops where it stands once the input was cut short: a run on a circle of
        // tens of thousands of vertices, read before the cut, kept a cut drawing of 330 MB converting for
        // 19 s.
        ArcTestSettings arcSettings = arcTestSettings(settings);
        arcSettings.stop = &MappedFile::lostFlag(input.data());
        if (finding == ArcFinding::Literal)
            m_sampling.emplace(arcSettings, SamplingArcFinder::Test::Literal);
        else if (settings.exactArcs)
            m_exact.emplace(exactArcSettings(settings));
        else
            m_sampling.emplace(arcSettings);
        if (m_sampling && finding != ArcFinding::Literal)
            m_straightFirst.emplace(*m_sampling, arcSettings);
    }
    const ArcFinder& finder() const {
        if (m_straightFirst)
            return *m_straightFirst;
        return m_exact ? static_cast<const ArcFinder&>(*m_exact) : *m_sampling;
    }

  private:
    std::optional<SamplingArcFinder> m_sampling;
    std::optional<ExactArcFinder> m_exact;
    std::optional<StraightFirstFinder>
        m_straightFirst; // the fast sampling finder, spared on straight outlines
};

ConversionResult convertArcsOrThrow(std::string_view input,
                                    const ConversionSettings& settings,
                                    Progress& progress,
                                    const ArcFinder& finder,
                                    OutputSink sink,
                                    std::int32_t windowVertices,
                                    std::size_t stretchBytes) {
    // The entity forms need each polyline whole (one of millions of vertices takes its GB then).
    const EntityFormSettings forms = entityFormSettings(settings);
    windowVertices = forms.any() ? INT32_MAX : std::max(windowVertices, 1);
    ConversionStep step(input, progress);
    ArcWork work{input,
                 finder,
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
                                      const ArcFinder& finder,
                                      OutputSink sink,
                                      std::int32_t windowVertices,
                                      std::size_t stretchBytes) {
    ConversionResult arcs =
        convertArcsOrThrow(input, settings, progress, finder, {}, windowVertices, stretchBytes);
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
                             const ArcFinder& finder,
                             OutputSink sink,
                             std::int32_t windowVertices,
                             std::size_t stretchBytes) {
    return ConversionStep::guarded([&] {
        // The entity forms write no polylines: there the polylines take the default arc conversion's
        // forms and only the curves are fitted tangent-continuously.
        if (settings.smoothArcs && settings.arcsAs == ArcOutput::Bulge && !settings.circles)
            return convertArcsSmooth(input, settings, progress, std::move(sink));
        if (settings.curves)
            return convertArcsAndCurves(
                input, settings, progress, finder, std::move(sink), windowVertices, stretchBytes);
        return convertArcsOrThrow(
            input, settings, progress, finder, std::move(sink), windowVertices, stretchBytes);
    });
}

ConversionResult convertArcs(std::string_view input,
                             const ConversionSettings& settings,
                             Progress& progress,
                             ArcFinding finding,
                             OutputSink sink,
                             std::int32_t windowVertices,
                             std::size_t stretchBytes) {
    const ChosenFinder chosen(finding, settings, input);
    return convertArcs(
        input, settings, progress, chosen.finder(), std::move(sink), windowVertices, stretchBytes);
}

} // namespace ostrelo
