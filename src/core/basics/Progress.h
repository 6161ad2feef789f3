// SPDX-License-Identifier: Apache-2.0
// Progress and cancelling: how a long conversion tells how far it is and learns that the user gave up.
#pragma once

#include <atomic>
#include <cstdint>

namespace ostrelo {

// The core calls advance() now and then (at most every few thousand pairs or every polyline, never per
// pair) and stops at the next such point once cancelled() is true; a cancelled conversion writes
// nothing and leaves an existing output as it was. Calls come from the thread that runs the
// conversion; an implementation that shows them elsewhere passes them on itself.
class Progress {
  public:
    virtual ~Progress() = default;
    // `done` of `total` units of work (bytes of the input read, then polylines done: callers treat
    // the pair only as a fraction).
    virtual void advance(std::uint64_t done, std::uint64_t total) = 0;
    virtual bool cancelled() const = 0;
};

// No progress shown, never cancelled: for tests, benchmarks and callers without a display.
class NoProgress : public Progress {
  public:
    void advance(std::uint64_t, std::uint64_t) override {}
    bool cancelled() const override { return false; }
};

// A flag that another thread sets to cancel; advance() does nothing. The GUI's worker and the command
// line's signal handling build on it.
class CancelFlag : public Progress {
  public:
    void advance(std::uint64_t, std::uint64_t) override {}
    bool cancelled() const override { return m_cancelled.load(std::memory_order_relaxed); }
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }

  private:
    std::atomic<bool> m_cancelled{false};
};

} // namespace ostrelo
