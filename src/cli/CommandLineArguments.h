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
// The options that make convert1 replace SPLINE and ELLIPSE entities by arcs, tangent-continuous ones
// with --smooth, keeping corners that turn by more than --corner=DEG.
inline constexpr std::string_view curvesOption = "--curves";
inline constexpr std::string_view smoothOption = "--smooth";
inline constexpr std::string_view cornerOption = "--corner=";
// The option that asks convert1 for an SVG picture of what it changed: "--svg FILE" or "--svg=FILE".
inline constexpr std::string_view svgOption = "--svg";
// How convert1 writes the polylines it changed, and prepare the outlines it writes anew: "--arcs-as=bulge"
// (the default) or "--arcs-as=entities" ("--arcs-as entities" too).
inline constexpr std::string_view arcsAsOption = "--arcs-as";
// Closed polylines (convert1) and outlines (prepare) on one circle become CIRCLE entities.
inline constexpr std::string_view circlesOption = "--circles";
// The options that keep the command line from saying what a conversion did.
inline constexpr std::string_view quietOption = "--quiet";
inline constexpr std::string_view quietShortOption = "-q";
// The options of prepare: the sampling arc test instead of the exact one, a step switched off, and the
// open ends' coordinates after the summary.
inline constexpr std::string_view samplingOption = "--sampling";
inline constexpr std::string_view noDedupeOption = "--no-dedupe";
inline constexpr std::string_view noCloseOption = "--no-close";
inline constexpr std::string_view noFitOption = "--no-fit";
inline constexpr std::string_view verboseOption = "--verbose";
inline constexpr std::string_view verboseShortOption = "-v";
inline constexpr std::string_view helpOption = "--help";
inline constexpr std::string_view versionOption = "--version";
// Every argument after this one is a name or a number, whatever it reads.
inline constexpr std::string_view endOfOptions = "--";

// The arguments with their options taken out: the conversion's name, its two files and its numbers in
// the order given, and what the options asked for. Options may stand anywhere before "--"; the
// arguments after "--" are all names and numbers.
struct SplitArguments {
    std::vector<std::string> names; // the conversion's name, the files and the numbers
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool exact = false;
    int jobs = 0;
    std::optional<std::string> picture;
    std::optional<ArcOutput> arcsAs;
    bool circles = false;
    bool curves = false;
    bool smooth = false;
    std::optional<double> corner;
    // prepare's: the first one given (to name it when another conversion is refused), and each.
    std::string prepareOption;
    bool sampling = false, noDedupe = false, noClose = false, noFit = false, verbose = false;
    std::string problem; // the first option that could not be read (one English line); empty: none
};

// Takes the options out of the arguments after the program name. An argument that starts with "-" and is
// neither "-" (standard input or output) nor a number nor an option is an unknown option: a problem.
SplitArguments splitArguments(const std::vector<std::string>& arguments);

// Takes -q and --quiet out of the arguments wherever they stand before "--"; true when one was there.
bool takeQuietOption(std::vector<std::string>& arguments);

// Examines the arguments after the program name. "--exact", "--jobs=N", "--svg FILE" (or
// "--svg=FILE"), "--arcs-as=bulge|entities", "--circles", "--curves", "--smooth", "--corner=DEG" and "-q"
// may stand anywhere before "--" and are
// taken out before the rest is read. With fewer than three names left, or a first one that is not exactly
// "convert1", "convert2" or "convert3", nothing is requested. Otherwise the optional numbers (names 4 to
// 6 for convert1: AbweichEd, TestEd, Test2Ed; name 4 for convert2 and convert3: AbweichLinEd) go into
// `settings` through the setting rules; a non-number is ignored and further names too.
// Arguments that name a conversion but cannot run give nothing and say why in `problem` (one English
// line, when given): an option that does not read (an unknown one, --jobs without a whole number from 1
// to 1024, --arcs-as without bulge or entities, --corner without an angle from 0 to 180, --svg without a
// file name), --exact, --svg, --arcs-as, --circles, --curves, --smooth or --corner with convert2 or
// convert3, which have no arcs to test, draw or write, and --smooth with --circles or
// --arcs-as=entities but without --curves. `problem` is empty otherwise.
std::optional<ConversionRequest> parseConversionCommand(const std::vector<std::string>& arguments,
                                                        ConversionSettings& settings,
                                                        std::string* problem = nullptr);

} // namespace ostrelo
