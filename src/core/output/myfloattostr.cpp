// SPDX-License-Identifier: Apache-2.0
// Number text for values the program computes.
#include "output/myfloattostr.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ostrelo {

namespace {

// The general text of a number: 15 significant digits (the 16th of an 18-digit expansion decides,
// halves up), then fixed or scientific notation by the exponent.
std::string generalText(long double v) {
    if (!std::isfinite(v))
        return "0";
    if (v == 0)
        return "0";
    char buffer[64];
    // A number that a double holds exactly takes the double's conversion: the same digits (both are
    // the exact expansion, rounded half to even), several times faster than the extended one.
    const double asDouble = static_cast<double>(v);
    const auto result =
        static_cast<long double>(asDouble) == v
            ? std::to_chars(buffer, buffer + sizeof buffer, asDouble, std::chars_format::scientific, 17)
            : std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 17);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // text is d.ddddddddddddddddde[+-]xx: 18 significant digits.
    std::string digits;
    digits += text[0];
    std::size_t ePosition = text.find('e');
    digits.append(text.substr(2, ePosition - 2));
    int exponent = 0;
    std::string_view exponentText = text.substr(ePosition + 1);
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    int E = exponent + 1; // v = 0.d1d2... x 10^E

    std::string rounded = digits.substr(0, 15);
    if (digits[15] >= '5') {
        int i = 14;
        while (i >= 0 && rounded[i] == '9')
            rounded[i--] = '0';
        if (i >= 0) {
            ++rounded[i];
        } else {
            rounded.insert(rounded.begin(), '1');
            rounded.pop_back();
            ++E;
        }
    }
    while (!rounded.empty() && rounded.back() == '0')
        rounded.pop_back();
    if (rounded.empty())
        return "0";

    std::string out;
    if (negative)
        out += '-';
    if (E >= -3 && E <= 15) {
        if (E <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-E), '0');
            out += rounded;
        } else {
            const std::size_t whole = static_cast<std::size_t>(E);
            if (rounded.size() <= whole) {
                out += rounded;
                out.append(whole - rounded.size(), '0');
            } else {
                out.append(rounded, 0, whole);
                out += '.';
                out.append(rounded, whole);
            }
        }
    } else {
        out += rounded[0];
        if (rounded.size() > 1) {
            out += '.';
            out.append(rounded, 1);
        }
        out += 'E';
        out += std::to_string(E - 1);
    }
    return out;
}

} // namespace

std::string myfloattostr(double d, const DecimalLimit& limit) {
    if (!limit.LimitDecimalCheckchecked)
        return generalText(d);
    const int n = limit.LimitDecimalEdvalue;
    if (n <= 0)
        return generalText(std::trunc(static_cast<long double>(d)));
    // The scale is computed in single precision (exact up to 10 decimals), the product and the quotient
    // in extended precision.
    const float scale = std::pow(10.0f, static_cast<float>(n));
    if (!std::isfinite(scale))
        return generalText(d); // more decimals than a double holds: nothing to cut
    const long double product = static_cast<long double>(d) * static_cast<long double>(scale);
    // A product beyond 64 bits is cut with truncl instead of a 64-bit integer: the same cut, without
    // the undefined conversion.
    constexpr long double limit64 = 9223372036854775808.0L; // 2^63
    long double cut;
    if (std::fabs(product) < limit64)
        cut = static_cast<long double>(static_cast<std::int64_t>(product));
    else
        cut = std::trunc(product);
    return generalText(cut / static_cast<long double>(scale));
}

} // namespace ostrelo
