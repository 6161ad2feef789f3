// SPDX-License-Identifier: Apache-2.0
// What the runner does around a step (load, the step, the write), timed, for the benchmarks, which pick
// the step's method themselves (fast or literal arc test, indexed or literal join passes).
#pragma once

#include "basics/SafeWrite.h"
#include "runner/Conversions.h"

#include "drawing/DxfText.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <sys/resource.h>

namespace ostrelo::bench {

struct TimedStep {
    ConversionResult result;
    double megabytes = 0; // of input
    double seconds = 0;   // load, step and write
    double peakMegabytes = 0;
};

// `step(bytes)` runs the step on the input's bytes. Says on standard error what could not be read or
// written, and gives nothing then.
template <class Step> std::optional<TimedStep> timeStep(const char* in, const char* out, Step&& step) {
    const auto start = std::chrono::steady_clock::now();
    TimedStep timed;
    DxfText text;
    if (text.load(in) != DxfText::LoadResult::Ok) {
        std::fprintf(stderr, "cannot read %s\n", in);
        return std::nullopt;
    }
    timed.megabytes = text.bytes().size() / 1e6;
    timed.result = step(text.bytes());
    if (!writeWholeFile(out, timed.result.output)) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return std::nullopt;
    }
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    timed.peakMegabytes = usage.ru_maxrss / 1024.0;
    return timed;
}

} // namespace ostrelo::bench
