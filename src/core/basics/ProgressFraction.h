// SPDX-License-Identifier: Apache-2.0
// The part of a conversion's work done, from the stretches in which the core counts it.
#pragma once

#include "basics/ConversionKind.h"

#include <algorithm>
#include <cstdint>

namespace ostrelo {

// The core counts its work in stretches, each from 0 (Progress::advance): the arcs read, convert and
// write the input in one; the lines and the joining read it in one, then work through what they read in
// a second. Each stretch takes an equal part of the whole, and the part done never goes back.
class ProgressFraction {
  public:
    explicit ProgressFraction(int stretches) : m_stretches(std::max(stretches, 1)) {}
    explicit ProgressFraction(ConversionKind kind) : ProgressFraction(kind == ConversionKind::Arcs ? 1 : 2) {}

    // Takes the next report; the part of the whole now done, 0 to 1.
    double advance(std::uint64_t done, std::uint64_t total) {
        // A new stretch counts from 0 again, or counts something else.
        if (total != m_lastTotal || done < m_lastDone) {
            if (m_started)
                ++m_stretch;
            m_started = true;
            m_lastTotal = total;
        }
        m_lastDone = done;
        const double part =
            total > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 1.0;
        const int stretches = std::max(m_stretches, m_stretch + 1);
        m_done = std::max(m_done, (m_stretch + part) / stretches);
        return m_done;
    }
    double done() const { return m_done; }

  private:
    int m_stretches;
    int m_stretch = 0;
    bool m_started = false;
    std::uint64_t m_lastDone = 0;
    std::uint64_t m_lastTotal = 0;
    double m_done = 0;
};

} // namespace ostrelo
