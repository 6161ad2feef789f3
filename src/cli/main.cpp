// The ostrelo program without its window: the command line only.
#include "CommandLine.h"

#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return ostrelo::RunCommandLine(arguments, std::cout, std::cerr, {isatty(STDERR_FILENO) != 0});
}
