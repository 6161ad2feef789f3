// Runs the ostrelo program as a user would, without a display, and keeps what it printed.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace ostrelo::testing {

struct CommandRun {
    int exitCode;
    std::string output; // standard output and standard error
};

// Runs OSTRELO_EXECUTABLE with `arguments` (quoted by the caller), its options in `configHome`.
inline CommandRun runOstrelo(const std::string& arguments, const std::filesystem::path& configHome) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" +
                                configHome.string() + "' '" + OSTRELO_EXECUTABLE + "' " + arguments + " 2>&1";
    CommandRun run{-1, {}};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

} // namespace ostrelo::testing
