// Running the line and polyline joining conversions on test bytes and corpus files, and checking outputs
// with ezdxf.
#pragma once

#include "DxfLines.h"
#include "RecordingReporter.h"
#include "TestFiles.h"

#include "app/Conversions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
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

// Runs tests/scripts/check_joined.py on an input and the conversion's output: 0 when ezdxf reads and audits
// the output as cleanly as the input and the joined entities pass through exactly the input's points,
// 77 when ezdxf does not read the input cleanly, anything else on a failure (the script says why).
inline int checkWithEzdxf(Joining joining,
                          const std::filesystem::path& input,
                          const std::filesystem::path& output,
                          double tolerance) {
    const std::string command = std::string(OSTRELO_PYTHON) + " " + OSTRELO_TEST_SCRIPTS +
                                "/check_joined.py " + (joining == Joining::Lines ? "convert2" : "convert3") +
                                " '" + input.string() + "' '" + output.string() + "' " +
                                std::to_string(tolerance);
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
