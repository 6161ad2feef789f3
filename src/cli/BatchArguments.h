// SPDX-License-Identifier: Apache-2.0
// The batch form of a conversion on the command line: -o DIR, then any number of input files and folders.
#pragma once

#include "CommandLineArguments.h"
#include "runner/Batch.h"
#include "runner/BatchReport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelo {

inline constexpr std::string_view outputDirShortOption = "-o";
inline constexpr std::string_view outputDirOption = "--output-dir";
inline constexpr std::string_view recursiveShortOption = "-r";
inline constexpr std::string_view recursiveOption = "--recursive";
inline constexpr std::string_view suffixOption = "--suffix=";
inline constexpr std::string_view forceOption = "--force";
inline constexpr std::string_view reportOption = "--report=";
inline constexpr std::string_view reportFormatOption = "--report-format=";

struct BatchCommand {
    BatchRequest request;
    std::string reportFile; // empty: no report; "-": standard output
    ReportFormat reportFormat = ReportFormat::Json;
    bool quiet = false;
};

// Whether the arguments ask for a batch: they name a conversion and an output folder (-o DIR,
// --output-dir DIR or --output-dir=DIR). The two-file form never has one.
bool isBatchCommand(const std::vector<std::string>& arguments);

// Reads the batch form: options anywhere (-o DIR, --output-dir=DIR, -r, --suffix=S, --force,
// --report=FILE, --report-format=json|csv, --exact, --arcs-as=bulge|entities, --circles, --curves,
// --smooth, --corner=DEG, --jobs=N, -q,
// and prepare's --sampling, --no-dedupe, --no-close, --no-fit, with --arcs-as and --circles as convert1)
// until "--", which makes every
// argument after it an input; the conversion's name first among the others, then the inputs, then up
// to three numbers (the trailing arguments that read as numbers and name no file), which set the
// conversion's settings as in the two-file form. Gives nothing and says why in `problem` (one English
// line) for a form that cannot run: no inputs, "-" as an input, an unknown option, an option without
// its value, --exact with convert2 or convert3, prepare's options with another conversion, --exact with
// --sampling, --arcs-as or --circles with convert2 or convert3, --curves, --smooth or --corner with any
// conversion but convert1, --corner without an angle from 0 to 180, --smooth with --circles or
// --arcs-as=entities but without --curves, --svg (a batch draws no pictures).
std::optional<BatchCommand> parseBatchCommand(const std::vector<std::string>& arguments,
                                              std::string& problem);

} // namespace ostrelo
