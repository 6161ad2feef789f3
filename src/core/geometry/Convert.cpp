// The arc conversion: reads the polylines, marks their arc runs and writes them, in one pass over the
// input; the arc search runs on a pool of threads, over batches of polylines, while this thread reads
// the next ones and writes the finished ones in file order.
#include "geometry/Convert.h"

#include "drawing/HeaderVariables.h"
#include "drawing/PolylineReader.h"
#include "drawing/PolylineWindows.h"
#include "geometry/ConversionStep.h"
#include "geometry/ExactArcs.h"
#include "output/PolylineWriter.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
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

// A stretch of the input as read: its polylines and the other pairs between them, in file order.
struct Batch {
    std::vector<tpoly> polys;
    std::vector<GroupPair> vertexPairs; // what the vertices of polys index
    std::vector<GroupPair> others;
    std::vector<std::uint32_t> order; // each item in file order: 2 * polyline + 1, or 2 * other pair
    std::vector<std::int32_t> kept;   // per polyline: vertices kept; -1 when it does not take arcs
    std::size_t vertices = 0;
    bool done = false;          // guarded by the pool's mutex
    std::exception_ptr failure; // what the search threw; rethrown where the batch is written

    void clear() {
        polys.clear();
        vertexPairs.clear();
        others.clear();
        order.clear();
        kept.clear();
        vertices = 0;
        done = false;
        failure = nullptr;
    }
    bool full() const { return vertices >= 16384 || order.size() >= 8192; }
};

// How the runs of one batch are found; the same for every thread.
struct ArcSearch {
    ArcRunDetector detector;
    ArcTestSettings arcSettings;
    ExactArcSettings exactSettings;
    bool exact;

    void operator()(Batch& batch) const {
        batch.kept.resize(batch.polys.size());
        for (std::size_t i = 0; i < batch.polys.size(); ++i) {
            tpoly& poly = batch.polys[i];
            batch.kept[i] = !takesArcs(poly) ? -1
                            : exact          ? detectArcRunsExact(poly, exactSettings)
                                             : detector(poly, arcSettings);
        }
    }
};

// Threads that search batches for arc runs, in the order they were handed over. Each polyline's runs
// depend on that polyline alone, so the output is the same for any number of threads.
class SearchPool {
  public:
    SearchPool(const ArcSearch& search, int threads) : m_search(search) {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    // Batches handed over and not yet started are left alone; one being searched is finished.
    ~SearchPool() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    SearchPool(const SearchPool&) = delete;
    SearchPool& operator=(const SearchPool&) = delete;

    void add(Batch* batch) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(batch);
        }
        m_wake.notify_one();
    }
    bool done(const Batch& batch) {
        std::lock_guard lock(m_mutex);
        return batch.done;
    }
    void wait(const Batch& batch) {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [&] { return batch.done; });
    }

  private:
    void work() {
        for (;;) {
            Batch* batch = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                batch = m_queue.front();
                m_queue.pop_front();
            }
            // An exception must not end the thread (that ends the program): it goes with the batch.
            try {
                m_search(*batch);
            } catch (...) {
                batch->failure = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                batch->done = true;
            }
            m_finished.notify_all();
        }
    }

    const ArcSearch& m_search;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<Batch*> m_queue;
    bool m_stop = false;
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

int searchThreads(const ConversionSettings& settings) {
    if (settings.jobs > 0)
        return settings.jobs;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

namespace {

ConversionResult convertArcsOrThrow(std::string_view input,
                                    const ConversionSettings& settings,
                                    Progress& progress,
                                    ArcRunDetector detector,
                                    OutputSink sink,
                                    std::int32_t windowVertices) {
    // The windowed search is that of detectArcRuns, detectArcRunsLiteral or the exact detection; any other
    // detector sees every polyline whole.
    const bool windowed =
        settings.exactArcs || detector == &detectArcRuns || detector == &detectArcRunsLiteral;
    windowVertices = windowed ? std::max(windowVertices, 1) : INT32_MAX;
    ConversionStep step(input, progress);
    const DecimalLimit limit{settings.LimitDecimalCheck, settings.limitDecimals()};
    const ArcSearch search{
        detector, arcTestSettings(settings), exactArcSettings(settings), settings.exactArcs};
    ConversionFigures& figures = step.figures();
    DxfText text;
    text.borrow(input);
    OutputText out;
    if (sink)
        out.streamTo(std::move(sink));
    else
        out.reserve(input.size() + input.size() / 8);
    HeaderVariables header;
    // With one thread the batches are searched here as they fill; with more, a pool searches them while
    // this thread reads and writes. One batch per thread and a few more are under way at most (each some
    // MB), so memory stays near the size of the input also with many cores.
    const int threads = searchThreads(settings);
    const std::size_t maxUnderWay = static_cast<std::size_t>(threads) + 4;
    std::deque<std::unique_ptr<Batch>> underWay;
    std::vector<std::unique_ptr<Batch>> spare;
    // After the batches: when an exception leaves, the pool stops and its threads end before the batches
    // they may still be searching go.
    std::unique_ptr<SearchPool> pool;
    if (threads > 1)
        pool = std::make_unique<SearchPool>(search, threads);
    auto fresh = [&] {
        if (spare.empty())
            return std::make_unique<Batch>();
        std::unique_ptr<Batch> batch = std::move(spare.back());
        spare.pop_back();
        batch->clear();
        return batch;
    };
    std::unique_ptr<Batch> filling = fresh();
    std::vector<GroupPair> vertexPairs; // the reader appends here; handed to the batch with its polylines

    auto write = [&](Batch& batch) {
        if (batch.failure)
            std::rethrow_exception(batch.failure);
        for (const std::uint32_t item : batch.order) {
            if ((item & 1) == 0) {
                out.copyPair(text, batch.others[item >> 1]);
                continue;
            }
            const std::size_t i = item >> 1;
            tpoly& poly = batch.polys[i];
            const std::int32_t kept = batch.kept[i];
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
            }
            if (!changed && readsAsWritten(text, batch.vertexPairs, poly))
                out.copyLines(text, poly.code.front().code.offset, poly.end);
            else
                writePolyline(out, text, batch.vertexPairs, poly, limit);
            text.clearMade();
        }
    };
    auto writeFinished = [&](bool wait) {
        while (!underWay.empty() && (wait || pool->done(*underWay.front()))) {
            pool->wait(*underWay.front());
            write(*underWay.front());
            spare.push_back(std::move(underWay.front()));
            underWay.pop_front();
            wait = false;
        }
    };
    auto handOver = [&] {
        filling->vertexPairs.swap(vertexPairs);
        vertexPairs.clear();
        if (!pool) {
            search(*filling);
            write(*filling);
            filling->clear();
            return;
        }
        pool->add(filling.get());
        underWay.push_back(std::move(filling));
        filling = fresh();
        writeFinished(underWay.size() >= maxUnderWay);
    };

    // A polyline of more than windowVertices vertices goes through in windows, on this thread, once
    // everything before it is written.
    auto convertLong = [&](const ReadPair& opening, PolylineKind kind, std::size_t body) {
        handOver();
        while (!underWay.empty())
            writeFinished(true);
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
        }
        for (const GroupPair& pair : windows.held().code)
            out.copyPair(text, pair);
        for (;;) {
            if (marks)
                marks->mark(windows.held(), windows.first());
            writeVertices(out, text, windows.pairs(), windows.held(), limit);
            if (windows.atEnd())
                break;
            windows.readOn(windows.held().anzp, windowVertices);
        }
        for (const GroupPair& pair : windows.held().code2)
            out.copyPair(text, pair);
        text.clearMade();
        return windows.held().end;
    };

    // The walk of walkPolylines, with the long polylines taken apart.
    bool whole = true;
    {
        PairReader reader(text);
        SectionWalker walker(reader);
        ReadPair pair;
        while (walker.next(pair)) {
            if (step.gate().stop(pair.pair.code.offset)) {
                whole = false;
                break;
            }
            if (!walker.inEntities() || !opensPolyline(pair)) {
                header.take(pair);
                // Between polylines nothing waits: the pair is written at once.
                if (filling->order.empty() && underWay.empty()) {
                    out.copyPair(text, pair.pair);
                    continue;
                }
                filling->order.push_back(static_cast<std::uint32_t>(filling->others.size() * 2));
                filling->others.push_back(pair.pair);
                if (filling->full())
                    handOver();
                continue;
            }
            const PolylineKind kind =
                pair.trimmedValue == "POLYLINE" ? PolylineKind::Polyline : PolylineKind::LwPolyline;
            const std::size_t body = reader.position();
            const std::size_t pairsBefore = vertexPairs.size();
            tpoly poly;
            PolylineEntityReader entity(reader, pair, kind, poly, vertexPairs);
            EntityEnd end;
            if (entity.readOn(windowVertices)) {
                end = entity.end();
                ++figures.polylines;
                filling->vertices += static_cast<std::size_t>(std::max(poly.anzp, 0));
                filling->order.push_back(static_cast<std::uint32_t>(filling->polys.size() * 2 + 1));
                filling->polys.push_back(std::move(poly));
                if (filling->full())
                    handOver();
            } else {
                vertexPairs.resize(pairsBefore);
                poly = tpoly{};
                reader.seek(convertLong(pair, kind, body));
                if (!reader.atEnd()) {
                    end.pending = true;
                    end.endingPair = reader.read();
                }
            }
            if (end.pending)
                walker.setPending(end.endingPair);
        }
    }
    if (whole) {
        handOver();
        while (!underWay.empty())
            writeFinished(true);
    }
    pool.reset(); // a cancelled search stops after the batches being searched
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
                             std::int32_t windowVertices) {
    return ConversionStep::guarded([&] {
        return convertArcsOrThrow(input, settings, progress, detector, std::move(sink), windowVertices);
    });
}

} // namespace ostrelo
