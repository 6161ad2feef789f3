// The arc conversion: reads the polylines, marks their arc runs and writes them, in one pass over the
// input; with more threads, stretches of the input are converted on workers while this thread writes the
// finished ones in file order.
#include "geometry/Convert.h"

#include "drawing/HeaderVariables.h"
#include "drawing/PolylineReader.h"
#include "drawing/PolylineWindows.h"
#include "geometry/ConversionStep.h"
#include "geometry/ExactArcs.h"
#include "output/PolylineWriter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ostrelo {

bool takesArcs(const tpoly& poly) {
    if (poly.unreadableCoordinates)
        return false;
    if (poly.kind == PolylineKind::LwPolyline)
        return true;
    // A 3D polyline ignores bulges, and a mesh's vertices are nodes that its faces refer to by number.
    constexpr std::int32_t notAPath =
        polylineflag::Polyline3D | polylineflag::PolygonMesh | polylineflag::PolyfaceMesh;
    return (poly.headerFlags & notAPath) == 0;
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

int conversionThreads(const ConversionSettings& settings) {
    if (settings.jobs > 0)
        return settings.jobs;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// What every stretch of one conversion shares.
struct ArcWork {
    std::string_view input;
    ArcSearch search;
    DecimalLimit limit;
    std::int32_t windowVertices;
};

// Where the walk of a stretch stopped: before the first pair at or after the stretch's end, or at the
// end of the input.
struct StretchEnd {
    std::size_t at = 0;         // where that pair starts; the input's size when the input ended
    bool inEntities = false;    // the section flag before that pair
    bool opensPolyline = false; // the pair opens a POLYLINE or LWPOLYLINE
};

// How a stretch asks whether to stop: on the conversion's own thread, its progress gate; on a worker, a
// flag that the conversion's thread sets, the worker telling it in turn how far it has read.
class StretchGate {
  public:
    explicit StretchGate(ProgressGate& gate) : m_gate(&gate) {}
    StretchGate(std::atomic<std::size_t>& reached, const std::atomic<bool>& cancelled)
        : m_reached(&reached), m_cancelled(&cancelled) {}

    bool stop(std::size_t offset) {
        if (m_gate)
            return m_gate->stop(offset);
        if (offset < m_next)
            return false;
        m_next = offset + bytesPerProgressStep;
        m_reached->store(offset, std::memory_order_relaxed);
        return m_cancelled->load(std::memory_order_relaxed);
    }

  private:
    ProgressGate* m_gate = nullptr;
    std::atomic<std::size_t>* m_reached = nullptr;
    const std::atomic<bool>* m_cancelled = nullptr;
    std::size_t m_next = 0;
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
                figures.arcRuns += vertex.writebulge ? 1 : 0;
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
            figures.arcRuns += marks->runCount();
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

// Where a pair whose value line holds `word` seems to start, from `from` on: a code line that trims to
// `code`, then a value line that `accepts` once trimmed. npos when there is none. Only a guess: the
// lines may be a value and a code instead.
template <class Accepts>
std::size_t pairFrom(std::string_view input,
                     std::size_t from,
                     std::string_view word,
                     std::string_view code,
                     Accepts&& accepts) {
    constexpr std::size_t reach = 32; // blanks and letters around the word, a blank-padded code
    const char* const data = input.data();
    auto lineStart = [&](std::size_t at) -> std::size_t {
        const std::size_t limit = at > reach ? at - reach : 0;
        while (at > limit && data[at - 1] != '\n')
            --at;
        return at == 0 || data[at - 1] == '\n' ? at : std::string_view::npos;
    };
    while (from < input.size()) {
        const void* hit = memmem(data + from, input.size() - from, word.data(), word.size());
        if (hit == nullptr)
            return std::string_view::npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        from = at + word.size();
        const std::size_t start = lineStart(at);
        if (start == std::string_view::npos || start == 0)
            continue;
        const std::size_t lineEnd = std::min(input.find('\n', at), input.size());
        if (!accepts(trimDxf(input.substr(start, lineEnd - start))))
            continue;
        const std::size_t codeStart = lineStart(start - 1);
        if (codeStart != std::string_view::npos &&
            trimDxf(input.substr(codeStart, start - 1 - codeStart)) == code)
            return codeStart;
    }
    return std::string_view::npos;
}

// Where a line that opens a polyline ("0", then "POLYLINE" or "LWPOLYLINE") seems to start.
std::size_t polylineOpeningFrom(std::string_view input, std::size_t from) {
    return pairFrom(input, from, "POLYLINE", groupcode::Entity, [](std::string_view name) {
        return name == "POLYLINE" || name == "LWPOLYLINE";
    });
}

// Stretches of about this many bytes go to the workers: many for each, so that they finish close
// together, the writing of the first ones goes on while the last ones are converted, and the output of
// those under way stays in the cache. Measured on 50 MB without runs and 20 MB of arcs, on 2 and on 15
// cores: 512 KB took 0.7 to 0.9 of the time of 4 MB, and no more than 1 MB took.
constexpr std::size_t defaultStretchBytes = std::size_t(512) << 10;

// Where the stretches after the first begin: at polyline openings about `length` bytes apart, after
// the ENTITIES section seems to begin. Polylines in BLOCKS, before it, are copied: a stretch that begins
// at one is converted again, and in a drawing of large blocks that would be most of them.
std::vector<std::size_t> stretchStarts(std::string_view input, std::size_t length) {
    std::vector<std::size_t> starts;
    const std::size_t entities = pairFrom(
        input, 0, "ENTITIES", groupcode::Name, [](std::string_view name) { return name == "ENTITIES"; });
    if (entities == std::string_view::npos)
        return starts;
    std::size_t from = std::max(length, entities);
    while (from < input.size()) {
        const std::size_t at = polylineOpeningFrom(input, from);
        if (at == std::string_view::npos)
            break;
        if (starts.empty() || at > starts.back())
            starts.push_back(at);
        from = std::max(from + length, at + 1);
    }
    return starts;
}

// A stretch of the input converted on a worker. Every stretch but the first is a guess: it begins where
// a polyline seems to open in the ENTITIES section, with no header variable waiting for its value. It is
// kept only when the stretch before it ended there with the walk standing so.
struct Stretch {
    std::size_t begin = 0;
    std::size_t stopAt = 0;
    OutputText out;
    ConversionFigures figures;
    HeaderVariables header;
    StretchEnd end;
    std::atomic<std::size_t> reached{0}; // how far the worker has read, for the progress
    bool finished = false;               // guarded by the pool's mutex
    bool whole = false;                  // not stopped by a cancel
    std::exception_ptr failure;          // what the conversion threw
    bool here = false; // too long to hold its output: converted on the conversion's thread in its turn
};

// Threads that convert stretches in the order they were handed over.
class StretchPool {
  public:
    using Work = std::function<void(Stretch&)>;

    StretchPool(int threads, Work work) : m_work(std::move(work)) {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    // Stretches handed over and not yet started are left alone; one being converted is finished (or
    // stopped by its gate).
    ~StretchPool() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    StretchPool(const StretchPool&) = delete;
    StretchPool& operator=(const StretchPool&) = delete;

    void add(Stretch* stretch) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(stretch);
        }
        m_wake.notify_one();
    }
    // Whether the stretch is finished, waiting at most `timeout` for it.
    bool wait(const Stretch& stretch, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_finished.wait_for(lock, timeout, [&] { return stretch.finished; });
    }

  private:
    void run() {
        for (;;) {
            Stretch* stretch = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                stretch = m_queue.front();
                m_queue.pop_front();
            }
            // An exception must not end the thread (that ends the program): it goes with the stretch.
            try {
                m_work(*stretch);
            } catch (...) {
                stretch->failure = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                stretch->finished = true;
            }
            m_finished.notify_all();
        }
    }

    Work m_work;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<Stretch*> m_queue;
    bool m_stop = false;
};

void addFigures(ConversionFigures& sum, const ConversionFigures& more) {
    sum.polylines += more.polylines;
    sum.arcRuns += more.arcRuns;
    sum.verticesBefore += more.verticesBefore;
    sum.verticesAfter += more.verticesAfter;
}

// Converts the input in stretches that begin at `starts` (about `length` bytes apart), on `threads`
// workers, and writes them in order. A stretch whose guessed beginning does not follow on from the one
// before (the cut lay in a value or among blocks, the stretch before ran past it, or the worker failed)
// is converted again on this thread from where the one before ended: the output is that of one walk
// over the whole input. False when cancelled.
bool convertStretches(const ArcWork& work,
                      const std::vector<std::size_t>& starts,
                      std::size_t length,
                      int threads,
                      ProgressGate& gate,
                      OutputText& out,
                      ConversionFigures& figures,
                      HeaderVariables& header) {
    const std::size_t size = work.input.size();
    const std::size_t count = starts.size() + 1;
    auto beginOf = [&](std::size_t i) { return i == 0 ? 0 : starts[i - 1]; };
    auto stopOf = [&](std::size_t i) { return i + 1 < count ? starts[i] : SIZE_MAX; };
    std::atomic<bool> cancelled{false};
    std::deque<std::unique_ptr<Stretch>> underWay;
    std::vector<std::string> spareText;
    // After the stretches: when this ends (also by an exception), the workers stop at their next look
    // at the flag and end before the stretches they work on go.
    StretchPool pool(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), count)),
                     [&work, &cancelled](Stretch& stretch) {
                         StretchGate stretchGate(stretch.reached, cancelled);
                         stretch.whole = convertStretch(work,
                                                        stretch.begin,
                                                        stretch.begin != 0,
                                                        stretch.stopAt,
                                                        stretchGate,
                                                        stretch.out,
                                                        stretch.figures,
                                                        stretch.header,
                                                        stretch.end);
                         // The copy of the last run of input lines (in a stretch where nothing changed, all
                         // of it) is made here rather than on the thread that writes.
                         stretch.out.text();
                     });
    struct StopWorkers {
        std::atomic<bool>& cancelled;
        ~StopWorkers() { cancelled.store(true, std::memory_order_relaxed); }
    } stopWorkers{cancelled};

    // A stretch or two per worker are under way, each holding its output, and no more than
    // `underWayBytes` of input in them (16 MB with the usual length): memory stays near the input's. A
    // stretch longer than `longest` (4 MB: a polyline of some MB) is not handed over: it is converted
    // here when its turn comes, its output going to the file as it is made.
    const std::size_t ahead = static_cast<std::size_t>(threads) + 2;
    const std::size_t underWayBytes = 32 * length;
    const std::size_t longest = 8 * length;
    std::size_t handedOver = 0;
    std::size_t bytesUnderWay = 0;
    auto spanOf = [&](const Stretch& stretch) { return std::min(stretch.stopAt, size) - stretch.begin; };
    auto handOver = [&] {
        while (handedOver < count && underWay.size() < ahead &&
               (underWay.empty() || bytesUnderWay < underWayBytes)) {
            auto stretch = std::make_unique<Stretch>();
            stretch->begin = beginOf(handedOver);
            stretch->stopAt = stopOf(handedOver);
            const std::size_t bytes = spanOf(*stretch);
            if (bytes > longest) {
                stretch->here = true;
            } else {
                if (!spareText.empty()) {
                    stretch->out.reuse(std::move(spareText.back()));
                    spareText.pop_back();
                }
                stretch->out.reserve(bytes + bytes / 8 + 4096);
                bytesUnderWay += bytes;
                pool.add(stretch.get());
            }
            underWay.push_back(std::move(stretch));
            ++handedOver;
        }
    };

    StretchEnd written;     // where what is written so far ends, and how the walk stood there
    int convertedAgain = 0; // stretches in a row converted again here
    for (std::size_t i = 0; i < count; ++i) {
        handOver();
        Stretch& stretch = *underWay.front();
        while (!stretch.here && !pool.wait(stretch, std::chrono::milliseconds(20)))
            if (gate.stop(stretch.reached.load(std::memory_order_relaxed)))
                return false;
        const bool follows = !stretch.here && (i == 0 || (stretch.begin == written.at && written.inEntities &&
                                                          written.opensPolyline && !header.waiting() &&
                                                          !stretch.header.sawVariable()));
        if (follows && stretch.whole && !stretch.failure) {
            // A stretch after the first takes no header variable: the header stays as it was.
            if (i == 0)
                header = stretch.header;
            out.writeText(stretch.out.text());
            addFigures(figures, stretch.figures);
            written = stretch.end;
            convertedAgain = 0;
        } else if (written.at < std::min(stretch.stopAt, size)) {
            // While a header variable waits for its value (a header that ends with a name), no stretch
            // after this one would be kept either, nor, after a few in a row, is one likely to be: the
            // rest is one walk here, and the workers stop.
            const bool rest = !stretch.here && (header.waiting() || ++convertedAgain >= 4);
            if (rest)
                cancelled.store(true, std::memory_order_relaxed);
            StretchGate here(gate);
            const StretchEnd from = written;
            if (!convertStretch(work,
                                from.at,
                                from.inEntities,
                                rest ? SIZE_MAX : stretch.stopAt,
                                here,
                                out,
                                figures,
                                header,
                                written))
                return false;
            if (rest)
                return true;
        }
        if (gate.stop(std::min(written.at, size)))
            return false;
        if (!stretch.here) {
            bytesUnderWay -= spanOf(stretch);
            spareText.push_back(stretch.out.take());
        }
        underWay.pop_front();
    }
    return true;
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
    const bool windowed =
        settings.exactArcs || detector == &detectArcRuns || detector == &detectArcRunsLiteral;
    windowVertices = windowed ? std::max(windowVertices, 1) : INT32_MAX;
    ConversionStep step(input, progress);
    const ArcWork work{
        input,
        ArcSearch{detector, arcTestSettings(settings), exactArcSettings(settings), settings.exactArcs},
        DecimalLimit{settings.LimitDecimalCheck, settings.limitDecimals()},
        windowVertices};
    ConversionFigures& figures = step.figures();
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 8);
    HeaderVariables header;
    // With one thread the input is converted in one walk here; with more, stretches of it are converted
    // on that many workers while this thread writes the finished ones in order. Each polyline's runs
    // depend on that polyline alone, so the output is the same for any number of threads.
    const int threads = conversionThreads(settings);
    if (stretchBytes == 0)
        stretchBytes = defaultStretchBytes;
    const std::vector<std::size_t> starts =
        threads > 1 ? stretchStarts(input, stretchBytes) : std::vector<std::size_t>{};
    bool whole = false;
    if (starts.empty()) {
        StretchGate gate(step.gate());
        StretchEnd end;
        whole = convertStretch(work, 0, false, SIZE_MAX, gate, out, figures, header, end);
    } else {
        whole = convertStretches(work, starts, stretchBytes, threads, step.gate(), out, figures, header);
    }
    if (!whole)
        return ConversionStep::cancelled();
    figures.insunits = header.insunits();
    return figures.polylines > 0 ? step.found(out) : step.nothingFound();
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
        return convertArcsOrThrow(
            input, settings, progress, detector, std::move(sink), windowVertices, stretchBytes);
    });
}

} // namespace ostrelo
