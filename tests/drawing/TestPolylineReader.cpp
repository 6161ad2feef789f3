// SPDX-License-Identifier: Apache-2.0
// The polyline reader: which entities become records, and which pairs land in which list.
#include "DxfLines.h"

#include "drawing/PolylineReader.h"

#include <charconv>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace ostrelo;
using ostrelo::testing::dxf;

namespace {

// The bytes are copied into the Drawing before LoadDxf runs on it. The text has to stay with the
// records, because the pairs found by the reader are turned back into strings through that same
// text.
Drawing load(const std::string& bytes) {
    Drawing drawing;
    drawing.text.assign(bytes);
    LoadDxf(drawing);
    return drawing;
}

// Resolves each pair into two strings, the code line and then the value line. The pairs must come
// from d, since they mean nothing in another Drawing's text. Padding is kept, so "  0" and "0"
// compare as different.
std::vector<std::string> lines(const Drawing& d, const std::vector<GroupPair>& pairs) {
    std::vector<std::string> out;
    for (const GroupPair& p : pairs) {
        out.emplace_back(d.text.line(p.code));
        out.emplace_back(d.text.line(p.value));
    }
    return out;
}

// A vertex holds no pairs of its own: v.code gives a first index and a count in vertexPairs, which
// the vertices of a drawing share. This cuts out that range and resolves it.
std::vector<std::string> vertexLines(const Drawing& d, const Tmypoi& v) {
    std::vector<GroupPair> pairs(d.vertexPairs.begin() + v.code.first,
                                 d.vertexPairs.begin() + v.code.first + v.code.count);
    return lines(d, pairs);
}

// The LINE comes first so that its layer and x pairs would show up in the first polyline's lists
// if entities of other kinds were not skipped.
TEST(PolylineReader, readsLineThenPolylineThenLwpolyline) {
    Drawing d =
        load(dxf({"  0", "SECTION",    "  2", "ENTITIES", "  0", "LINE",   "  8", "0",      " 10", "1",
                  "  0", "POLYLINE",   "  8", "L",        " 70", "     0", "  0", "VERTEX", " 10", "1.5",
                  " 20", "2",          "  0", "VERTEX",   " 10", "3",      " 20", "4",      " 42", "0.5",
                  "  0", "VERTEX",     " 10", "5",        " 20", "6",      "  0", "SEQEND", "  8", "L",
                  "  0", "LWPOLYLINE", " 90", "4",        " 10", "0",      " 20", "0",      " 10", "1",
                  " 20", "0",          " 10", "2",        " 20", "1",      " 10", "3",      " 20", "3",
                  "210", "0",          "220", "0",        "230", "1",      "  0", "ENDSEC", "  0", "EOF"}));
    // ASSERT ends the test here on a wrong count, so the indexing of polys below stays in range.
    ASSERT_EQ(d.anzpoly, 2);
    const tpoly& p = d.polys[0];
    EXPECT_EQ(p.anzp, 3);
    // The header list runs from the entity's own pair up to the first VERTEX. SEQEND and the pairs
    // behind it go to code2 instead.
    EXPECT_EQ(lines(d, p.code), (std::vector<std::string>{"  0", "POLYLINE", "  8", "L", " 70", "     0"}));
    EXPECT_EQ(lines(d, p.code2), (std::vector<std::string>{"  0", "SEQEND", "  8", "L"}));
    // A VERTEX entity's range begins with its own "  0" pair, while an LWPOLYLINE vertex further
    // down begins at its " 10" pair, having no entity line.
    EXPECT_EQ(vertexLines(d, p.ps[1]),
              (std::vector<std::string>{"  0", "VERTEX", " 10", "3", " 20", "4", " 42", "0.5"}));
    EXPECT_DOUBLE_EQ(p.ps[0].x, 1.5);
    // The 42 pair marks just the vertex it was read in; its neighbour before it stays unmarked.
    EXPECT_TRUE(p.ps[1].hasInputBulge);
    EXPECT_FALSE(p.ps[0].hasInputBulge);

    const tpoly& lw = d.polys[1];
    EXPECT_EQ(lw.kind, PolylineKind::LwPolyline);
    EXPECT_EQ(lw.anzp, 4);
    EXPECT_TRUE(lw.code2.empty());
    // The LWPOLYLINE header stops before the first " 10", because that pair already belongs to
    // vertex 0.
    EXPECT_EQ(lines(d, lw.code), (std::vector<std::string>{"  0", "LWPOLYLINE", " 90", "4"}));
    // Pairs after the last vertex stay with it.
    EXPECT_EQ(vertexLines(d, lw.ps[3]),
              (std::vector<std::string>{" 10", "3", " 20", "3", "210", "0", "220", "0", "230", "1"}));
    // This polyline is open, so its end point is the last vertex, (3, 3).
    EXPECT_DOUBLE_EQ(lw.rausx, 3);
    EXPECT_DOUBLE_EQ(lw.reiny, 0);
}

// The two inputs differ in one pair: the second has 70 / 0 inside its last vertex. That later
// value overrides the 1 from the header, so a 70 counts wherever it stands in the polyline.
TEST(PolylineReader, closedFlagIsTheLastSeventyRead) {
    std::string closed =
        dxf({"0",  "SECTION", "2", "ENTITIES", "0",  "POLYLINE", "70", "1",      "0", "VERTEX",
             "10", "1",       "0", "VERTEX",   "10", "2",        "0",  "SEQEND", "0", "ENDSEC"});
    std::string reopened =
        dxf({"0", "SECTION", "2",      "ENTITIES", "0", "POLYLINE", "70", "1", "0",      "VERTEX", "10",
             "1", "0",       "VERTEX", "10",       "2", "70",       "0",  "0", "SEQEND", "0",      "ENDSEC"});
    Drawing a = load(closed);
    ASSERT_EQ(a.anzpoly, 1);
    EXPECT_TRUE(a.polys[0].isclosed);
    EXPECT_DOUBLE_EQ(a.polys[0].rausx, 1); // closed: the end point is the first vertex
    EXPECT_EQ(a.polys[0].headerFlags, 1);
    Drawing b = load(reopened);
    EXPECT_FALSE(b.polys[0].isclosed);
    // Open again, so the end point moves from the first vertex, x = 1, to the last, x = 2.
    EXPECT_DOUBLE_EQ(b.polys[0].rausx, 2);

    Drawing lw = load(dxf({"0",
                           "SECTION",
                           "2",
                           "ENTITIES",
                           "0",
                           "LWPOLYLINE",
                           "70",
                           "1",
                           "10",
                           "1",
                           "20",
                           "1",
                           "10",
                           "2",
                           "20",
                           "2",
                           "0",
                           "ENDSEC"}));
    EXPECT_FALSE(lw.polys[0].isclosed); // the LWPOLYLINE's flag is not taken as closed
    // The flag value is still recorded, even though it does not set isclosed.
    EXPECT_EQ(lw.polys[0].headerFlags, 1);
}

// One input file with the counts expected from it. The name becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores. The vertices list holds one count
// per polyline, in file order; a shorter list leaves the remaining polylines unchecked.
struct CountCase {
    const char* name;
    std::string bytes;
    int polylines;
    std::vector<int> vertices;
};

class PolylineCountTest : public ::testing::TestWithParam<CountCase> {};

// In lastPairEndsPolylineAndStartsNext, the final 0 / LWPOLYLINE closes a polyline with one vertex
// and opens another with none, hence 2 polylines and {1, 0}.
TEST_P(PolylineCountTest, findsThePolylines) {
    const CountCase& c = GetParam();
    Drawing d = load(c.bytes);
    ASSERT_EQ(d.anzpoly, c.polylines);
    for (std::size_t i = 0; i < c.vertices.size(); ++i)
        EXPECT_EQ(d.polys[i].anzp, c.vertices[i]) << "polyline " << i;
}

// clang-format off
const CountCase countCases[] = {
    {"blocksAreNotRead", dxf({"0", "SECTION", "2", "BLOCKS", "0", "POLYLINE", "0", "VERTEX", "10", "1", "0", "SEQEND",
                              "0", "ENDSEC"}), 0, {}},
    {"lowerCaseIsNotAPolyline", dxf({"0", "SECTION", "2", "ENTITIES", "0", "polyline", "0", "ENDSEC"}), 0, {}},
    {"twoPolylinesWithoutSeqend", dxf({"0", "SECTION", "2", "ENTITIES", "0", "POLYLINE", "0", "VERTEX", "10", "1",
                                       "0", "POLYLINE", "0", "VERTEX", "10", "2", "0", "VERTEX", "10", "3",
                                       "0", "ENDSEC"}), 2, {1, 2}},
    {"emptyLwpolylineCounts", dxf({"0", "SECTION", "2", "ENTITIES", "0", "LWPOLYLINE", "90", "0", "0", "ENDSEC"}),
     1, {0}},
    {"polylineEndsWithTheFile", dxf({"0", "SECTION", "2", "ENTITIES", "0", "LWPOLYLINE", "10", "1", "20", "2"}),
     1, {1}},
    {"lastPairEndsPolylineAndStartsNext", dxf({"0", "SECTION", "2", "ENTITIES", "0", "LWPOLYLINE", "10", "1",
                                               "0", "LWPOLYLINE"}), 2, {1, 0}},
    {"crlfLines", "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLWPOLYLINE\r\n10\r\n1\r\n20\r\n2\r\n0\r\nENDSEC\r\n", 1, {1}},
    {"lwpolylineXThatDoesNotConvertMakesNoVertex", dxf({"0", "SECTION", "2", "ENTITIES", "0", "LWPOLYLINE",
                                                        "10", "1,5", "20", "2", "10", "3", "20", "4", "0", "ENDSEC"}),
     1, {1}},
    {"emptyFile", "", 0, {}},
    {"notDxfAtAll", "hello\nworld\n\x01\x02\n", 0, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, PolylineCountTest, ::testing::ValuesIn(countCases), [](const auto& info) {
    return std::string(info.param.name);
});

// In a POLYLINE the VERTEX entity makes the vertex, so a bad x does not remove it: x stays 0 and
// the pairs are kept. In an LWPOLYLINE the 10 pair makes the vertex, and there a bad x yields
// none.
TEST(PolylineReader, coordinateThatDoesNotConvertIsKeptAsRead) {
    Drawing d = load(dxf({"0",
                          "SECTION",
                          "2",
                          "ENTITIES",
                          "0",
                          "POLYLINE",
                          "0",
                          "VERTEX",
                          "10",
                          "\t5.0",
                          "20",
                          "1",
                          "0",
                          "SEQEND",
                          "0",
                          "ENDSEC"}));
    ASSERT_EQ(d.anzpoly, 1);
    EXPECT_DOUBLE_EQ(d.polys[0].ps[0].x, 0);
    // The mark sits on the polyline, not on the vertex with the bad coordinate.
    EXPECT_TRUE(d.polys[0].unreadableCoordinates);
    EXPECT_EQ(vertexLines(d, d.polys[0].ps[0]),
              (std::vector<std::string>{"0", "VERTEX", "10", "\t5.0", "20", "1"}));
}

// Each x is the vertex's index and each y the polyline's, so a vertex that landed in the wrong
// place would show in its numbers.
TEST(PolylineReader, readsThousandsOfPolylinesAndVertices) {
    std::string bytes = "0\nSECTION\n2\nENTITIES\n";
    for (int p = 0; p < 2500; ++p) {
        bytes += "0\nLWPOLYLINE\n";
        // Polyline 7 gets 5000 vertices and the others 3. The long one comes early, so the check
        // on polyline 2499 also covers records stored after it.
        for (int v = 0; v < (p == 7 ? 5000 : 3); ++v)
            bytes += "10\n" + std::to_string(v) + "\n20\n" + std::to_string(p) + "\n";
    }
    bytes += "0\nENDSEC\n";
    Drawing d = load(bytes);
    ASSERT_EQ(d.anzpoly, 2500);
    EXPECT_EQ(d.polys[7].anzp, 5000);
    EXPECT_DOUBLE_EQ(d.polys[7].ps[4999].x, 4999);
    EXPECT_DOUBLE_EQ(d.polys[2499].ps[2].y, 2499);
}

// The coordinate pairs of the vertices written as most writers write them (code "10" or " 10") are taken
// by a shorter way than codes written otherwise ("  10", "10 "): both give the same record, pairs and
// stops before a vertex past the limit, for LWPOLYLINE and POLYLINE, also for numbers that do not
// convert and coordinates before the first vertex, with LF and with CR LF line ends.
TEST(PolylineReader, readsPlainAndPaddedCoordinateCodesAlike) {
    std::mt19937_64 random(7);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const values[] = {
        "1.5", "-2.25", " 3", "4 ", "1e2", "+7", "x", "", "0.125", "-0.0", "12345678.5"};
    const char* const others[] = {"42", "40", "91", "70", "5", "0.5"};
    for (int round = 0; round < 800; ++round) {
        // Each pair once with its plain code and once with a padded one.
        const bool lw = below(2) == 0;
        std::vector<std::pair<std::string, std::string>> pairs;
        const int count = below(40);
        for (int k = 0; k < count; ++k) {
            const int kind = below(lw ? 6 : 7);
            const std::string value = values[below(std::size(values))];
            if (kind < 2)
                pairs.emplace_back("10", value);
            else if (kind < 4)
                pairs.emplace_back("20", value);
            else if (kind < 5)
                pairs.emplace_back("30", value);
            else if (kind < 6)
                pairs.emplace_back(others[below(std::size(others))], value);
            else
                pairs.emplace_back("0", "VERTEX");
        }
        if (!lw)
            pairs.emplace_back("0", "SEQEND");
        const char* const end = below(2) == 0 ? "\n" : "\r\n";
        const bool blank = below(2) == 0;
        auto text = [&](bool padded) {
            std::string bytes = std::string("0") + end + (lw ? "LWPOLYLINE" : "POLYLINE") + end;
            for (const auto& [code, value] : pairs) {
                const bool coordinate = code == "10" || code == "20" || code == "30";
                bytes += (coordinate ? (padded ? "  " : blank ? " " : "") : "") + code + end + value + end;
            }
            return bytes + "0" + end + "ENDSEC" + end;
        };
        const std::int32_t limit = 1 + below(6);
        const std::int32_t dropKept = below(limit);
        struct Read {
            std::vector<std::int32_t> held; // the record's vertices at each stop
            tpoly poly;
            std::vector<std::size_t> vertexPairs;
            std::vector<std::string> values;
            std::size_t end = 0;
        };
        auto read = [&](bool padded) {
            Read got;
            DxfText dxfText;
            dxfText.assign(text(padded));
            PairReader reader(dxfText);
            const ReadPair opening = reader.read();
            std::vector<GroupPair> vertexPairs;
            PolylineEntityReader entity(reader,
                                        opening,
                                        lw ? PolylineKind::LwPolyline : PolylineKind::Polyline,
                                        got.poly,
                                        vertexPairs);
            while (!entity.readOn(limit)) {
                got.held.push_back(got.poly.anzp);
                entity.dropVertices(got.poly.anzp - dropKept); // fewer than the limit stay
            }
            for (const Tmypoi& v : got.poly.ps)
                got.vertexPairs.push_back(v.code.count);
            for (const GroupPair& pair : vertexPairs)
                got.values.emplace_back(dxfText.line(pair.value));
            got.end = entity.end().pending ? 1 : 0;
            return got;
        };
        const Read plain = read(false);
        const Read padded = read(true);
        SCOPED_TRACE(text(false));
        EXPECT_EQ(plain.held, padded.held);
        ASSERT_EQ(plain.poly.anzp, padded.poly.anzp);
        for (std::size_t k = 0; k < plain.poly.ps.size(); ++k) {
            EXPECT_EQ(std::memcmp(&plain.poly.ps[k].x, &padded.poly.ps[k].x, sizeof(double)), 0) << k;
            EXPECT_EQ(std::memcmp(&plain.poly.ps[k].y, &padded.poly.ps[k].y, sizeof(double)), 0) << k;
            EXPECT_EQ(std::memcmp(&plain.poly.ps[k].z, &padded.poly.ps[k].z, sizeof(double)), 0) << k;
            EXPECT_EQ(plain.poly.ps[k].hasInputBulge, padded.poly.ps[k].hasInputBulge) << k;
        }
        EXPECT_EQ(plain.vertexPairs, padded.vertexPairs);
        EXPECT_EQ(plain.values, padded.values);
        EXPECT_EQ(plain.poly.code.size(), padded.poly.code.size());
        EXPECT_EQ(plain.poly.code2.size(), padded.poly.code2.size());
        EXPECT_EQ(plain.poly.isclosed, padded.poly.isclosed);
        EXPECT_EQ(plain.poly.unreadableCoordinates, padded.poly.unreadableCoordinates);
        EXPECT_EQ(plain.poly.verticesWithoutX, padded.poly.verticesWithoutX);
        EXPECT_EQ(plain.poly.headerFlags, padded.poly.headerFlags);
        EXPECT_EQ(plain.end, padded.end);
    }
}

// The value counts only when converts is true.
struct NumberCase {
    const char* text;
    bool converts;
    double value;
};

// Spaces around a number are accepted, but not a tab, inner spaces, a comma, hexadecimal, nan,
// inf, an exponent without digits or a number out of range.
TEST(DxfNumbers, coordinatesUseThePointWhateverTheLocale) {
    // clang-format off
    const NumberCase cases[] = {
        {"1.5", true, 1.5},     {"  -2.25  ", true, -2.25}, {"+3", true, 3},      {"1e3", true, 1000},
        {"2.5E-1", true, 0.25}, {".5", true, 0.5},          {"5.", true, 5},      {"0,5", false, 0},
        {"1 000", false, 0},    {"\t1", false, 0},          {"1e999", false, 0},  {"", false, 0},
        {"abc", false, 0},      {"1e", false, 0},           {"--1", false, 0},    {"nan", false, 0},
        {"inf", false, 0},      {"0x10", false, 0},
    };
    // clang-format on
    for (const NumberCase& c : cases) {
        // No case expects 42, so finding it afterwards proves that a refused text left the
        // variable untouched.
        double value = 42;
        EXPECT_EQ(parseCoordinate(c.text, value), c.converts) << c.text;
        EXPECT_DOUBLE_EQ(value, c.converts ? c.value : 42) << c.text;
    }
    // Flags are stricter than coordinates: leading spaces pass, a trailing one does not.
    // 99999999999 exceeds 2147483647, the largest 32-bit value, and the refusals keep the earlier
    // 1.
    std::int32_t flag = 7;
    EXPECT_TRUE(parseFlag("     1", flag));
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(parseFlag("1 ", flag));
    EXPECT_FALSE(parseFlag("99999999999", flag));
    EXPECT_EQ(flag, 1);
}

// Short decimals take a quicker way than long ones and exponents: every way gives the number that
// from_chars gives, bit for bit, signed zeros included.
TEST(DxfNumbers, everyCoordinateIsTheCorrectlyRoundedNumber) {
    // The fixed seed gives the same texts on every run. Plain remainders are used because the
    // standard's distributions may give different numbers in different libraries.
    std::mt19937_64 random(42);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // 9007199254740992 is 2^53, beyond which a double cannot hold every integer; the next text
    // lies halfway between two doubles. 18446744073709551616 is 2^64, one more than an unsigned
    // 64-bit integer holds.
    std::vector<std::string> texts = {"9007199254740992",
                                      "9007199254740993",
                                      "0.9007199254740993",
                                      "4.35",
                                      "0.1",
                                      "-0.0",
                                      "-.0",
                                      "5.",
                                      "123456789012345678.9",
                                      "0.0000000000000000000001",
                                      "1.00000000000000000000001",
                                      "18446744073709551616",
                                      "99999999999999999999"};
    for (int round = 0; round < 20000; ++round) {
        std::string text(static_cast<std::size_t>(below(3)), ' ');
        text += below(3) == 0 ? "-" : below(4) == 0 ? "+" : "";
        const int digits = 1 + below(24);
        // With 3 digits this gives -1 to 3: no point, then a point before digit 0, 1 or 2, or
        // behind them all.
        const int point = below(digits + 2) - 1; // -1: no point
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text += '.';
            text += static_cast<char>('0' + (d == 0 && below(3) == 0 ? 0 : below(10)));
        }
        // The loop ends before d reaches digits, so a trailing point has to be added here.
        if (point == digits)
            text += '.';
        // Exponents run from -20 to 19. With at most 24 digits the number stays well inside the
        // range of a double, which the check on from_chars below relies on.
        if (below(8) == 0) {
            text += 'e';
            text += std::to_string(below(40) - 20);
        }
        text += std::string(static_cast<std::size_t>(below(2)), ' ');
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // from_chars accepts neither leading spaces nor a plus sign, so the reference reads a
        // trimmed view. Spaces go first, since the sign stands behind them.
        std::string_view number(text);
        while (!number.empty() && number.front() == ' ')
            number.remove_prefix(1);
        while (!number.empty() && number.back() == ' ')
            number.remove_suffix(1);
        if (!number.empty() && number.front() == '+')
            number.remove_prefix(1);
        double expected = 0;
        const auto result = std::from_chars(number.data(), number.data() + number.size(), expected);
        // This checks the reference itself: without the pointer comparison, a number read only in
        // part would count as the expected value.
        ASSERT_TRUE(result.ec == std::errc() && result.ptr == number.data() + number.size()) << text;
        double value = 42;
        ASSERT_TRUE(parseCoordinate(text, value)) << text;
        // Comparing bytes tells -0.0 from 0.0, which == does not, and allows no rounding
        // difference, which EXPECT_DOUBLE_EQ would.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << " " << value << " " << expected;
    }
}

} // namespace
