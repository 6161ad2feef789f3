// SPDX-License-Identifier: Apache-2.0
// Passing a conversion's progress on at coarse points, and asking there whether to stop.
#pragma once

#include "basics/Progress.h"

#include <algorithm>
#include <cstdint>

namespace ostrelo {

// Tells the Progress each time the work done has grown by a 256th of the total (and at least
// `smallestStep` units), and asks it then whether the user gave up. Between those points a check is
// one comparison, cheap enough for every pair read.
class ProgressGate {
  public:
    ProgressGate(Progress& progress, std::uint64_t total, std::uint64_t smallestStep) : m_progress(progress) {
        start(total, smallestStep);
    }

    // A new stretch of work (the polylines after the bytes): counts start again from 0.
    void start(std::uint64_t total, std::uint64_t smallestStep) {
        m_total = total;
        m_step = std::max<std::uint64_t>({total / 256, smallestStep, 1});
        m_next = 0;
    }

    // Whether to stop, `done` units of the total being done.
    bool stop(std::uint64_t done) { return m_stopped || (done >= m_next && reached(done)); }
    bool stopped() const { return m_stopped; }

  private:
    bool reached(std::uint64_t done) {
        m_progress.advance(std::min(done, m_total), m_total);
        m_next = done + m_step;
        m_stopped = m_progress.cancelled();
        return m_stopped;
    }

    Progress& m_progress;
    std::uint64_t m_total = 0;
    std::uint64_t m_step = 1;
    std::uint64_t m_next = 0;
    bool m_stopped = false;
};

// Bytes between two looks at the progress while reading: some thousands of pairs.
inline constexpr std::uint64_t bytesPerProgressStep = std::uint64_t(1) << 16;

} // namespace ostrelo
