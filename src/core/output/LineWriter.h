// SPDX-License-Identifier: Apache-2.0
// Writing the line conversion's result: the input copied pair by pair, its LINEs replaced by polylines.
#pragma once

#include "basics/ProgressGate.h"

#include "drawing/LineReader.h"
#include "output/OutputText.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ostrelo {

// Whether a record is written as a polyline: the first record of a chain (a lone LINE is a chain too).
inline bool writesPolyline(const LineRecord& record) {
    return !record.keptAsLine && !record.delpoly && record.anzp >= 2;
}

// Writes the line conversion's output a stretch at a time: what writeChainedLines writes from the pair
// at `begin` up to the first pair at or after `stopAt`, so that stretches written side by side and put
// together in order give the bytes of one call. The drawing must stay as it is while the writer lives.
class ChainedLineWriter {
  public:
    // Where a stretch stopped: at the pair at or after `stopAt`, or at the input's end.
    struct WrittenEnd {
        std::size_t at = 0;      // where that pair starts; the input's size at its end
        bool inEntities = false; // the section flag before that pair
        bool opensLine = false;  // the pair opens a LINE of the ENTITIES section
    };

    explicit ChainedLineWriter(const LineDrawing& drawing);

    // From `begin`, where a pair starts that the one walk reads with the section flag `inEntities`.
    // `stop` (may be empty) is asked with the offset of each pair; false when it said stop.
    bool write(std::size_t begin,
               bool inEntities,
               std::size_t stopAt,
               const std::function<bool(std::size_t)>& stop,
               OutputText& out,
               WrittenEnd& end) const;

    // The last handle given out once everything is written.
    std::uint64_t lastHandle() const { return m_lastHandle; }

  private:
    static constexpr std::size_t handleStep = 1024;

    // The last handle given out before record k is written.
    std::uint64_t handleBefore(std::size_t k) const;

    const LineDrawing& m_drawing;
    std::vector<std::uint64_t> m_givenBefore; // handles given out before every handleStep-th record
    std::optional<HandleText> m_seed;         // the raised $HANDSEED value
    std::uint64_t m_lastHandle = 0;
};

// Copies drawing.text into `out`. In place of the k-th LINE of the ENTITIES section it writes record k:
// the LINE as read when keptAsLine; nothing when delpoly is set or the record has fewer than 2 vertices;
// otherwise a POLYLINE or LWPOLYLINE whose vertices are record k's and those of the records chained
// behind it. Handles given out advance maxhandle, and the header's $HANDSEED is raised above the last one.
// With a gate, counts the records written and stops when it says so (returns false).
bool writeChainedLines(LineDrawing& drawing, OutputText& out, ProgressGate* gate = nullptr);

} // namespace ostrelo
