// SPDX-License-Identifier: Apache-2.0
// The shortcut for common coordinates gives what the full reading gives, bit for bit, or leaves it the text.
#include "basics/NumberText.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace ostrelo {
namespace {

// Both readings of `text` agree: both convert or neither does, to the same bits, and a failure leaves
// the value as it was.
void expectSameReading(const std::string& text) {
    double shortcut = 42;
    double full = 42;
    const bool shortcutConverts = parseCoordinate(text, shortcut);
    const bool fullConverts = parseCoordinateInFull(text, full);
    ASSERT_EQ(shortcutConverts, fullConverts) << '"' << text << '"';
    ASSERT_EQ(std::memcmp(&shortcut, &full, sizeof shortcut), 0)
        << '"' << text << "\" " << shortcut << " against " << full;
}

TEST(CoordinateShortcut, readsTheLimitsAsTheFullReading) {
    // clang-format off
    const std::vector<std::string> texts = {
        // the mantissa around 2^53: up to it exact, beyond it rounded by the full reading
        "9007199254740992",      "9007199254740993",      "900719925474099.2",    "900719925474099.3",
        "-9007199254740993",     "0.9007199254740991",    "0.9007199254740993",   "9007199254740992.0",
        // 15 to 17 significant digits and 19 to 20 characters
        "123456789012345",       "1234567890123456",      "12345678901234567",    "1234567890123456789",
        "12345678901234567890",  "-1234567890123456789",  "-.123456789012345678", "0.0000000000000000001",
        "99999999999999999999",  "18446744073709551615",  "18446744073709551616", ".99999999999999999999",
        // the powers of ten: 10^22 still exact, 10^23 not
        "1.0000000000000000000", "0.0000000000000000000001", "0.00000000000000000000001", "1.0000000000000000000001",
        "0.000000000000000000001", "4.35",               "0.1",                  "0.3",
        // 8 to 16 characters, read as a word from each end: the point at each end of the first word
        "1234567.12345678",      "-1234567.12345678",     "12345678.1234567",     "1234567.123456789",
        ".1234567",              "1234567.",              "-.1234567",            ".12345678",
        "0000000.00000000",      "9999999.99999999",      "9999999.9999999",      "1.2345678",
        "12.3.4567",             "1234.56a8",             "1234/567.8",           "123:.5678",
        "1234567.1234567 ",      " 1234567.1234567",      "1234567.1234567\n",    "12345.67e+9",
        // signs, zeros, points
        "-0.0",                  "-.0",                   "0.",                   "-0",
        "5.",                    ".5",                    "-.5",                  "-5.",
        "0",                     "00000000000000000000",  "-0000000000000000000", "000000000000000000001",
        // what the shortcut leaves to the full reading or refuses with it
        "",                      "-",                     ".",                    "-.",
        "+1.5",                  " 1.5",                  "1.5 ",                 "1..5",
        "1.5.",                  "--1",                   "-+1",                  "1e3",
        "1.5E-1",                "1-",                    "1,5",                  "\t1",
        "1\r",                   "nan",                   "inf",                  "0x10",
        std::string("1\0", 2),   "1e999",                 "1.7976931348623157e308", "123456789012345678901.5",
    };
    // clang-format on
    for (const std::string& text : texts)
        expectSameReading(text);
}

// Short random texts of the characters a coordinate is made of, most of them shaped like one.
TEST(CoordinateShortcut, readsRandomTextsAsTheFullReading) {
    std::mt19937_64 random(22);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    static constexpr char alphabet[] = "0123456789.-+ eE";
    std::string text;
    for (int round = 0; round < 2000000; ++round) {
        text.clear();
        if (below(4) == 0) {
            // any mix of the characters
            const unsigned length = below(24);
            for (unsigned k = 0; k < length; ++k)
                text += alphabet[below(sizeof alphabet - 1)];
        } else {
            // a sign, digits with a point among them, and now and then something after
            text += below(3) == 0 ? "-" : "";
            const unsigned digits = 1 + below(21);
            const unsigned point = below(digits + 2); // digits + 1: no point
            for (unsigned d = 0; d < digits; ++d) {
                if (d == point)
                    text += '.';
                text += static_cast<char>('0' + (below(4) == 0 ? 0 : below(10)));
            }
            if (point == digits)
                text += '.';
            if (below(16) == 0)
                text += alphabet[below(sizeof alphabet - 1)];
        }
        expectSameReading(text);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace ostrelo
