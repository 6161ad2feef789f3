// SPDX-License-Identifier: Apache-2.0
// Tests of the UTF-16 to UTF-8 conversion used for texts on the command line, and of the way back.
#include "localisation/TextEncoding.h"

#include <gtest/gtest.h>

namespace ostrelo {
namespace {

struct EncodingCase {
    const char* name;
    std::u16string text;
    std::string utf8;
};

class ToUtf8 : public ::testing::TestWithParam<EncodingCase> {};

// clang-format off
const EncodingCase encodingCases[] = {
    {"empty",              u"",                 ""},
    {"ascii",              u"convert1",         "convert1"},
    {"umlaut",             u"\u00DCbersetzen",  "\xC3\x9C" "bersetzen"},
    {"threeBytes",         u"\u20AC",           "\xE2\x82\xAC"},
    {"surrogatePair",      u"\U0001F600",       "\xF0\x9F\x98\x80"},
    {"loneHighSurrogate",  u"a\xD83D" u"b",     "a\xEF\xBF\xBD" "b"},
    {"loneLowSurrogate",   u"\xDE00",           "\xEF\xBF\xBD"},
    {"zeroUnit",           std::u16string(1, u'\0'), std::string(1, '\0')},
};
// clang-format on

TEST_P(ToUtf8, givesTheUtf8Bytes) {
    EXPECT_EQ(toUtf8(GetParam().text), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, ToUtf8, ::testing::ValuesIn(encodingCases), [](const auto& info) {
    return std::string(info.param.name);
});

// Every valid text comes back as it was; the lone surrogates were replaced on the way there already.
TEST_P(ToUtf8, comesBackFromUtf8) {
    const std::u16string& text = GetParam().text;
    const std::u16string back = fromUtf8(GetParam().utf8);
    if (std::string_view(GetParam().name).starts_with("lone"))
        EXPECT_NE(back.find(u'\xFFFD'), std::u16string::npos);
    else
        EXPECT_EQ(back, text);
}

// Bytes that are no UTF-8 become U+FFFD, one for each byte that starts no valid sequence.
TEST(FromUtf8, replacesWhatIsNoUtf8) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    for (const Case& c : {Case{"a\x80"
                               "b",
                               u"a\xFFFD"
                               u"b"},
                          Case{"\xC3", u"\xFFFD"},                               // cut short at the end
                          Case{"\xC0\xAF", u"\xFFFD\xFFFD"},                     // overlong '/'
                          Case{"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},           // a surrogate
                          Case{"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"}, // beyond U+10FFFF
                          Case{"\xC3"
                               "a",
                               u"\xFFFD"
                               u"a"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(fromUtf8(c.bytes), c.text);
    }
}

} // namespace
} // namespace ostrelo
