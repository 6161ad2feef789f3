// libFuzzer target: any bytes through the readers, the conversions and the writers, under ASan/UBSan.
//
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/bin/fuzz_conversions -dict=fuzz/dxf.dict -max_len=4096 -max_total_time=300 \
//       fuzz/corpus-work tests/fixtures tests/corpus
//
// The first byte picks the settings (tolerances, sampling counts, decimal limit); the rest is the file.
// Each conversion runs with its fast and its literal reference (arc test, join passes); they must agree.
#include "drawing/PolylineReader.h"
#include "geometry/Convert.h"
#include "geometry/convert2.h"
#include "geometry/convert3.h"
#include "output/PolylineWriter.h"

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

std::string
convertedBytes(const std::string& bytes, const ConversionSettings& settings, ArcRunDetector detector) {
    DxfText text;
    text.assign(bytes);
    OutputFile out;
    out.openInMemory();
    convertArcs(text, settings, out, detector);
    return out.bytesInMemory();
}

std::string chainedBytes(const std::string& bytes, double tolerance, JoinMethod method) {
    LineDrawing drawing;
    drawing.text.assign(bytes);
    OutputFile out;
    out.openInMemory();
    convertLines(drawing, tolerance, out, method);
    return out.bytesInMemory();
}

std::string joinedBytes(const std::string& bytes, double tolerance, JoinMethod method) {
    Drawing drawing;
    drawing.text.assign(bytes);
    LoadDxf(drawing);
    joinPolylines(drawing, tolerance, method);
    OutputFile out;
    out.openInMemory();
    writeDrawing(drawing, out, DecimalLimit{}, true);
    return out.bytesInMemory();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const ConversionSettings settings = settingsFrom(data[0]);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // The arc conversion's single pass, fast and literal: both must write the same bytes.
    if (convertedBytes(bytes, settings, &detectArcRuns) !=
        convertedBytes(bytes, settings, &detectArcRunsLiteral))
        std::abort();

    // Lines to polylines and polyline joining, indexed and literal join passes: both must write the same
    // bytes.
    const double tolerance = settings.AbweichLinEd;
    if (chainedBytes(bytes, tolerance, JoinMethod::Indexed) !=
        chainedBytes(bytes, tolerance, JoinMethod::Literal))
        std::abort();
    if (joinedBytes(bytes, tolerance, JoinMethod::Indexed) !=
        joinedBytes(bytes, tolerance, JoinMethod::Literal))
        std::abort();

    // The model path: the whole drawing read, then written with the dropped polylines left out.
    Drawing drawing;
    drawing.text.assign(bytes);
    LoadDxf(drawing);
    OutputFile out;
    out.openInMemory();
    writeDrawing(drawing, out, DecimalLimit{settings.LimitDecimalCheck, settings.limitDecimals()}, true);
    return 0;
}
