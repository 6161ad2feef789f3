// SPDX-License-Identifier: Apache-2.0
// The command line's conversions and their optional numbers, shared by the command line and the GUI.
#pragma once

#include "basics/ConversionKind.h"
#include "basics/ConversionSettings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelo {

struct ConversionRequest {
    ConversionKind kind;
    std::string inputFile;
    std::string outputFile;
    std::string pictureFile; // --svg: where the picture of what convert1 changed goes; empty without
    bool verbose = false;    // -v, --verbose: prepare also says where each open end lies
};

// The option that chooses the exact arc detection for convert1.
inline constexpr std::string_view exactOption = "--exact";
inline constexpr std::string_view jobsOption = "--jobs=";
// The option that asks convert1 for an SVG picture of what it changed: "--svg FILE" or "--svg=FILE".
inline constexpr std::string_view svgOption = "--svg";
// The options of prepare: the sampling arc test instead of the exact one, a step switched off, and the
// open ends' coordinates after the summary.
inline constexpr std::string_view samplingOption = "--sampling";
inline constexpr std::string_view noDedupeOption = "--no-dedupe";
inline constexpr std::string_view noCloseOption = "--no-close";
inline constexpr std::string_view noFitOption = "--no-fit";
inline constexpr std::string_view verboseOption = "--verbose";
inline constexpr std::string_view verboseShortOption = "-v";
// The options that keep the command line from saying what a conversion did.
inline constexpr std::string_view quietOption = "--quiet";
inline constexpr std::string_view quietShortOption = "-q";

// Takes -q and --quiet out of the arguments wherever they stand, but for the two file names after the
// conversion's name; true when one was there.
bool takeQuietOption(std::vector<std::string>& arguments);

// Examines the arguments after the program name. "--exact", "--jobs=N" and "--svg FILE" (or
// "--svg=FILE") as the first arguments or after the two file names are options and are left out before
// the rest is read. With fewer than three remaining, or a first argument that is not exactly "convert1",
// "convert2", "convert3" or "prepare", nothing is requested. Otherwise the optional numbers (arguments 4 to
// 6 for convert1: AbweichEd, TestEd, Test2Ed; argument 4 for convert2 and convert3: AbweichLinEd;
// arguments 4 and 5 for prepare: AbweichEd, AbweichLinEd) go into
// `settings` through the setting rules; a non-number is ignored and further arguments too.
// Arguments that name a conversion but cannot run give nothing and say why in `problem` (one English
// line, when given): --exact or --svg with convert2 or convert3, which have no arcs to test or to draw,
// the options of prepare with another conversion,
// and --svg without a file name. `problem` is empty otherwise.
std::optional<ConversionRequest> parseConversionCommand(const std::vector<std::string>& arguments,
                                                        ConversionSettings& settings,
                                                        std::string* problem = nullptr);

} // namespace ostrelo
