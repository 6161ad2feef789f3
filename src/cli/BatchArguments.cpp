// SPDX-License-Identifier: Apache-2.0
// Reading the batch form of a conversion from the command line.
#include "BatchArguments.h"

#include <filesystem>

namespace ostrelo {

namespace {

bool isConversionName(const std::string& argument) {
    return argument == "convert1" || argument == "convert2" || argument == "convert3" ||
           argument == "prepare";
}

} // namespace

bool isBatchCommand(const std::vector<std::string>& arguments) {
    bool conversion = false;
    bool outputFolder = false;
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break;
        conversion = conversion || isConversionName(argument);
        outputFolder = outputFolder || argument == outputDirShortOption || argument == outputDirOption ||
                       argument.starts_with(std::string(outputDirOption) + "=");
    }
    return conversion && outputFolder;
}

std::optional<BatchCommand> parseBatchCommand(const std::vector<std::string>& arguments,
                                              std::string& problem) {
    problem.clear();
    auto refuse = [&problem](std::string why) -> std::optional<BatchCommand> {
        problem = std::move(why);
        return std::nullopt;
    };
    BatchCommand command;
    BatchRequest& request = command.request;
    std::optional<std::string> outputFolder;
    bool exact = false;
    std::optional<ArcOutput> arcsAs;
    bool circles = false;
    // convert1's curves and tangent-continuous arcs, as its two-file form takes them.
    bool curves = false, smooth = false;
    std::optional<double> corner;
    // prepare's own options, as its two-file form takes them; the first one given names them all.
    bool sampling = false, noDedupe = false, noClose = false, noFit = false;
    std::string prepareOption;
    std::vector<std::string> plain;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
            plain.push_back(argument);
            continue;
        }
        auto valueAfter = [&](std::string_view option, std::string_view prefix) {
            return argument.substr(option.size() + prefix.size());
        };
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == outputDirShortOption || argument == outputDirOption) {
            if (i + 1 == arguments.size())
                return refuse(argument + " needs the output folder: " + argument + " DIR");
            outputFolder = arguments[++i];
        } else if (argument.starts_with(std::string(outputDirOption) + "=")) {
            outputFolder = valueAfter(outputDirOption, "=");
        } else if (argument == recursiveShortOption || argument == recursiveOption) {
            request.recursive = true;
        } else if (argument == forceOption) {
            request.force = true;
        } else if (argument == "-q" || argument == "--quiet") {
            command.quiet = true;
        } else if (argument == "--exact") {
            exact = true;
        } else if (argument == "--circles") {
            circles = true;
        } else if (argument == curvesOption) {
            curves = true;
        } else if (argument == smoothOption) {
            smooth = true;
        } else if (argument.starts_with(cornerOption)) {
            corner = parseDecimalNumber(std::string_view(argument).substr(cornerOption.size()));
            if (!corner || *corner < 0 || *corner > 180)
                return refuse("--corner=DEG needs an angle from 0 to 180 degrees");
        } else if (bool* flag = argument == samplingOption   ? &sampling
                                : argument == noDedupeOption ? &noDedupe
                                : argument == noCloseOption  ? &noClose
                                : argument == noFitOption    ? &noFit
                                                             : nullptr) {
            *flag = true;
            if (prepareOption.empty())
                prepareOption = argument;
        } else if (argument == "--arcs-as=bulge" || argument == "--arcs-as=entities") {
            arcsAs = argument == "--arcs-as=entities" ? ArcOutput::Entities : ArcOutput::Bulge;
        } else if (argument.starts_with(suffixOption)) {
            request.suffix = valueAfter(suffixOption, "");
            if (request.suffix.empty() || request.suffix.find('/') != std::string::npos)
                return refuse("--suffix needs a text without /: --suffix=-arcs");
        } else if (argument.starts_with(reportOption)) {
            command.reportFile = valueAfter(reportOption, "");
            if (command.reportFile.empty())
                return refuse("--report needs a file name (- for standard output): --report=FILE");
        } else if (argument.starts_with(reportFormatOption)) {
            const std::string format = valueAfter(reportFormatOption, "");
            if (format == "json")
                command.reportFormat = ReportFormat::Json;
            else if (format == "csv")
                command.reportFormat = ReportFormat::Csv;
            else
                return refuse("--report-format is json or csv, not " + format);
        } else if (argument.starts_with("--jobs=")) {
            const std::optional<double> n = parseDecimalNumber(valueAfter("--jobs=", ""));
            if (!n || *n < 1 || *n > 1024 || *n != static_cast<int>(*n))
                return refuse("--jobs needs a whole number from 1 to 1024: --jobs=N");
            request.settings.jobs = static_cast<int>(*n);
        } else if (argument.starts_with("--svg")) {
            return refuse("--svg draws the picture of one conversion; a batch (-o DIR) draws none");
        } else {
            return refuse("unknown option " + argument + " (-- before an input whose name starts with -)");
        }
    }
    if (!outputFolder || outputFolder->empty())
        return refuse("-o needs the output folder: -o DIR");
    if (plain.empty() || !isConversionName(plain[0]))
        return refuse("a batch names its conversion first: convert1, convert2, convert3 or prepare");
    const std::string name = plain[0];
    request.kind = name == "convert1"   ? ConversionKind::Arcs
                   : name == "convert2" ? ConversionKind::Lines
                   : name == "convert3" ? ConversionKind::Polylines
                                        : ConversionKind::Outlines;
    const bool outlines = request.kind == ConversionKind::Outlines;
    const bool findsArcs = request.kind == ConversionKind::Arcs || outlines;
    if (exact && !findsArcs)
        return refuse("--exact chooses the arc test of convert1; " + name + " finds no arcs");
    if ((arcsAs || circles) && !findsArcs)
        return refuse("--arcs-as and --circles say how convert1 writes its arcs; " + name + " makes none");
    if (request.kind != ConversionKind::Arcs && (curves || smooth || corner))
        return refuse("--curves, --smooth and --corner shape the arcs of convert1; " + name + " makes none");
    if (smooth && !curves && (circles || arcsAs == ArcOutput::Entities))
        return refuse("--smooth writes polylines whose arcs meet with one tangent; --circles and "
                      "--arcs-as=entities write other entities (with --curves, --smooth shapes only the "
                      "curves)");
    if (!prepareOption.empty() && !outlines)
        return refuse(prepareOption + " is an option of prepare; " + name + " has no such step");
    if (exact && sampling)
        return refuse("--exact and --sampling choose two different arc tests");
    // prepare tests its arcs exactly unless the sampling test is asked for, as in its two-file form.
    request.settings.exactArcs = outlines ? !sampling : exact;
    request.settings.removeDuplicates = !noDedupe;
    request.settings.closeOutlines = !noClose;
    request.settings.fitArcs = !noFit;
    request.settings.arcsAs = arcsAs.value_or(ArcOutput::Bulge);
    request.settings.circles = circles;
    request.settings.curves = curves;
    request.settings.smoothArcs = smooth;
    if (corner)
        request.settings.cornerDegrees = *corner;
    // The numbers come last: up to three (prepare: two) trailing arguments that read as numbers and name
    // no file.
    const std::size_t mostNumbers = outlines ? 2 : 3;
    std::size_t inputsEnd = plain.size();
    while (inputsEnd > 1 && plain.size() - inputsEnd < mostNumbers &&
           parseDecimalNumber(plain[inputsEnd - 1]) && !std::filesystem::exists(plain[inputsEnd - 1]))
        --inputsEnd;
    std::vector<double> numbers;
    for (std::size_t i = inputsEnd; i < plain.size(); ++i)
        numbers.push_back(*parseDecimalNumber(plain[i]));
    if (!numbers.empty()) {
        const SettingRule& rule = findsArcs ? settingrules::AbweichEd : settingrules::AbweichLinEd;
        const std::string tolerance =
            ConversionSettings::toleranceProblem(rule, numbers[0], plain[inputsEnd]);
        if (!tolerance.empty())
            return refuse(tolerance);
    }
    for (std::size_t i = 1; i < inputsEnd; ++i) {
        if (plain[i] == "-")
            return refuse("a batch reads files and folders, not standard input (-)");
        request.inputs.emplace_back(plain[i]);
    }
    if (request.inputs.empty())
        return refuse("a batch needs input files or folders: " + name + " -o DIR FILE_OR_FOLDER...");
    ConversionSettings& settings = request.settings;
    if (request.kind == ConversionKind::Arcs) {
        const SettingRule* rules[] = {
            &settingrules::AbweichEd, &settingrules::TestEd, &settingrules::Test2Ed};
        double* fields[] = {&settings.AbweichEd, &settings.TestEd, &settings.Test2Ed};
        for (std::size_t i = 0; i < numbers.size(); ++i)
            ConversionSettings::set(*fields[i], *rules[i], numbers[i]);
    } else if (outlines) {
        if (!numbers.empty())
            ConversionSettings::set(settings.AbweichEd, settingrules::AbweichEd, numbers[0]);
        if (numbers.size() > 1) {
            const std::string lineTolerance = ConversionSettings::toleranceProblem(
                settingrules::AbweichLinEd, numbers[1], plain[inputsEnd + 1]);
            if (!lineTolerance.empty())
                return refuse(lineTolerance);
            ConversionSettings::set(settings.AbweichLinEd, settingrules::AbweichLinEd, numbers[1]);
        }
    } else if (!numbers.empty()) {
        ConversionSettings::set(settings.AbweichLinEd, settingrules::AbweichLinEd, numbers[0]);
    }
    std::error_code error;
    if (std::filesystem::exists(*outputFolder, error) && !std::filesystem::is_directory(*outputFolder, error))
        return refuse("-o names a file, not a folder: " + *outputFolder);
    request.outputFolder = *outputFolder;
    request.measureDeviation = !command.reportFile.empty();
    return command;
}

} // namespace ostrelo
