// SPDX-License-Identifier: Apache-2.0
// Finding the folder of the running executable.
#include "basics/ProgramFolder.h"

#include <system_error>

namespace ostrelo {

std::filesystem::path programFolder() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        return std::filesystem::current_path(error);
    return executable.parent_path();
}

} // namespace ostrelo
