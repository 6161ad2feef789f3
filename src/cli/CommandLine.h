// SPDX-License-Identifier: Apache-2.0
// The command line: arguments in, exit code out; no window and no display needed.
#pragma once

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace ostrelo {

namespace exitcode {
inline constexpr int Success = 0;
inline constexpr int ConversionFailed = 1; // a message on standard error says why
inline constexpr int Usage = 2;            // the arguments name no conversion
} // namespace exitcode

// Whether the arguments after the program name ask for a conversion, --help or --version: the program
// then runs without any window.
bool wantsCommandLineOnly(const std::vector<std::string>& arguments);

// How a long conversion's progress is shown on the error stream.
struct ProgressDisplay {
    // Whether the error stream is a terminal (the program's main asks isatty); elsewhere (a file, a
    // pipe, a log) nothing is shown.
    bool onTerminal = false;
    // Shown only once the conversion has taken this long: a quick one shows nothing.
    std::chrono::milliseconds after{500};
};

// Runs what the arguments ask for and returns the exit code. --help and --version print to `out`; failures,
// and the usage when the arguments name no conversion (exitcode::Usage), go to `err`. A conversion that
// wrote its output says what it did in one line on `out` (on `err` when the output drawing itself went
// to `out`, named "-"); -q or --quiet keeps it from saying so. The program's main passes std::cout and
// std::cerr.
int RunCommandLine(const std::vector<std::string>& arguments,
                   std::ostream& out,
                   std::ostream& err,
                   const ProgressDisplay& display = {});

// What the program says instead of opening its window when there is no display: how to convert from the
// command line, in the language of the options, with the translation table of `progpath`. Returns
// exitcode::Usage.
int explainMissingDisplay(const std::filesystem::path& progpath, std::ostream& err);

// Whether windows could appear: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM (offscreen, vnc, ...) is set.
bool hasDisplay();

// The window program's file name, beside the ostrelo program.
inline constexpr const char* windowProgramName = "ostrelo-gui";

// The usage text that --help prints.
std::string usageText();

} // namespace ostrelo
