// SPDX-License-Identifier: Apache-2.0
// Runs another program, such as a Python check, with its arguments as they are (no shell, no quoting).
#pragma once

#include <array>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ostrelo::testing {

struct ProcessRun {
    int exitCode = -1;  // -1 when the program could not be started or did not exit by itself
    std::string output; // standard output and standard error, interleaved as written
};

// `command[0]` is the program's path.
inline ProcessRun runProcess(const std::vector<std::string>& command) {
    ProcessRun run;
    int pipeEnds[2];
    if (command.empty() || pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int started = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (started == 0) {
        std::array<char, 4096> buffer{};
        ssize_t got = 0;
        while ((got = read(pipeEnds[0], buffer.data(), buffer.size())) > 0)
            run.output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (started == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace ostrelo::testing
