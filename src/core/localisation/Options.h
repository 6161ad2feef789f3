// SPDX-License-Identifier: Apache-2.0
// The options file: the interface language, kept across runs in options.dat in the data folder.
#pragma once

#include <filesystem>

namespace ostrelo {

// The language of a first run, and of any run whose options.dat cannot be used.
inline constexpr int defaultLanguage = 1;
// The languages the program has interface texts for: 0 German to 6 Portuguese.
inline constexpr int lastLanguage = 6;

// The data folder, ending with a separator: $XDG_CONFIG_HOME/Halvern/Ostrelo/, else
// $HOME/.config/Halvern/Ostrelo/ (only absolute settings count, as the XDG rules ask); when neither
// names a folder, `progpath` unchanged. With `create`, the folder and its parents are made; a failure
// there shows later, when the file cannot be written.
std::filesystem::path GetProgramDir(bool create, const std::filesystem::path& progpath);

// The stored language number. A missing or unreadable file, one shorter than 4 bytes, or a number
// outside 0 to 6 (no interface texts exist for it) gives the default, English, as a first run does.
int LoadOptions(const std::filesystem::path& progpath);

// Writes `language` as 4 bytes, little-endian, making the data folder first; the file is replaced whole
// or not at all. False when the file could not be written; the caller decides whether that is worth
// telling.
bool SaveOptions(int language, const std::filesystem::path& progpath);

} // namespace ostrelo
