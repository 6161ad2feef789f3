// SPDX-License-Identifier: Apache-2.0
// Reading the LINE entities of the ENTITIES section into records for the line chaining.
#pragma once

#include "basics/ProgressGate.h"

#include "drawing/Handles.h"
#include "drawing/HeaderVariables.h"
#include "drawing/HugePageAllocator.h"
#include "drawing/Model.h"
#include "drawing/PolylineReader.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ostrelo {

// The entity that the line conversion writes in a LINE's place: POLYLINE with VERTEX and SEQEND entities
// for drawings up to version 1009 (or without a version), LWPOLYLINE from 1010 on.
enum class ChainForm : std::uint8_t { Polyline, LwPolyline };

struct LinePoint {
    double x = 0;
    double y = 0;
};

// One LINE of the ENTITIES section: where its pairs lie in the input, and what the writer must know of it
// before it reaches them. The LINE's lines are copied from the input when it is written, so a record is a
// few numbers whatever the LINE holds, and a million LINEs fit in memory next to their file.
struct LineRecord {
    std::uint32_t entity = 0;    // where the LINE's opening pair starts in the input
    std::uint32_t endPoint = 0;  // where its first end point pair starts: vertex 1's pairs start there
    std::uint32_t end = 0;       // where the pair that ends it starts (the input's size at its end)
    std::int32_t anzp = 0;       // 1 or 2 as read; after chaining the chain's count, 0 when appended
    bool delpoly : 1 = false;    // appended to another record
    bool keptAsLine : 1 = false; // written back as read and never joined (see LineReader.cpp)
    bool hasHandle : 1 = false;
    bool hasSubclassMarkers : 1 = false;
    ChainForm form : 1 = ChainForm::Polyline;
};

// The handles of the POLYLINE form's VERTEX heads: record k's vertex 0 head takes the handle after the
// highest one plus twice the number of records before it written in POLYLINE form (vertex 1 the next).
// Kept as one bit per record and a count per 64 records (under a quarter of a byte per record instead
// of eight), so that the writer's peak is the input and the chain.
class VertexHandles {
  public:
    // `inForm(k)` for each of `count` records: whether record k is written in POLYLINE form.
    template <class InForm> void assign(std::size_t count, std::uint64_t first, InForm&& inForm) {
        m_first = first;
        m_bits.assign((count + 63) / 64, 0);
        m_before.assign(m_bits.size(), 0);
        std::uint32_t before = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (k % 64 == 0)
                m_before[k / 64] = before;
            if (inForm(k)) {
                m_bits[k / 64] |= std::uint64_t(1) << (k % 64);
                ++before;
            }
        }
    }
    void clear() {
        LargeVector<std::uint64_t>().swap(m_bits);
        LargeVector<std::uint32_t>().swap(m_before);
    }
    bool empty() const { return m_bits.empty(); }
    std::uint64_t operator[](std::size_t k) const {
        const std::uint64_t below = m_bits[k / 64] & ((std::uint64_t(1) << (k % 64)) - 1);
        return m_first +
               2 * (std::uint64_t(m_before[k / 64]) + static_cast<unsigned>(__builtin_popcountll(below)));
    }

  private:
    std::uint64_t m_first = 0;
    LargeVector<std::uint64_t> m_bits;   // bit k % 64 of word k / 64: record k in POLYLINE form
    LargeVector<std::uint32_t> m_before; // per word: the records in POLYLINE form before its first
};

// The model of the line conversion: the records, and beside them what only the chaining or only the
// POLYLINE form needs, so that neither costs memory where it is not needed.
struct LineDrawing {
    DxfText text;
    LargeVector<LineRecord> polys; // element k: the k-th LINE of the ENTITIES section
    // Element k: the record appended after record k (its end point follows), noRecord for none; empty
    // before the chaining. Apart from the records, so that the writer walks a chain of shuffled LINEs in
    // a fifth of their memory.
    LargeVector<std::uint32_t> next;
    // Element k: record k's start and end point, for the chaining, which releases them. Every LINE that
    // may become part of a polyline lies in the plane z = 0.
    LargeVector<LinePoint> starts;
    LargeVector<LinePoint> ends;
    // Element k: the handle of record k's vertex 0 VERTEX head (vertex 1 has the next); empty when no
    // record is written in POLYLINE form.
    VertexHandles vertexHandles;
    std::int32_t anzpoly = 0;
    std::int32_t cadver = 0;     // from $ACADVER: 1015 for AC1015; 0 without one
    std::optional<int> insunits; // from $INSUNITS, when the drawing names its units
    std::uint64_t maxhandle = 0; // the input's highest handle, then the last handle given out
    HandleScan handles;          // as the input has them
};

inline bool opensLine(const ReadPair& pair) {
    return pair.is(groupcode::Entity, "LINE");
}

// Hands every pair of a LINE after its opening pair to onPair(const ReadPair&), up to the pair with code 0
// that ends it (pending: it belongs to what follows) or the end of the file.
template <class OnPair> EntityEnd readLinePairs(PairReader& reader, OnPair&& onPair) {
    EntityEnd end;
    while (!reader.atEnd()) {
        ReadPair pair = reader.read();
        if (pair.trimmedCode == groupcode::Entity) {
            end.pending = true;
            end.endingPair = pair;
            break;
        }
        onPair(pair);
    }
    return end;
}

// An upper bound of the LINEs in `bytes`: every LINE's opening value holds the word.
std::size_t lineWords(std::string_view bytes);

// How the line reader's walk stands before a pair: what it carries from one pair to the next.
struct LineReadState {
    std::size_t at = 0;         // where the pair starts; the input's size at its end
    bool inEntities = false;    // the section flag
    bool afterSeedName = false; // the pair before named $HANDSEED
    HeaderVariables header;     // the header variables taken so far
};

// What a stretch of the input holds: its LINEs' records and points, and its handles.
struct LineStretch {
    LargeVector<LineRecord> polys;
    LargeVector<LinePoint> starts;
    LargeVector<LinePoint> ends;
    HandleScan handles;
};

// Reads the input as LoadDxf2 does from the pair at state.at (with the walk standing as `state` says) up
// to the first pair at or after `stopAt`, appending to `stretch`; `state` is then how the walk stands
// there. So stretches read one after the other, each from where the last stopped, read what one walk
// reads. `stop` (may be empty) is asked with each pair's offset; false when it said stop.
bool readLineStretch(const DxfText& text,
                     LineReadState& state,
                     std::size_t stopAt,
                     const std::function<bool(std::size_t)>& stop,
                     LineStretch& stretch);

// Puts the drawing's figures together once its records and handles are in place: the version, units and
// count, and the handles of the POLYLINE form's VERTEX heads.
void finishLineDrawing(LineDrawing& drawing, const HeaderVariables& header);

// Loads the LINEs of the bytes in drawing.text into the model, in one pass: the handles, the header
// variables and the LINEs. With a gate, stops when it says so and returns false.
bool LoadDxf2(LineDrawing& drawing, ProgressGate* gate = nullptr);

} // namespace ostrelo
