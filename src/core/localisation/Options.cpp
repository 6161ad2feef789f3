// SPDX-License-Identifier: Apache-2.0
// options.dat: one little-endian 32-bit language number in the user's configuration folder.
#include "Options.h"

#include "basics/LittleEndian.h"
#include "basics/SafeWrite.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace ostrelo {

namespace {

std::filesystem::path absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return {};
    std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path{};
}

std::filesystem::path optionsFile(bool create, const std::filesystem::path& progpath) {
    return GetProgramDir(create, progpath) / "options.dat";
}

} // namespace

std::filesystem::path GetProgramDir(bool create, const std::filesystem::path& progpath) {
    std::filesystem::path base = absoluteFromEnvironment("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::filesystem::path home = absoluteFromEnvironment("HOME");
        if (home.empty())
            return progpath;
        base = home / ".config";
    }
    std::filesystem::path folder = base / "Halvern" / "Ostrelo" / "";
    if (create) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    return folder;
}

int LoadOptions(const std::filesystem::path& progpath) {
    std::ifstream file(optionsFile(false, progpath), std::ios::binary);
    std::int32_t stored = 0;
    if (!file || !readInt32(file, stored))
        return defaultLanguage;
    return stored >= 0 && stored <= lastLanguage ? stored : defaultLanguage;
}

bool SaveOptions(int language, const std::filesystem::path& progpath) {
    std::string bytes;
    appendInt32(bytes, language);
    return writeWholeFile(optionsFile(true, progpath), bytes);
}

} // namespace ostrelo
