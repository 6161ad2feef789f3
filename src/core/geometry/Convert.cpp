// The arc conversion: reads the polylines, marks their arc runs and writes them, in one pass over the
// input; the arc search runs on a pool of threads, over batches of polylines, while this thread reads
// the next ones and writes the finished ones in file order.
#include "geometry/Convert.h"

#include "drawing/HeaderVariables.h"
#include "drawing/PolylineReader.h"
#include "geometry/ConversionStep.h"
#include "geometry/ExactArcs.h"
#include "output/PolylineWriter.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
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
    bool done = false; // guarded by the pool's mutex

    void clear() {
        polys.clear();
        vertexPairs.clear();
        others.clear();
        order.clear();
        kept.clear();
        vertices = 0;
        done = false;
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
            m_search(*batch);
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

int searchThreads(const ConversionSettings& settings) {
    if (settings.jobs > 0)
        return settings.jobs;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

ConversionResult convertArcs(std::string_view input,
                             const ConversionSettings& settings,
                             Progress& progress,
                             ArcRunDetector detector,
                             OutputSink sink) {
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
    std::unique_ptr<SearchPool> pool;
    if (threads > 1)
        pool = std::make_unique<SearchPool>(search, threads);
    const std::size_t maxUnderWay = static_cast<std::size_t>(threads) + 4;
    std::deque<std::unique_ptr<Batch>> underWay;
    std::vector<std::unique_ptr<Batch>> spare;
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
        for (const std::uint32_t item : batch.order) {
            if ((item & 1) == 0) {
                out.copyPair(text, batch.others[item >> 1]);
                continue;
            }
            const std::size_t i = item >> 1;
            tpoly& poly = batch.polys[i];
            const std::int32_t kept = batch.kept[i];
            if (kept >= 0) {
                figures.verticesBefore += poly.anzp;
                figures.verticesAfter += kept;
                for (std::int32_t k = 0; k < poly.anzp; ++k)
                    figures.arcRuns += poly.ps[static_cast<std::size_t>(k)].writebulge ? 1 : 0;
                setVertexCount(text, poly, kept);
            }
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

    const bool whole = walkPolylines(
        text,
        vertexPairs,
        [&](tpoly& poly) {
            ++figures.polylines;
            filling->vertices += static_cast<std::size_t>(std::max(poly.anzp, 0));
            filling->order.push_back(static_cast<std::uint32_t>(filling->polys.size() * 2 + 1));
            filling->polys.push_back(std::move(poly));
            if (filling->full())
                handOver();
        },
        [&](const ReadPair& pair) {
            header.take(pair);
            // Between polylines nothing waits: the pair is written at once.
            if (filling->order.empty() && underWay.empty()) {
                out.copyPair(text, pair.pair);
                return;
            }
            filling->order.push_back(static_cast<std::uint32_t>(filling->others.size() * 2));
            filling->others.push_back(pair.pair);
            if (filling->full())
                handOver();
        },
        [&](std::size_t position) { return step.gate().stop(position); });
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

} // namespace ostrelo
