// SPDX-License-Identifier: Apache-2.0
// Entity handles: the highest one of a drawing, the header's handle seed, and the text of new handles.
#pragma once

#include "drawing/DxfText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrelo {

// What a scan of every pair of a drawing finds about its handles.
struct HandleScan {
    std::uint64_t highest = 0; // the highest group 5 value anywhere: header seed, tables, blocks, entities
    bool found = false;        // some group 5 pair holds a handle: the drawing uses handles at all
    bool hasSeed = false;
    TextLine seedValue; // the value line of the header's $HANDSEED (when hasSeed)
};

// Reads every pair from the start of `text`.
HandleScan scanHandles(const DxfText& text);

// Takes one pair into the scan; `afterSeedName` tells whether the pair before it named $HANDSEED.
void scanHandle(HandleScan& scan, const ReadPair& pair, bool afterSeedName);

// A handle: one to sixteen hexadecimal digits in either case, nothing else (no sign, no prefix). On
// failure `value` keeps what it held.
bool parseHandle(std::string_view trimmed, std::uint64_t& value);

// Upper-case hexadecimal with at least two digits: 10 gives "0A", 689 gives "2B1".
std::string formatHandle(std::uint64_t handle);

// The same text in a small buffer of its own, for writers that give out a handle per entity without an
// allocation each.
struct HandleText {
    char digits[18]; // sixteen digits, and room for two leading zeros
    std::uint8_t size = 0;
    std::string_view text() const { return {digits, size}; }
};
HandleText handleText(std::uint64_t handle);

} // namespace ostrelo
