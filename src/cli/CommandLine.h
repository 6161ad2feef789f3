// The command line: arguments in, exit code out; no window and no display needed.
#pragma once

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

// Runs what the arguments ask for and returns the exit code. Without a conversion, --help or --version
// it prints the usage and returns exitcode::Usage.
int RunCommandLine(const std::vector<std::string>& arguments);

// The usage text that --help prints.
std::string usageText();

} // namespace ostrelo
