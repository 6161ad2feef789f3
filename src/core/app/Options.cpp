// options.dat: one little-endian 32-bit language number in the user's configuration folder.
#include "Options.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace ostrelo {

namespace {

// An unset, empty or relative variable comes back as an empty path, so callers need only test
// empty() to move on to their next choice.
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
    // The empty last part adds the closing separator: a base of /home/u/.config gives
    // /home/u/.config/Halvern/Ostrelo/.
    std::filesystem::path folder = base / "Halvern" / "Ostrelo" / "";
    if (create) {
        // Passing an error code keeps create_directories from throwing on a file system error.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    return folder;
}

int LoadOptions(const std::filesystem::path& progpath) {
    std::ifstream file(optionsFile(false, progpath), std::ios::binary);
    unsigned char bytes[4];
    if (!file || !file.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return defaultLanguage;
    const std::uint32_t bits = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                               std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    const auto stored = static_cast<std::int32_t>(bits);
    return stored >= 0 && stored <= lastLanguage ? stored : defaultLanguage;
}

bool SaveOptions(int language, const std::filesystem::path& progpath) {
    std::ofstream file(optionsFile(true, progpath), std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    const auto bits = static_cast<std::uint32_t>(language);
    const char bytes[4] = {static_cast<char>(bits & 0xFFu),
                           static_cast<char>((bits >> 8) & 0xFFu),
                           static_cast<char>((bits >> 16) & 0xFFu),
                           static_cast<char>((bits >> 24) & 0xFFu)};
    file.write(bytes, sizeof bytes);
    file.close();
    return static_cast<bool>(file);
}

} // namespace ostrelo
