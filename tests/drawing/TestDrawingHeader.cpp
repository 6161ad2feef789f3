// SPDX-License-Identifier: Apache-2.0
// DrawingHeader: the units and the extent a header names, read before a conversion.
#include "drawing/DrawingHeader.h"

#include <gtest/gtest.h>
#include <string>

namespace ostrelo {
namespace {

std::string header(const std::string& variables) {
    return "  0\r\nSECTION\r\n  2\r\nHEADER\r\n" + variables +
           "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" +
           "  0\r\nLINE\r\n  9\r\n$INSUNITS\r\n 70\r\n5\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

TEST(DrawingHeader, readsUnitsAndExtent) {
    const DrawingHeader read =
        readDrawingHeaderText(header("  9\n$INSUNITS\n 70\n     1\n  9\n$EXTMIN\n 10\n-5.0\n"
                                     " 20\n2\n 30\n0\n  9\n$EXTMAX\n 10\n15\n 20\n7.5\n"));
    ASSERT_TRUE(read.insunits);
    EXPECT_EQ(*read.insunits, 1);
    ASSERT_TRUE(read.extent);
    EXPECT_EQ(read.extent->minX, -5.0);
    EXPECT_EQ(read.extent->maxY, 7.5);
    EXPECT_EQ(read.extent->size(), 20.0);
}

TEST(DrawingHeader, pairsAfterTheHeaderAreNotRead) {
    // The entities' "$INSUNITS" text after the header's end names nothing.
    const DrawingHeader read = readDrawingHeaderText(header("  9\n$ACADVER\n  1\nAC1015\n"));
    EXPECT_FALSE(read.insunits);
    EXPECT_FALSE(read.extent);
}

TEST(DrawingHeader, invertedExtentOfAnEmptyDrawingSaysNothing) {
    const DrawingHeader read = readDrawingHeaderText(
        header("  9\n$EXTMIN\n 10\n1e20\n 20\n1e20\n  9\n$EXTMAX\n 10\n-1e20\n 20\n-1e20\n"));
    EXPECT_FALSE(read.extent);
}

TEST(DrawingHeader, drawingWithoutHeaderOrFileGivesNothing) {
    EXPECT_FALSE(readDrawingHeaderText(std::string("  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n")).insunits);
    EXPECT_FALSE(readDrawingHeaderText(std::string()).insunits);
    EXPECT_FALSE(readDrawingHeader(std::filesystem::path("/nonexistent/drawing.dxf")).insunits);
}

TEST(DrawingHeader, toleranceIsLargeAboveAHundredthOfTheExtent) {
    const DrawingExtent extent{0, 0, 10, 4};
    EXPECT_FALSE(toleranceIsLargeFor(0.1, extent));
    EXPECT_TRUE(toleranceIsLargeFor(0.10001, extent));
    EXPECT_FALSE(toleranceIsLargeFor(1.0, DrawingExtent{3, 3, 3, 3})); // a point has no size to compare
}

} // namespace
} // namespace ostrelo
