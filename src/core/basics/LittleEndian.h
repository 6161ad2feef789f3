// SPDX-License-Identifier: Apache-2.0
// 32-bit integers as translate.dat and options.dat store them: four bytes, the lowest first.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace ostrelo {

// Reads four bytes; false (the value untouched) when the stream ends first.
inline bool readInt32(std::istream& file, std::int32_t& value) {
    unsigned char bytes[4];
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return false;
    const std::uint32_t bits = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                               std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    value = static_cast<std::int32_t>(bits);
    return true;
}

inline void appendInt32(std::string& bytes, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((bits >> shift) & 0xFFu));
}

} // namespace ostrelo
