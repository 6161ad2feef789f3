// SPDX-License-Identifier: Apache-2.0
// The ostrelo program users type: a conversion named on the command line runs here, without Qt;
// otherwise the window program beside it is started in its place.
#include "CommandLine.h"
#include "basics/ProgramFolder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Progress shows where someone watches: on a terminal.
    const ostrelo::ProgressDisplay display{isatty(STDERR_FILENO) != 0};
    if (ostrelo::wantsCommandLineOnly(arguments)) {
        // A reader that went away (`ostrelo convert1 a.dxf - | head -c 10`) is a write error, reported
        // with exit code 1, not an end by SIGPIPE (141); a summary for a closed standard output is lost.
        // (Not before the window program starts: it would inherit the ignored signal.)
        std::signal(SIGPIPE, SIG_IGN);
        return ostrelo::RunCommandLine(arguments, std::cout, std::cerr, display);
    }
    // Without a display the window could not open; the user learns instead, in the stored language,
    // how to convert from the command line.
    if (!ostrelo::hasDisplay())
        return ostrelo::explainMissingDisplay(ostrelo::programFolder(), std::cerr);
    // The window program lives beside this one (bin/ in the build tree and when installed); its path
    // comes from /proc/self/exe, never from the environment or the arguments.
    const std::string window = (ostrelo::programFolder() / ostrelo::windowProgramName).string();
    if (access(window.c_str(), X_OK) != 0) {
        // A build without the window: the usage says what the command line can do.
        return ostrelo::RunCommandLine(arguments, std::cout, std::cerr, display);
    }
    std::vector<char*> windowArguments(argv, argv + argc + 1);
    windowArguments[0] = const_cast<char*>(window.c_str());
    execv(window.c_str(), windowArguments.data());
    std::cerr << "ostrelo: " << window << ": " << std::strerror(errno) << '\n';
    return ostrelo::exitcode::Usage;
}
