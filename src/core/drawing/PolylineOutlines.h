// SPDX-License-Identifier: Apache-2.0
// Reading what the polyline joining needs of each polyline entity, without keeping its vertices.
#pragma once

#include "basics/ProgressGate.h"

#include "drawing/HeaderVariables.h"
#include "drawing/Model.h"
#include "drawing/PolylineReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrelo {

// One POLYLINE or LWPOLYLINE entity of the ENTITIES section as LoadDxf would read it, in a few numbers:
// where its text lies, how many vertices it has, its first and last vertex and its plane. The joining
// decides with these alone; the text of a polyline that it leaves as it is is copied from the input.
struct PolylineOutline {
    std::uint32_t begin = 0;     // where the entity's opening pair starts
    std::uint32_t headerEnd = 0; // where the first pair after its header pairs (tpoly::code) starts
    std::uint32_t end = 0;       // as tpoly::end
    std::int32_t anzp = 0;
    std::int32_t headerFlags = 0;
    PolylineKind kind = PolylineKind::Polyline;
    bool unreadableCoordinates = false;
    // Whether LoadDxf keeps the pairs in file order (header, vertices, trailer), so that the entity is
    // written as it lies in the input. Not so for a POLYLINE with a VERTEX after its SEQEND: the model
    // writes that vertex before the SEQEND.
    bool inFileOrder = true;
    // Elevation (a POLYLINE header's 30, an LWPOLYLINE's 38) and extrusion direction, as the joining
    // reads them (see convert3.cpp); planeReadable is false when one of their values did not convert.
    std::array<double, 4> plane{0, 0, 0, 1};
    bool planeReadable = true;
    std::array<double, 3> first{0, 0, 0};
    std::array<double, 3> last{0, 0, 0};
};

// How the outline reader's walk stands before a pair: where the pair starts (the input's size at its
// end), whether it is within the ENTITIES section, the header variables so far, whether the pair before
// named $HANDSEED, and the handle seed found so far.
struct OutlineWalk {
    std::size_t at = 0;
    bool inEntities = false;
    HeaderVariables header;
    bool afterSeedName = false;
    std::optional<TextLine> handleSeed;
};

// Walks every pair of a drawing as LoadDxf does and outlines each polyline entity of the ENTITIES
// section in turn; the caller keeps what it needs of each.
class PolylineOutlineReader {
  public:
    explicit PolylineOutlineReader(const DxfText& text) : m_reader(text), m_walker(m_reader) {}
    // Walks on from where `from` stands, as the walk from the input's start would there, up to the first
    // pair that starts at or after `stopAt` (a stretch of the drawing); walk() then says how it stands.
    PolylineOutlineReader(const DxfText& text, const OutlineWalk& from, std::size_t stopAt)
        : m_reader(text, from.at), m_walker(m_reader, from.inEntities), m_header(from.header),
          m_afterSeedName(from.afterSeedName), m_handleSeed(from.handleSeed), m_stopAt(stopAt) {}

    // The next polyline; false at the input's end, or when the gate said to stop (see stopped()). The
    // gate is asked before each pair outside a polyline, with where the pair starts.
    bool next(PolylineOutline& outline, ProgressGate* gate = nullptr);
    bool stopped() const { return m_stopped; }
    // From $INSUNITS, when the drawing names its units; known once next() returned false.
    std::optional<int> insunits() const;
    // The value line of the handle that follows $HANDSEED, as LoadDxf finds it (outside polylines);
    // known once next() returned false.
    std::optional<TextLine> handleSeed() const { return m_handleSeed; }
    // How the walk stands where it stopped (before the pair at or after stopAt, or at the input's end);
    // known once next() returned false, unless the gate stopped it.
    OutlineWalk walk() const { return {m_endAt, m_endInEntities, m_header, m_afterSeedName, m_handleSeed}; }

  private:
    PairReader m_reader;
    SectionWalker m_walker;
    HeaderVariables m_header;
    bool m_afterSeedName = false;
    std::optional<TextLine> m_handleSeed;
    bool m_stopped = false;
    std::size_t m_stopAt = SIZE_MAX;
    std::size_t m_endAt = 0;
    bool m_endInEntities = false;
};

// The first vertex (PolylineOutline::first) of the polyline entity whose opening pair starts at `begin`,
// as PolylineOutlineReader outlines it, read again without the vertices after it.
std::array<double, 3> outlineFirstVertex(const DxfText& text, std::uint32_t begin);

// At least as many as the polylines of `text`: every polyline's opening value line holds "POLYLINE".
std::size_t polylineCountBound(const DxfText& text);

} // namespace ostrelo
