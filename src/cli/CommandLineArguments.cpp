// SPDX-License-Identifier: Apache-2.0
// Reading a conversion, its options and its optional numbers from the command line.
#include "CommandLineArguments.h"

namespace ostrelo {

namespace {

bool isQuiet(std::string_view argument) {
    return argument == quietOption || argument == quietShortOption;
}

// "--name=VALUE" gives VALUE; "--name" takes the next argument, whatever it reads (std::nullopt when there
// is none). Anything else is not this option.
struct OptionValue {
    bool matched = false;
    std::optional<std::string> value;
};
OptionValue valueOption(const std::vector<std::string>& arguments, std::size_t& i, std::string_view name) {
    const std::string& argument = arguments[i];
    if (argument == name) {
        if (i + 1 < arguments.size())
            return {true, arguments[++i]};
        return {true, std::nullopt};
    }
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=')
        return {true, argument.substr(name.size() + 1)};
    return {};
}

} // namespace

SplitArguments splitArguments(const std::vector<std::string>& arguments) {
    SplitArguments split;
    auto complain = [&split](std::string why) {
        if (split.problem.empty())
            split.problem = std::move(why);
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // "-" names standard input or output, and "-0.5" is a number; both are names.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-' || parseDecimalNumber(argument)) {
            split.names.push_back(argument);
            continue;
        }
        if (argument == endOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (argument == helpOption) {
            split.help = true;
        } else if (argument == versionOption) {
            split.version = true;
        } else if (isQuiet(argument)) {
            split.quiet = true;
        } else if (argument == exactOption) {
            split.exact = true;
        } else if (argument == circlesOption) {
            split.circles = true;
        } else if (argument == curvesOption) {
            split.curves = true;
        } else if (argument == smoothOption) {
            split.smooth = true;
        } else if (argument.starts_with(cornerOption)) {
            split.corner = parseDecimalNumber(std::string_view(argument).substr(cornerOption.size()));
            if (!split.corner || *split.corner < 0 || *split.corner > 180)
                complain("--corner=DEG needs an angle from 0 to 180 degrees");
        } else if (bool* flag = argument == samplingOption   ? &split.sampling
                                : argument == noDedupeOption ? &split.noDedupe
                                : argument == noCloseOption  ? &split.noClose
                                : argument == noFitOption    ? &split.noFit
                                : argument == verboseOption || argument == verboseShortOption ? &split.verbose
                                                                                              : nullptr) {
            *flag = true;
            if (split.prepareOption.empty())
                split.prepareOption = argument;
        } else if (argument.starts_with(jobsOption)) {
            const std::optional<double> n =
                parseDecimalNumber(std::string_view(argument).substr(jobsOption.size()));
            if (n && *n >= 1 && *n <= 1024 && *n == static_cast<int>(*n))
                split.jobs = static_cast<int>(*n);
            else
                complain("--jobs needs a whole number from 1 to 1024: --jobs=N");
        } else if (const OptionValue picture = valueOption(arguments, i, svgOption); picture.matched) {
            split.picture = picture.value.value_or(std::string());
        } else if (const OptionValue form = valueOption(arguments, i, arcsAsOption); form.matched) {
            if (form.value == "bulge")
                split.arcsAs = ArcOutput::Bulge;
            else if (form.value == "entities")
                split.arcsAs = ArcOutput::Entities;
            else
                complain("--arcs-as takes bulge or entities: --arcs-as=bulge or --arcs-as=entities");
        } else {
            complain("unknown option " + argument + " (a file named so goes after --)");
        }
    }
    return split;
}

bool takeQuietOption(std::vector<std::string>& arguments) {
    bool quiet = false;
    bool optionsEnded = false;
    std::vector<std::string> kept;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && isQuiet(argument)) {
            quiet = true;
            continue;
        }
        optionsEnded = optionsEnded || argument == endOfOptions;
        kept.push_back(argument);
    }
    arguments = std::move(kept);
    return quiet;
}

std::optional<ConversionRequest> parseConversionCommand(const std::vector<std::string>& given,
                                                        ConversionSettings& settings,
                                                        std::string* problem) {
    if (problem != nullptr)
        problem->clear();
    auto refuse = [problem](std::string_view why) -> std::optional<ConversionRequest> {
        if (problem != nullptr)
            *problem = why;
        return std::nullopt;
    };
    const SplitArguments split = splitArguments(given);
    const std::vector<std::string>& arguments = split.names;
    if (arguments.size() < 3)
        return std::nullopt;
    ConversionKind kind;
    const std::string& command = arguments[0];
    if (command == "convert1")
        kind = ConversionKind::Arcs;
    else if (command == "convert2")
        kind = ConversionKind::Lines;
    else if (command == "convert3")
        kind = ConversionKind::Polylines;
    else if (command == "prepare")
        kind = ConversionKind::Outlines;
    else
        return std::nullopt;
    if (!split.problem.empty())
        return refuse(split.problem);
    // An option that would do nothing is refused rather than passed over: the user asked for something.
    const bool findsArcs = kind == ConversionKind::Arcs || kind == ConversionKind::Outlines;
    if (!findsArcs && split.exact)
        return refuse("--exact chooses the arc test of convert1; " + command + " finds no arcs");
    if (kind != ConversionKind::Arcs && (split.curves || split.smooth || split.corner))
        return refuse("--curves, --smooth and --corner shape the arcs of convert1; " + command +
                      " makes none");
    if (split.smooth && !split.curves && (split.circles || split.arcsAs == ArcOutput::Entities))
        return refuse(
            "--smooth writes polylines whose arcs meet with one tangent; --circles and "
            "--arcs-as=entities write other entities (with --curves, --smooth shapes only the curves)");
    if (!findsArcs && split.picture)
        return refuse("--svg draws the arcs that convert1 made; " + command + " makes none");
    if (kind != ConversionKind::Outlines && !split.prepareOption.empty())
        return refuse(split.prepareOption + " is an option of prepare; " + command + " has no such step");
    if (split.exact && split.sampling)
        return refuse("--exact and --sampling choose two different arc tests");
    if (!findsArcs && split.arcsAs)
        return refuse("--arcs-as says how convert1 writes its arcs; " + command + " makes none");
    if (!findsArcs && split.circles)
        return refuse("--circles writes the circles that convert1 finds; " + command + " finds none");
    if (split.picture && split.picture->empty())
        return refuse("--svg needs a file name: --svg FILE or --svg=FILE");

    std::string tolerance;
    auto setFrom = [&](std::size_t index, double& field, const SettingRule& rule) {
        if (index >= arguments.size())
            return;
        if (std::optional<double> value = parseDecimalNumber(arguments[index])) {
            if (&field == &settings.AbweichEd || &field == &settings.AbweichLinEd)
                tolerance = ConversionSettings::toleranceProblem(rule, *value, arguments[index]);
            ConversionSettings::set(field, rule, *value);
        }
    };
    settings.jobs = split.jobs;
    if (kind == ConversionKind::Arcs) {
        settings.exactArcs = split.exact;
        settings.arcsAs = split.arcsAs.value_or(ArcOutput::Bulge);
        settings.circles = split.circles;
        settings.curves = split.curves;
        settings.smoothArcs = split.smooth;
        if (split.corner)
            settings.cornerDegrees = *split.corner;
        setFrom(3, settings.AbweichEd, settingrules::AbweichEd);
        setFrom(4, settings.TestEd, settingrules::TestEd);
        setFrom(5, settings.Test2Ed, settingrules::Test2Ed);
    } else if (kind == ConversionKind::Outlines) {
        // The exact arc test unless the sampling one is asked for.
        settings.exactArcs = !split.sampling;
        settings.removeDuplicates = !split.noDedupe;
        settings.closeOutlines = !split.noClose;
        settings.fitArcs = !split.noFit;
        settings.arcsAs = split.arcsAs.value_or(ArcOutput::Bulge);
        settings.circles = split.circles;
        setFrom(3, settings.AbweichEd, settingrules::AbweichEd);
        setFrom(4, settings.AbweichLinEd, settingrules::AbweichLinEd);
    } else {
        setFrom(3, settings.AbweichLinEd, settingrules::AbweichLinEd);
    }
    if (!tolerance.empty())
        return refuse(tolerance);
    return ConversionRequest{
        kind, arguments[1], arguments[2], split.picture.value_or(std::string()), split.verbose};
}

} // namespace ostrelo
