// SPDX-License-Identifier: Apache-2.0
// Scanning a drawing's handles and writing new ones.
#include "drawing/Handles.h"

#include <charconv>
#include <cstring>

namespace ostrelo {

// Turns handle text into numbers and back, and gathers a drawing's highest handle and its seed
// line in one pass. scanHandles passes pair after pair to scanHandle, which reads the value
// through parseHandle and updates the caller's HandleScan. In the other direction, formatHandle
// copies the text that handleText builds in its own buffer.
bool parseHandle(std::string_view trimmed, std::uint64_t& value) {
    if (trimmed.empty() || trimmed.size() > 16)
        return false;
    for (char c : trimmed) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    std::uint64_t parsed = 0;
    auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), parsed, 16);
    if (result.ec != std::errc() || result.ptr != trimmed.data() + trimmed.size())
        return false;
    value = parsed;
    return true;
}

HandleText handleText(std::uint64_t handle) {
    HandleText text;
    char* const begin = text.digits + 2; // room for the leading zeros of a one-digit handle
    auto result = std::to_chars(begin, text.digits + sizeof text.digits, handle, 16);
    char* first = begin;
    // For 10, to_chars leaves "a" at index 2; one zero goes in at index 1, giving "0A" after the
    // case change.
    while (result.ptr - first < 2)
        *--first = '0';
    text.size = static_cast<std::uint8_t>(result.ptr - first);
    for (char* c = first; c != result.ptr; ++c)
        if (*c >= 'a' && *c <= 'f')
            *c = static_cast<char>(*c - 'a' + 'A');
    // The text must start at digits[0], where text() reads it; source and target can overlap,
    // hence memmove.
    std::memmove(text.digits, first, text.size);
    return text;
}

std::string formatHandle(std::uint64_t handle) {
    return std::string(handleText(handle).text());
}

void scanHandle(HandleScan& scan, const ReadPair& pair, bool afterSeedName) {
    if (!pair.is(groupcode::Handle))
        return;
    std::uint64_t handle = 0;
    if (parseHandle(pair.trimmedValue, handle)) {
        scan.found = true;
        if (handle > scan.highest)
            scan.highest = handle;
    }
    // The first seed line is kept even when its value does not parse.
    if (afterSeedName && !scan.hasSeed) {
        scan.hasSeed = true;
        scan.seedValue = pair.pair.value;
    }
}

HandleScan scanHandles(const DxfText& text) {
    HandleScan scan;
    PairReader reader(text);
    bool afterSeedName = false;
    while (!reader.atEnd()) {
        const ReadPair pair = reader.read();
        scanHandle(scan, pair, afterSeedName);
        // Set after the scan, so the flag describes the previous pair only.
        afterSeedName = pair.is(groupcode::HeaderVariable, "$HANDSEED");
    }
    return scan;
}

} // namespace ostrelo
