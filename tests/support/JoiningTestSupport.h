// SPDX-License-Identifier: Apache-2.0
// Running the line and polyline joining conversions on test bytes and corpus files, and checking outputs
// with ezdxf.
#pragma once

#include "DxfLines.h"
#include "RecordingReporter.h"
#include "RunProcess.h"
#include "TestFiles.h"
#include "runner/Conversions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrelo::testing {

enum class Joining { Lines, Polylines };

struct Conversion {
    bool converted = false;
    bool outputExists = false;
    std::string output;
    std::vector<Report> reports;
};

inline Conversion convertFile(Joining joining,
                              const std::filesystem::path& input,
                              const std::filesystem::path& output,
                              double tolerance = 0.01) {
    ConversionSettings settings;
    settings.AbweichLinEd = tolerance;
    RecordingReporter reporter;
    Conversion result;
    result.converted = joining == Joining::Lines ? convert2(settings, input, output, reporter)
                                                 : convert3(settings, input, output, reporter);
    result.reports = reporter.reports;
    result.outputExists = std::filesystem::exists(output);
    if (result.outputExists)
        result.output = readFile(output);
    return result;
}

inline Conversion convertBytes(Joining joining, const std::string& bytes, double tolerance = 0.01) {
    TemporaryFolder folder;
    writeFile(folder / "in.dxf", bytes);
    return convertFile(joining, folder / "in.dxf", folder / "out.dxf", tolerance);
}

// An output of a conversion, with the input it was made from and the end-point tolerance it was made with.
struct JoinedOutput {
    std::filesystem::path input;
    std::filesystem::path output;
    double tolerance;
};

// Runs tests/scripts/check_joined.py once on all the outputs: exit code 0 when ezdxf reads and audits
// each output as cleanly as its input and the joined entities pass through exactly the input's points.
// Inputs that ezdxf does not read cleanly are left out and named in the printout, which also says
// which output failed and why.
inline ProcessRun checkWithEzdxf(Joining joining, const std::vector<JoinedOutput>& outputs) {
    std::vector<std::string> command{OSTRELO_PYTHON,
                                     std::string(OSTRELO_TEST_SCRIPTS) + "/check_joined.py",
                                     joining == Joining::Lines ? "convert2" : "convert3"};
    for (const JoinedOutput& each : outputs) {
        command.push_back(each.input.string());
        command.push_back(each.output.string());
        command.push_back(std::to_string(each.tolerance));
    }
    return runProcess(command);
}

// The names of the real drawings in tests/corpus.
inline std::vector<std::string> corpusFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(OSTRELO_CORPUS_DIR))
        if (entry.path().extension() == ".dxf")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A test name from a file name: letters and digits only.
inline std::string testName(const std::string& fileName) {
    std::string name;
    for (char c : fileName.substr(0, fileName.size() - 4))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace ostrelo::testing
