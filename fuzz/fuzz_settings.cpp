// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: any bytes as translate.dat or options.dat, then edits and saves, under ASan/UBSan.
//
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/bin/fuzz_settings -max_len=2048 -max_total_time=1200 fuzz/corpus-settings
//
// The first byte picks what happens; the rest is the file. Whatever the bytes, loading never crashes,
// and a table or a language once saved reads back as saved, with nothing reported.
#include "localisation/Options.h"
#include "localisation/translateunit.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrelo;

namespace {

// Counts reports, so a clean reload can be told from a damaged one.
class CountingReporter : public Reporter {
  public:
    void failure(int, const std::string&) override { ++reports; }
    void notice(int, int) override { ++reports; }
    void failureText(const std::string&) override { ++reports; }
    void failureBecause(int, const std::string&, const FailureReason&) override { ++reports; }
    int reports = 0;
};

const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string name = (std::filesystem::temp_directory_path() / "ostrelo-fuzz-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr)
            std::abort();
        setenv("XDG_CONFIG_HOME", name.c_str(), 1);
        return std::filesystem::path(name);
    }();
    return folder;
}

void writeBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<std::u16string> tableCells() {
    std::vector<std::u16string> cells;
    for (std::uint32_t row = 0; row < translationRowCount(); ++row)
        for (int column = 0; column < translationColumns; ++column)
            cells.push_back(translationCell(row, column));
    return cells;
}

void fuzzTranslations(std::uint8_t choice, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& folder = scratchFolder();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    writeBytes(folder / "translate.dat", data, size);

    CountingReporter reporter;
    InitTranslation(folder, reporter);
    language = choice % 8;
    // A few edits, driven by the bytes themselves.
    const std::uint32_t rows = translationRowCount();
    if (rows > 0) {
        const std::uint32_t row = (size > 0 ? data[0] : 0) % rows;
        setTranslationCell(row, choice % translationColumns, u"geändert");
        if (choice & 0x40)
            deleteTranslationRow((row + 1) % rows);
    }
    Translate(u"Ein neuer Text");
    Translate(choice & 0x80 ? u"  " : u" Datei ");
    if (!SaveTranslation())
        return; // saving is off for a damaged table, or the folder is not writable

    const std::vector<std::u16string> saved = tableCells();
    CountingReporter again;
    InitTranslation(folder, again);
    if (again.reports != 0 || tableCells() != saved)
        std::abort();
}

void fuzzOptions(std::uint8_t choice, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& folder = scratchFolder();
    const std::filesystem::path dataFolder = GetProgramDir(true, folder);
    writeBytes(dataFolder / "options.dat", data, size);
    const int loaded = LoadOptions(folder);
    if (loaded < 0 || loaded > lastLanguage)
        std::abort();
    const int chosen = choice % (lastLanguage + 1);
    if (SaveOptions(chosen, folder) && LoadOptions(folder) != chosen)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    if (choice & 1)
        fuzzOptions(choice >> 1, data + 1, size - 1);
    else
        fuzzTranslations(choice >> 1, data + 1, size - 1);
    return 0;
}
