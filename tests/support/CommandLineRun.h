// SPDX-License-Identifier: Apache-2.0
// Runs the command line in the test's own process, as the program's main does, and keeps what it printed.
#pragma once

#include "CommandLine.h"
#include "EnvironmentSetting.h"

#include "localisation/translateunit.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace ostrelo::testing {

struct CommandLineRun {
    int exitCode;
    std::string out; // what went to the output stream (standard output in the program)
    std::string err; // what went to the error stream (standard error in the program)
};

// Runs RunCommandLine with `arguments` (those after the program name), the options read from
// `configHome` as the program reads them from XDG_CONFIG_HOME.
// `display` as the program's main passes it (by default: not on a terminal).
inline CommandLineRun runCommandLine(const std::vector<std::string>& arguments,
                                     const std::filesystem::path& configHome,
                                     const ProgressDisplay& display = {}) {
    EnvironmentSetting config("XDG_CONFIG_HOME", configHome.string());
    std::ostringstream out;
    std::ostringstream err;
    const int exitCode = RunCommandLine(arguments, out, err, display);
    resetTranslation();
    return {exitCode, out.str(), err.str()};
}

} // namespace ostrelo::testing
