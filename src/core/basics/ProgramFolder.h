// SPDX-License-Identifier: Apache-2.0
// The folder of the running executable, from which translate.dat is found.
#pragma once

#include <filesystem>

namespace ostrelo {

// The folder of the running executable (from /proc/self/exe); the current folder when it cannot be named.
std::filesystem::path programFolder();

} // namespace ostrelo
