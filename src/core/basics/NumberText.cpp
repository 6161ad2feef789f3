// SPDX-License-Identifier: Apache-2.0
// Reading numbers with the point as decimal separator, without the locale.
#include "basics/NumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ostrelo {

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The powers of ten up to the eight digits after a point that a word holds.
constexpr std::uint64_t exactIntegerPowersOfTen[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
// The powers of ten that a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

std::uint64_t loadWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

constexpr std::uint64_t everyByte(unsigned char c) {
    return std::uint64_t(0x0101010101010101) * c;
}

// Whether all eight bytes of a word are the characters 0 to 9.
bool allDigits(std::uint64_t word) {
    return (word & everyByte(0xF0)) == everyByte('0') &&
           ((word + everyByte(0x06)) & everyByte(0xF0)) == everyByte('0');
}

// The number that eight digit characters make, the first (the lowest byte) the most significant.
std::uint64_t eightDigits(std::uint64_t word) {
    word -= everyByte('0');
    word = word * 10 + (word >> 8);
    return (((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
}

// Digits, a point and digits, 8 to 16 characters with the point among the first eight and at most
// eight digits after it: the mantissa (the digits as one integer) and the count of digits after the
// point, read as two words, one from each end; false for anything else.
bool pointedDigits(const char* begin, const char* end, std::uint64_t& mantissa, std::size_t& fractionDigits) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    if (size < 8 || size > 16)
        return false;
    const std::uint64_t head = loadWord(begin);
    const std::uint64_t points = head ^ everyByte('.');
    const std::uint64_t pointBits = (points - everyByte(1)) & ~points & everyByte(0x80);
    if (pointBits == 0)
        return false;
    // The lowest bit marks the first point; a borrow can only mark bytes above it.
    const std::size_t integerDigits = static_cast<std::size_t>(std::countr_zero(pointBits)) / 8;
    fractionDigits = size - integerDigits - 1;
    if (fractionDigits > 8)
        return false;
    // The integer digits, moved to the word's top so that the bytes below read as leading zeros.
    std::uint64_t integerPart = 0;
    if (integerDigits > 0) {
        const unsigned shift = static_cast<unsigned>(8 - integerDigits) * 8;
        const std::uint64_t word = head << shift | (everyByte('0') >> (64 - shift));
        if (!allDigits(word))
            return false;
        integerPart = eightDigits(word);
    }
    // The fraction digits are the last word's top bytes; those below them read as leading zeros.
    std::uint64_t fractionPart = 0;
    if (fractionDigits > 0) {
        const unsigned shift = static_cast<unsigned>(8 - fractionDigits) * 8;
        const std::uint64_t below = shift == 0 ? 0 : ~std::uint64_t(0) >> (64 - shift);
        const std::uint64_t word = (loadWord(end - 8) & ~below) | (everyByte('0') & below);
        if (!allDigits(word))
            return false;
        fractionPart = eightDigits(word);
    }
    mantissa = integerPart * exactIntegerPowersOfTen[fractionDigits] + fractionPart;
    return true;
}

} // namespace

bool parseCoordinate(std::string_view text, double& value) {
    // The common coordinate first, in one pass without blanks or exponent: an optional minus, digits
    // with at most one point among them, nothing else. Its mantissa and its count of fraction digits
    // are the very ones the full reading below finds, and they go into the same division, so the value
    // is the same bit for bit; whatever this pass cannot take goes on to the full reading. The full
    // reading tests each character up to four times; this pass once, and most coordinates (8 to 16
    // characters) as two words without a loop. Reading the pairs of a 50 MB drawing of straight outlines
    // and their x and y, one core of the 15-core build machine: 860 MB/s with the full reading alone,
    // 955 MB/s with the one pass, 1,000 MB/s with the words (alone, on the same coordinates one after
    // the other: 7.3, 6.2 and 6.6 ns a coordinate, the loop's branches learnt better there).
    if (!text.empty() && text.size() <= 20) {
        const char* p = text.data();
        const char* const end = p + text.size();
        const bool negative = *p == '-';
        p += negative;
        const char* const digitsBegin = p;
        std::uint64_t wordMantissa = 0;
        std::size_t wordFractionDigits = 0;
        if (pointedDigits(p, end, wordMantissa, wordFractionDigits)) {
            if (wordMantissa <= (std::uint64_t(1) << 53)) {
                const double magnitude =
                    static_cast<double>(wordMantissa) / exactPowersOfTen[wordFractionDigits];
                value = negative ? -magnitude : magnitude;
                return true;
            }
            return parseCoordinateInFull(text, value);
        }
        const char* point = nullptr;
        std::uint64_t mantissa = 0; // at most 20 characters: at most 19 digits after a sign or point
        for (; p != end; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
            if (digit < 10)
                mantissa = mantissa * 10 + digit;
            else if (*p == '.' && !point)
                point = p;
            else
                break;
        }
        if (p == end) {
            const std::size_t fractionDigits = point ? static_cast<std::size_t>(end - point - 1) : 0;
            const std::size_t digits = static_cast<std::size_t>(end - digitsBegin) - (point ? 1 : 0);
            if (digits != 0 && digits <= 19 && mantissa <= (std::uint64_t(1) << 53) && fractionDigits <= 22) {
                const double magnitude = static_cast<double>(mantissa) / exactPowersOfTen[fractionDigits];
                value = negative ? -magnitude : magnitude;
                return true;
            }
        }
    }
    return parseCoordinateInFull(text, value);
}

bool parseCoordinateInFull(std::string_view text, double& value) {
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
