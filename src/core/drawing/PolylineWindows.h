// SPDX-License-Identifier: Apache-2.0
// One polyline entity read from the input a window of vertices at a time, as often as needed: for polylines
// too long to hold whole.
#pragma once

#include "drawing/Model.h"
#include "drawing/PolylineReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostrelo {

class PolylineWindows {
  public:
    // `opening` is the entity's opening pair and `body` where the pair after it starts.
    PolylineWindows(const DxfText& text, const ReadPair& opening, PolylineKind kind, std::size_t body);

    // Starts again before the first vertex.
    void rewind();
    // Drops the first `drop` vertices held, then reads until `more` vertices besides those kept are held
    // or the entity ends.
    void readOn(std::int32_t drop, std::int32_t more);

    // The record: its header pairs (whole once a vertex is held), the vertices held, and its trailer pairs
    // and end once atEnd(). What the vertices' ranges index is pairs().
    tpoly& held() { return m_poly; }
    const std::vector<GroupPair>& pairs() const { return m_pairs; }
    // The number of the first vertex held.
    std::int32_t first() const { return m_entity ? m_entity->dropped() : 0; }
    bool atEnd() const { return m_atEnd; }
    const EntityEnd& end() const { return m_entity->end(); }

  private:
    ReadPair m_opening;
    PolylineKind m_kind;
    std::size_t m_body;
    PairReader m_reader;
    tpoly m_poly;
    std::vector<GroupPair> m_pairs;
    std::optional<PolylineEntityReader> m_entity;
    bool m_atEnd = false;
};

} // namespace ostrelo
