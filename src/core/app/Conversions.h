// The three conversions: a pure step each, bytes in and bytes out, and the one runner every caller shares.
#pragma once

#include "app/ConversionKind.h"
#include "app/ConversionSettings.h"
#include "app/Progress.h"
#include "app/Reporter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrelo {

// What the summary shows. Unused figures stay 0.
struct ConversionFigures {
    std::int64_t polylines = 0;       // Arcs: polylines read; Polylines: polylines read
    std::int64_t arcRuns = 0;         // Arcs: runs replaced by one arc segment
    std::int64_t verticesBefore = 0;  // Arcs: vertices of the 2D paths read before ...
    std::int64_t verticesAfter = 0;   // ... and after (the same for those with unreadable numbers)
    std::int64_t linesChained = 0;    // Lines: LINE entities that became part of a polyline
    std::int64_t polylinesMade = 0;   // Lines: polylines written in their place
    std::int64_t polylinesJoined = 0; // Polylines: polylines appended to another
    std::optional<int> insunits;      // the header's $INSUNITS value, when the drawing names its units
    double seconds = 0;               // wall time of the whole run
};

// The pure steps: bytes in, bytes out; `found` false when there was nothing of its kind (no polyline,
// no LINE), in which case `output` is empty. `cancelled` true when progress.cancelled() stopped it.
struct ConversionResult {
    std::string output;
    ConversionFigures figures;
    bool found = false;
    bool cancelled = false;
    bool writeFailed = false; // a step that wrote to a sink: the sink refused bytes
    std::string failure;      // why a step could not finish (not enough memory); nothing is found then
};

// Arcs in polylines: runs of short segments on one circle become one arc segment each.
ConversionResult convertArcs(std::string_view input, const ConversionSettings&, Progress&);
// Lines to polylines: LINE entities that follow each other head to tail become polylines.
ConversionResult convertLines(std::string_view input, const ConversionSettings&, Progress&);
// Polyline joining: polylines whose start meets another's end are appended to it.
ConversionResult convertPolylines(std::string_view input, const ConversionSettings&, Progress&);

// The runner every caller shares: load -> refuse the same file -> the step -> write atomically -> report.
// Returns the figures on success; std::nullopt when it failed (reported), found nothing (reported:
// messages 15/16 for convert1 and convert3, 24/25 for convert2) or was cancelled (nothing written,
// nothing reported: the caller knows it cancelled).
// With `picture`, an arc conversion that wrote its output draws the picture of what it changed into it
// (conversionPicture) while the input's and the output's bytes are at hand: standard input and standard
// output cannot be read a second time. The output's bytes are then also kept in memory as they are
// written. The other conversions leave `picture` empty.
std::optional<ConversionFigures> runConversion(ConversionKind,
                                               const std::filesystem::path& in,
                                               const std::filesystem::path& out,
                                               const ConversionSettings&,
                                               Reporter&,
                                               Progress&,
                                               std::string* picture = nullptr);

// The SVG picture of what the arc conversion changed from `input` to `output` (see
// output/ChangePicture.h), with the summary line of `figures` (conversionSummary) as its title.
std::string conversionPicture(std::string_view input,
                              std::string_view output,
                              const ConversionFigures& figures,
                              const ConversionSettings& settings);

// The runner for each conversion by the name it has always had, without progress; true when the
// output was written.
bool Convert(const ConversionSettings& settings,
             const std::filesystem::path& fname1,
             const std::filesystem::path& fname2,
             Reporter& reporter);
bool convert2(const ConversionSettings& settings,
              const std::filesystem::path& fname1,
              const std::filesystem::path& fname2,
              Reporter& reporter);
bool convert3(const ConversionSettings& settings,
              const std::filesystem::path& fname1,
              const std::filesystem::path& fname2,
              Reporter& reporter);

} // namespace ostrelo
