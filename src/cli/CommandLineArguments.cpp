// SPDX-License-Identifier: Apache-2.0
// Reading a conversion and its optional numbers from the command line.
#include "CommandLineArguments.h"

namespace ostrelo {

bool takeQuietOption(std::vector<std::string>& arguments) {
    bool quiet = false;
    // The places of the two file names: after the first conversion name.
    std::size_t fileNames = arguments.size();
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool fileName = i > fileNames && i <= fileNames + 2;
        if (!fileName && (argument == quietOption || argument == quietShortOption)) {
            quiet = true;
            continue;
        }
        if (fileNames == arguments.size() && (argument == "convert1" || argument == "convert2" ||
                                              argument == "convert3" || argument == "prepare"))
            fileNames = i;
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
    // --exact, --jobs=N and --svg before the conversion's name or anywhere after its two file names;
    // the numbers keep their places among the other arguments.
    std::vector<std::string> arguments;
    bool exact = false;
    int jobs = 0;
    std::optional<std::string> picture;
    std::vector<std::string_view> prepareOptions;
    bool sampling = false, noDedupe = false, noClose = false, noFit = false, verbose = false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const bool optionPlace = arguments.empty() || arguments.size() >= 3;
        if (optionPlace) {
            const std::string_view option = given[i];
            bool* flag = option == samplingOption                                  ? &sampling
                         : option == noDedupeOption                                ? &noDedupe
                         : option == noCloseOption                                 ? &noClose
                         : option == noFitOption                                   ? &noFit
                         : option == verboseOption || option == verboseShortOption ? &verbose
                                                                                   : nullptr;
            if (flag != nullptr) {
                *flag = true;
                prepareOptions.push_back(option);
                continue;
            }
        }
        if (given[i] == exactOption && optionPlace) {
            exact = true;
            continue;
        }
        if (given[i].starts_with(jobsOption) && optionPlace) {
            const std::optional<double> n =
                parseDecimalNumber(std::string_view(given[i]).substr(jobsOption.size()));
            if (!n || *n < 1 || *n > 1024 || *n != static_cast<int>(*n))
                return std::nullopt;
            jobs = static_cast<int>(*n);
            continue;
        }
        if (optionPlace && given[i] == svgOption) {
            // The file name is the next argument, whatever it reads.
            picture = i + 1 < given.size() ? given[++i] : std::string();
            continue;
        }
        if (optionPlace && given[i].starts_with(svgOption) && given[i][svgOption.size()] == '=') {
            picture = given[i].substr(svgOption.size() + 1);
            continue;
        }
        arguments.push_back(given[i]);
    }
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
    // An option that would do nothing is refused rather than passed over: the user asked for something.
    const bool findsArcs = kind == ConversionKind::Arcs || kind == ConversionKind::Outlines;
    if (!findsArcs && exact)
        return refuse("--exact chooses the arc test of convert1; " + command + " finds no arcs");
    if (!findsArcs && picture)
        return refuse("--svg draws the arcs that convert1 made; " + command + " makes none");
    if (kind != ConversionKind::Outlines && !prepareOptions.empty())
        return refuse(std::string(prepareOptions.front()) + " is an option of prepare; " + command +
                      " has no such step");
    if (exact && sampling)
        return refuse("--exact and --sampling choose two different arc tests");
    if (picture && picture->empty())
        return refuse("--svg needs a file name: --svg FILE or --svg=FILE");

    auto setFrom = [&](std::size_t index, double& field, const SettingRule& rule) {
        if (index >= arguments.size())
            return;
        if (std::optional<double> value = parseDecimalNumber(arguments[index]))
            ConversionSettings::set(field, rule, *value);
    };
    settings.jobs = jobs;
    if (kind == ConversionKind::Arcs) {
        settings.exactArcs = exact;
        setFrom(3, settings.AbweichEd, settingrules::AbweichEd);
        setFrom(4, settings.TestEd, settingrules::TestEd);
        setFrom(5, settings.Test2Ed, settingrules::Test2Ed);
    } else if (kind == ConversionKind::Outlines) {
        // The exact arc test unless the sampling one is asked for.
        settings.exactArcs = !sampling;
        settings.removeDuplicates = !noDedupe;
        settings.closeOutlines = !noClose;
        settings.fitArcs = !noFit;
        setFrom(3, settings.AbweichEd, settingrules::AbweichEd);
        setFrom(4, settings.AbweichLinEd, settingrules::AbweichLinEd);
    } else {
        setFrom(3, settings.AbweichLinEd, settingrules::AbweichLinEd);
    }
    return ConversionRequest{kind, arguments[1], arguments[2], picture.value_or(std::string()), verbose};
}

} // namespace ostrelo
