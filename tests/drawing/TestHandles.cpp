// SPDX-License-Identifier: Apache-2.0
// Handles: reading, writing, and the scan for the highest one and the header's seed.
#include "drawing/Handles.h"

#include <gtest/gtest.h>

using namespace ostrelo;

TEST(Handles, formatsUpperCaseWithAtLeastTwoDigits) {
    EXPECT_EQ(formatHandle(10), "0A");
    EXPECT_EQ(formatHandle(689), "2B1");
    // The largest 64-bit value needs sixteen digits, the longest text a handle can have.
    EXPECT_EQ(formatHandle(0xFFFFFFFFFFFFFFFFull), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(formatHandle(0), "00");
    EXPECT_EQ(handleText(0x2B1).text(), "2B1");
}

TEST(Handles, readsHexadecimalDigitsOnly) {
    std::uint64_t value = 7;
    EXPECT_TRUE(parseHandle("2b0", value));
    EXPECT_EQ(value, 0x2B0u);
    // The last text has seventeen digits, one more than 64 bits can hold.
    for (const char* bad : {"", "0x10", "-1", "+1", "12G", "1 2", "11112222333344445"})
        EXPECT_FALSE(parseHandle(bad, value)) << bad;
    // A refused text leaves the value alone: it is still the 2B0 of the successful call.
    EXPECT_EQ(value, 0x2B0u);
}

TEST(Handles, scanFindsTheHighestHandleAndTheSeed) {
    DxfText text;
    text.assign(
        "  0\nSECTION\n  2\nHEADER\n  9\n$HANDSEED\n  5\n2B0\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
        "  0\nLINE\n  5\n1F\n  0\nLINE\n  5\n2A0\n  5\nnot hex\n  0\nENDSEC\n");
    const HandleScan scan = scanHandles(text);
    // The seed counts too: 2B0 is above the LINE handles 1F and 2A0, and "not hex" is passed over.
    EXPECT_EQ(scan.highest, 0x2B0u);
    ASSERT_TRUE(scan.hasSeed);
    EXPECT_EQ(text.line(scan.seedValue), "2B0");
}
