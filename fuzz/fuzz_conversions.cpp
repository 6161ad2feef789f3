// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: any bytes through the readers, the conversions and the writers, under ASan/UBSan.
//
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/bin/fuzz_conversions -dict=fuzz/dxf.dict -max_len=4096 -max_total_time=300 \
//       fuzz/corpus-work tests/fixtures tests/corpus
//
// The first byte picks the settings (tolerances, sampling counts, decimal limit); the rest is the file.
// Each conversion runs with its fast and its literal reference (arc test, join passes), the arc
// conversion also in stretches on three threads, and the joining also on the whole polyline model; they
// must agree.
#include "conversions/Convert.h"
#include "conversions/Prepare.h"
#include "conversions/convert2.h"
#include "conversions/convert3.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ostrelo;

namespace {

ConversionSettings settingsFrom(std::uint8_t choice) {
    ConversionSettings settings;
    const double tolerances[] = {0.1, 0, 1e6, 1e-9};
    settings.AbweichEd = tolerances[choice & 3];
    settings.TestEd = (choice & 4) ? 1 : 23;
    settings.Test2Ed = (choice & 8) ? 1 : 7;
    settings.AbweichLinEd = tolerances[(choice >> 4) & 3];
    settings.LimitDecimalCheck = (choice & 64) != 0;
    settings.LimitDecimalEd = (choice & 128) ? -3 : 4;
    return settings;
}

// The output of each conversion's step, with the method under test; "found nothing" is an output too.
std::string converted(const ConversionResult& result) {
    return result.found ? result.output : std::string("(nothing found)");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const ConversionSettings settings = settingsFrom(data[0]);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    NoProgress progress;
    // The arc conversion's single pass, fast and literal: both must write the same bytes.
    ConversionSettings oneThread = settings;
    oneThread.jobs = 1;
    const ConversionResult arcs = convertArcs(bytes, oneThread, progress, &detectArcRuns);
    if (converted(arcs) != converted(convertArcs(bytes, oneThread, progress, &detectArcRunsLiteral)))
        std::abort();
    // In stretches of a few bytes on three threads, cut wherever a polyline seems to open: the same
    // bytes and figures as one walk.
    ConversionSettings threeThreads = settings;
    threeThreads.jobs = 3;
    const ConversionResult stretches =
        convertArcs(bytes, threeThreads, progress, &detectArcRuns, {}, longPolylineVertices, 1 + size % 61);
    if (converted(stretches) != converted(arcs) || stretches.figures.arcRuns != arcs.figures.arcRuns ||
        stretches.figures.verticesAfter != arcs.figures.verticesAfter ||
        stretches.figures.polylines != arcs.figures.polylines ||
        stretches.figures.insunits != arcs.figures.insunits)
        std::abort();

    // Lines to polylines and polyline joining, indexed and literal join passes: both must write the same
    // bytes.
    if (converted(convertLines(bytes, settings, progress, JoinMethod::Indexed)) !=
        converted(convertLines(bytes, settings, progress, JoinMethod::Literal)))
        std::abort();
    const std::string joined = converted(convertPolylines(bytes, settings, progress, JoinMethod::Indexed));
    if (joined != converted(convertPolylines(bytes, settings, progress, JoinMethod::Literal)))
        std::abort();
    // The joining on outlines and on the whole polyline model: both must write the same bytes.
    if (joined != converted(convertPolylinesWithModel(bytes, settings, progress, JoinMethod::Indexed)))
        std::abort();
    // The outline preparation: whatever the input, it ends, and a second run writes the same bytes.
    ConversionSettings exact = settings;
    exact.exactArcs = true;
    const std::string prepared = converted(prepareOutlines(bytes, exact, progress));
    if (prepared != converted(prepareOutlines(bytes, exact, progress)))
        std::abort();
    return 0;
}
