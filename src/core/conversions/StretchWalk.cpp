// SPDX-License-Identifier: Apache-2.0
// The walk in stretches: the workers, the hand-over within bounded memory, and the guard that keeps the
// output that of one walk.
#include "conversions/StretchWalk.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace ostrelo {

int conversionThreads(const ConversionSettings& settings) {
    if (settings.jobs > 0)
        return settings.jobs;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<std::size_t> stretchStarts(std::string_view input, std::size_t length, const CutFinder& cutFrom) {
    std::vector<std::size_t> starts;
    const std::size_t entities = pairFrom(
        input, 0, "ENTITIES", groupcode::Name, [](std::string_view name) { return name == "ENTITIES"; });
    if (entities == std::string_view::npos)
        return starts;
    std::size_t from = std::max(length, entities);
    while (from < input.size()) {
        const std::size_t at = cutFrom(input, from);
        if (at == std::string_view::npos)
            break;
        if (starts.empty() || at > starts.back())
            starts.push_back(at);
        from = std::max(from + length, at + 1);
    }
    return starts;
}

namespace {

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
    sum.straightRuns += more.straightRuns;
    sum.verticesBefore += more.verticesBefore;
    sum.verticesAfter += more.verticesAfter;
    sum.linesChained += more.linesChained;
    sum.polylinesMade += more.polylinesMade;
    sum.polylinesJoined += more.polylinesJoined;
    sum.polylinesLeftOut += more.polylinesLeftOut;
}

// The guard of the walk: a stretch converted on a worker is kept only when it is whole (not stopped,
// not failed) and either is the first or begins exactly where what is written so far ends, with the
// walk standing there as the stretch assumed: inside ENTITIES, at a pair where a stretch may begin, no
// header variable waiting for its value, and none named in the stretch (a stretch after the first takes
// no header variable). Taking out any of these lets some cut give other bytes than one walk.
bool continuesTheWalk(const Stretch& stretch,
                      bool first,
                      const StretchEnd& written,
                      const HeaderVariables& header) {
    if (!stretch.whole || stretch.failure)
        return false;
    return first || (stretch.begin == written.at && written.inEntities && written.atCut &&
                     !header.waiting() && !stretch.header.sawVariable());
}

} // namespace

bool walkInStretches(std::string_view input,
                     const std::vector<std::size_t>& starts,
                     std::size_t length,
                     int threads,
                     const ConvertRange& convertRange,
                     ProgressGate& gate,
                     OutputText& out,
                     ConversionFigures& figures,
                     HeaderVariables& header) {
    const std::size_t size = input.size();
    const std::size_t count = starts.size() + 1;
    auto beginOf = [&](std::size_t i) { return i == 0 ? 0 : starts[i - 1]; };
    auto stopOf = [&](std::size_t i) { return i + 1 < count ? starts[i] : SIZE_MAX; };
    std::atomic<bool> cancelled{false};
    std::deque<std::unique_ptr<Stretch>> underWay;
    std::vector<std::string> spareText;
    // After the stretches: when this ends (also by an exception), the workers stop at their next look
    // at the flag and end before the stretches they work on go.
    StretchPool pool(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), count)),
                     [&convertRange, &cancelled](Stretch& stretch) {
                         StretchGate stretchGate(stretch.reached, cancelled);
                         stretch.whole = convertRange(stretch.begin,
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
        if (!stretch.here && continuesTheWalk(stretch, i == 0, written, header)) {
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
            if (!convertRange(from.at,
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

} // namespace ostrelo
