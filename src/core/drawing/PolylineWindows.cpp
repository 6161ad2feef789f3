// SPDX-License-Identifier: Apache-2.0
// Reading one polyline entity again and again, a window of vertices at a time.
#include "drawing/PolylineWindows.h"

#include <algorithm>

namespace ostrelo {

PolylineWindows::PolylineWindows(const DxfText& text,
                                 const ReadPair& opening,
                                 PolylineKind kind,
                                 std::size_t body)
    : m_opening(opening), m_kind(kind), m_body(body), m_reader(text, body) {
}

void PolylineWindows::rewind() {
    m_entity.reset();
    m_pairs.clear();
    m_reader.seek(m_body);
    m_atEnd = false;
}

void PolylineWindows::readOn(std::int32_t drop, std::int32_t more) {
    // The first call after construction or rewind() creates the entity reader and ignores drop;
    // later calls drop even when the entity has ended.
    if (!m_entity)
        m_entity.emplace(m_reader, m_opening, m_kind, m_poly, m_pairs);
    else
        m_entity->dropVertices(drop);
    if (m_atEnd)
        return;
    // The limit counts kept vertices too: 40 kept and more = 50 give 90. At least one further
    // vertex is requested, and the 64-bit sum cannot overflow before the cap.
    const std::int64_t limit = std::int64_t(m_poly.anzp) + std::max(more, 1);
    m_atEnd = m_entity->readOn(static_cast<std::int32_t>(std::min<std::int64_t>(limit, INT32_MAX)));
}

} // namespace ostrelo
