// SPDX-License-Identifier: Apache-2.0
// translate.dat files put together byte by byte, for tests of damaged and unusual tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelo::testing {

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

} // namespace ostrelo::testing
