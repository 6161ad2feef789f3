// SPDX-License-Identifier: Apache-2.0
// The walk that converts stretches of a drawing side by side and writes them in file order.
//
// The invariant: walkInStretches writes exactly the bytes, and adds up exactly the figures and header
// variables, that one walk of `convertRange` over the whole input gives, for every set of cuts and every
// number of threads. The cuts are only guesses (a pair that looks like a place to begin may be a value);
// a stretch is kept only when continuesTheWalk holds, and otherwise converted again on the writing thread
// from where the output so far ends. So a wrong guess costs time, never bytes.
#pragma once

#include "basics/ConversionSettings.h"
#include "basics/ProgressGate.h"
#include "conversions/ConversionResult.h"

#include "drawing/DxfText.h"
#include "drawing/HeaderVariables.h"
#include "output/OutputText.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace ostrelo {

// The threads a conversion uses: settings.jobs, or one per core.
int conversionThreads(const ConversionSettings& settings);

// Where the walk of a stretch stopped: before the first pair at or after the stretch's end, or at the
// end of the input.
struct StretchEnd {
    std::size_t at = 0;      // where that pair starts; the input's size when the input ended
    bool inEntities = false; // the section flag before that pair
    bool atCut = false; // the pair is one where a stretch may begin (the arc conversion: a polyline opening)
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
// one walk over the whole input writes it there. The figures grow by what the stretch found, `header`
// takes its pairs, and `end` says where the walk stopped and how it stood there. False when the gate
// stopped it.
using ConvertRange = std::function<bool(std::size_t begin,
                                        bool inEntities,
                                        std::size_t stopAt,
                                        StretchGate& gate,
                                        OutputText& out,
                                        ConversionFigures& figures,
                                        HeaderVariables& header,
                                        StretchEnd& end)>;

// Where the next place to cut seems to be, at or after `from`; npos when there is none.
using CutFinder = std::function<std::size_t(std::string_view input, std::size_t from)>;

// Where a pair whose value line holds `word` seems to start, from `from` on: a code line that trims to
// `code`, then a value line that `accepts` once trimmed. npos when there is none. Only a guess: the
// lines may be a value and a code instead.
template <class Accepts>
inline std::size_t pairFrom(std::string_view input,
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

// Stretches of about this many bytes go to the workers: many for each, so that they finish close
// together, the writing of the first ones goes on while the last ones are converted, and the output of
// those under way stays in the cache. Measured on 50 MB without runs and 20 MB of arcs, on 2 and on 15
// cores: 512 KB took 0.7 to 0.9 of the time of 4 MB, and no more than 1 MB took.
inline constexpr std::size_t defaultStretchBytes = std::size_t(512) << 10;

// Where the stretches after the first begin: at cuts (found by `cutFrom`) about `length` bytes apart,
// after the ENTITIES section seems to begin. Entities in BLOCKS, before it, are copied: a stretch that
// begins at one is converted again, and in a drawing of large blocks that would be most of them.
std::vector<std::size_t> stretchStarts(std::string_view input, std::size_t length, const CutFinder& cutFrom);

// Converts the input in stretches that begin at `starts` (about `length` bytes apart), on `threads`
// workers, with `convertRange`, and writes them to `out` in order (see the invariant above). False when
// cancelled. A stretch whose worker threw is converted again here, where a throw ends the walk.
bool walkInStretches(std::string_view input,
                     const std::vector<std::size_t>& starts,
                     std::size_t length,
                     int threads,
                     const ConvertRange& convertRange,
                     ProgressGate& gate,
                     OutputText& out,
                     ConversionFigures& figures,
                     HeaderVariables& header);

} // namespace ostrelo
