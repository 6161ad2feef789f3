// SPDX-License-Identifier: Apache-2.0
// Copying input lines with their line ends made CR LF.
#include "output/OutputText.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace ostrelo {
namespace {

// The rule, a byte at a time: an LF without a CR before it (within the bytes copied) gets one, and a last
// line without an LF is ended by CR LF.
std::string withCrLf(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out += '\r';
        out += bytes[i];
    }
    if (!bytes.empty() && bytes.back() != '\n')
        out += "\r\n";
    return out;
}

// Random runs of lines ended by LF, CR LF, a lone CR, or nothing, long enough to cross the copy's
// 16-byte steps and 64 KB blocks at every kind of byte; kept whole and handed to a sink in pieces.
TEST(OutputText, copiesLinesWithEveryLineEndMadeCrLf) {
    std::mt19937 random(20261216);
    const std::string alphabet = "\n\n\r\r\r0a ";
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = round < 200 ? random() % 200 : random() % 300000;
        std::string bytes(size, 'x');
        for (char& c : bytes)
            c = alphabet[random() % alphabet.size()];
        DxfText text;
        text.borrow(bytes);
        const std::size_t begin = size == 0 ? 0 : random() % (size / 4 + 1);
        const std::string expected = withCrLf(bytes.substr(begin));

        OutputText held;
        held.copyLines(text, begin, size);
        EXPECT_EQ(held.take(), expected) << "round " << round;

        std::string streamed;
        OutputText sunk;
        sunk.streamTo([&](std::string_view piece) {
            streamed.append(piece);
            return true;
        });
        sunk.copyLines(text, begin, size);
        EXPECT_TRUE(sunk.finish());
        EXPECT_EQ(streamed, expected) << "round " << round;
    }
}

// A line of a piece or more (a layer name of 100 MB, written once per VERTEX) goes to the sink as it
// stands, never copied into the text, which would grow as large as the line; the bytes are the same.
TEST(OutputText, handsALongLineToTheSinkWithoutCopyingIt) {
    const std::string longLine(OutputText::sinkPiece * 3 / 2, 'L');
    std::string streamed;
    bool handedAsItStands = false;
    OutputText sunk;
    sunk.streamTo([&](std::string_view piece) {
        handedAsItStands = handedAsItStands || piece.data() == longLine.data();
        streamed.append(piece);
        return true;
    });
    sunk.writeLine(" 8");
    sunk.writeLine(longLine);
    sunk.writeLine(" 10");
    EXPECT_TRUE(sunk.finish());
    EXPECT_TRUE(handedAsItStands);
    EXPECT_EQ(streamed, " 8\r\n" + longLine + "\r\n 10\r\n");

    OutputText held;
    held.writeLine(longLine);
    EXPECT_EQ(held.take(), longLine + "\r\n") << "kept whole without a sink";
}

// The room written over is never part of the text: storage reused from an earlier output, full of its
// bytes, text() asked between writes, and pieces handed to a sink all give the lines written, each
// once, in order.
TEST(OutputText, writesOverItsRoomWithoutShowingIt) {
    std::mt19937 random(20270102);
    const std::string input = "a\nbb\r\nccc\n";
    DxfText text;
    text.borrow(input);
    for (int round = 0; round < 50; ++round) {
        const bool sunk = round % 2 == 1;
        std::string streamed;
        OutputText out;
        if (sunk)
            out.streamTo([&](std::string_view piece) {
                streamed.append(piece);
                return true;
            });
        else
            out.reuse(std::string(random() % 5000, '#'));
        std::string expected;
        std::string seen;
        const int writes = static_cast<int>(random() % 3000);
        for (int k = 0; k < writes; ++k) {
            switch (random() % 4) {
            case 0: {
                const std::string line(random() % 700, static_cast<char>('A' + k % 26));
                out.writeLine(line);
                expected += line + "\r\n";
                break;
            }
            case 1:
                out.copyLines(text, 0, input.size());
                expected += "a\r\nbb\r\nccc\r\n";
                break;
            case 2: {
                // Now and then text as large as a converted stretch, which a sink takes as it stands.
                const std::string made =
                    random() % 40 == 0 ? std::string(random() % (OutputText::sinkPiece / 2), 'm') : "made";
                out.writeText(made);
                expected += made;
                break;
            }
            default:
                if (!sunk) {
                    EXPECT_EQ(out.text(), expected) << "round " << round << ", write " << k;
                }
                break;
            }
        }
        if (sunk) {
            EXPECT_TRUE(out.finish());
            EXPECT_EQ(streamed, expected) << "round " << round;
        } else {
            EXPECT_EQ(out.take(), expected) << "round " << round;
        }
    }
}

} // namespace
} // namespace ostrelo
