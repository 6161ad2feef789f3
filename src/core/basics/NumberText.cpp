// SPDX-License-Identifier: Apache-2.0
// Reading numbers with the point as decimal separator, without the locale.
#include "basics/NumberText.h"

#include <charconv>
#include <cmath>

namespace ostrelo {

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The powers of ten that a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
} // namespace

bool parseCoordinate(std::string_view text, double& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    const std::size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    std::size_t fractionDigits = 0;
    std::uint64_t mantissa = 0; // the digits as one integer, while there are at most 19
    while (i < n && isDigit(text[i])) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++i, ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
            ++i, ++digits, ++fractionDigits;
        }
    }
    if (digits == 0)
        return false;
    bool hasExponent = false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        hasExponent = true;
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < n && isDigit(text[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    const std::size_t numberEnd = i;
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return false;
    // from_chars takes neither a leading '+' nor the locale into account.
    std::size_t first = start;
    if (text[first] == '+')
        ++first;
    if (first < numberEnd && (text[first] == '+' || text[first] == '-') && first != start)
        return false;
    // Most coordinates are short decimals: their digits and the power of ten are exact doubles, so one
    // division gives the correctly rounded value, the very number from_chars gives, at a fraction of
    // its cost.
    if (!hasExponent && digits <= 19 && mantissa <= (std::uint64_t(1) << 53) && fractionDigits <= 22) {
        const double magnitude = static_cast<double>(mantissa) / exactPowersOfTen[fractionDigits];
        value = text[start] == '-' ? -magnitude : magnitude;
        return true;
    }
    double parsed = 0;
    auto result = std::from_chars(text.data() + first, text.data() + numberEnd, parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + numberEnd || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool parseFlag(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    if (i >= text.size())
        return false;
    std::int32_t parsed = 0;
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), parsed, 10);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

} // namespace ostrelo
