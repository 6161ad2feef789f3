// What the localisation tests share: a temporary program folder, a recording reporter, translate.dat bytes.
#pragma once

#include "app/Reporter.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrelo::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrelo-test-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Keeps every report, so a test can say which message was reported with which file name.
class RecordingReporter : public Reporter {
  public:
    void failure(int message, const std::string& fileName) override {
        failures.emplace_back(message, fileName);
    }
    void notice(int message, int caption) override { notices.emplace_back(message, caption); }
    void failureText(const std::string& text) override { texts.push_back(text); }

    std::vector<std::pair<int, std::string>> failures;
    std::vector<std::pair<int, int>> notices;
    std::vector<std::string> texts;
};

// The bytes of a translate.dat, put together by hand: little-endian 32-bit counts and lengths,
// UTF-16LE code units.
class TranslationFileBytes {
  public:
    TranslationFileBytes& number(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<char>((bits >> shift) & 0xFFu));
        return *this;
    }
    TranslationFileBytes& text(std::u16string_view text) {
        number(static_cast<std::int32_t>(text.size()));
        return units(text);
    }
    // Code units without a length in front, for files cut inside a text.
    TranslationFileBytes& units(std::u16string_view text) {
        for (char16_t unit : text) {
            m_bytes.push_back(static_cast<char>(unit & 0xFFu));
            m_bytes.push_back(static_cast<char>(unit >> 8));
        }
        return *this;
    }
    // A row of `columns` texts: the given ones, then empty ones.
    TranslationFileBytes& row(std::vector<std::u16string> texts, int columns = 20) {
        texts.resize(static_cast<std::size_t>(columns));
        for (const auto& each : texts)
            text(each);
        return *this;
    }
    TranslationFileBytes& cutLast(std::size_t bytes) {
        m_bytes.resize(m_bytes.size() - bytes);
        return *this;
    }
    const std::string& bytes() const { return m_bytes; }

  private:
    std::string m_bytes;
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace ostrelo::testing
