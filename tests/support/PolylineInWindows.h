// SPDX-License-Identifier: Apache-2.0
// A polyline held in memory served to an arc finder a window of vertices at a time, as a long polyline
// of the input is: the runs must be those of the polyline served whole.
#pragma once

#include "geometry/ArcRuns.h"

#include <algorithm>
#include <cstdint>

namespace ostrelo {

class PolylineInWindows final : public PolylineVertices {
  public:
    PolylineInWindows(const tpoly& poly, std::int32_t window) : m_poly(poly), m_window(std::max(window, 1)) {}

    void rewind() override {
        m_first = 0;
        hold(0, m_window);
    }
    void readOn(std::int32_t drop) override { hold(m_first + drop, m_held.anzp - drop + m_window); }
    const tpoly& held() const override { return m_held; }
    std::int32_t first() const override { return m_first; }
    bool atEnd() const override { return m_first + m_held.anzp >= m_poly.anzp; }
    std::int32_t window() const override { return m_window; }

  private:
    void hold(std::int32_t from, std::int32_t count) {
        m_first = from;
        m_held = m_poly;
        const std::int32_t end = std::min(m_poly.anzp, from + count);
        m_held.ps.assign(m_poly.ps.begin() + from, m_poly.ps.begin() + end);
        m_held.ps.emplace_back(); // storage beyond anzp, as the reader leaves it
        m_held.anzp = end - from;
    }

    const tpoly& m_poly;
    std::int32_t m_window;
    tpoly m_held;
    std::int32_t m_first = 0;
};

} // namespace ostrelo
