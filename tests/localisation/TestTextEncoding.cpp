// Tests of the UTF-16 to UTF-8 conversion used for texts on the command line.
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

} // namespace
} // namespace ostrelo
