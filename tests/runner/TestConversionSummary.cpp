// SPDX-License-Identifier: Apache-2.0
// The summary line of a finished conversion: its sentences, numbers and units in each language.
#include "RecordingReporter.h"
#include "TestFiles.h"
#include "basics/ProgramFolder.h"
#include "runner/ConversionSummary.h"

#include "localisation/Messages.h"
#include "localisation/translateunit.h"

#include <gtest/gtest.h>
#include <optional>

namespace ostrelo {
namespace {

struct SummaryCase {
    const char* name;
    int language;
    ConversionKind kind;
    ConversionFigures figures;
    double tolerance; // the setting the conversion used
    std::u16string expected;
    bool exact = false; // the exact arc test: its straight runs are told apart from its arcs
};

ConversionFigures arcs(std::int64_t polylines,
                       std::int64_t runs,
                       std::int64_t before,
                       std::int64_t after,
                       double seconds,
                       std::optional<int> units = std::nullopt) {
    ConversionFigures figures;
    figures.polylines = polylines;
    figures.arcRuns = runs;
    figures.verticesBefore = before;
    figures.verticesAfter = after;
    figures.seconds = seconds;
    figures.insunits = units;
    return figures;
}

ConversionFigures arcsAndStraightRuns(std::int64_t polylines,
                                      std::int64_t runs,
                                      std::int64_t straight,
                                      std::int64_t before,
                                      std::int64_t after,
                                      double seconds) {
    ConversionFigures figures = arcs(polylines, runs, before, after, seconds);
    figures.straightRuns = straight;
    return figures;
}

ConversionFigures lines(std::int64_t chained, std::int64_t made, double seconds, std::optional<int> units) {
    ConversionFigures figures;
    figures.linesChained = chained;
    figures.polylinesMade = made;
    figures.seconds = seconds;
    figures.insunits = units;
    return figures;
}

ConversionFigures joined(std::int64_t polylines,
                         std::int64_t appended,
                         double seconds,
                         std::optional<int> units,
                         std::int64_t leftOut = 0) {
    ConversionFigures figures;
    figures.polylines = polylines;
    figures.polylinesJoined = appended;
    figures.polylinesLeftOut = leftOut;
    figures.seconds = seconds;
    figures.insunits = units;
    return figures;
}

// The shipped table, in a folder of the test's own, so that nothing is written beside the program.
class ConversionSummaryTest : public ::testing::TestWithParam<SummaryCase> {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(programFolder() / "translate.dat", folder / "translate.dat");
        resetTranslation();
        InitTranslation(folder.path(), reporter);
    }
    void TearDown() override { resetTranslation(); }

    testing::TemporaryFolder folder;
    RecordingReporter reporter;
};

TEST_P(ConversionSummaryTest, saysWhatTheConversionDid) {
    const SummaryCase& c = GetParam();
    language = c.language;
    ConversionSettings settings;
    settings.AbweichEd = c.tolerance;
    settings.AbweichLinEd = c.tolerance;
    settings.exactArcs = c.exact;
    EXPECT_EQ(conversionSummary(c.kind, c.figures, settings), c.expected);
    EXPECT_TRUE(reporter.reports.empty());
}

// Pieces in, outlines out and closed, duplicates, junctions, and as many open ends.
ConversionFigures outlines(std::int64_t pieces,
                           std::int64_t out,
                           std::int64_t closed,
                           std::int64_t duplicates,
                           std::int64_t junctions,
                           std::size_t openEnds,
                           std::optional<int> units) {
    ConversionFigures figures;
    figures.piecesIn = pieces;
    figures.outlinesOut = out;
    figures.outlinesClosed = closed;
    figures.duplicatesRemoved = duplicates;
    figures.junctions = junctions;
    figures.openEnds.assign(openEnds, {0, 0});
    figures.seconds = 0.4;
    figures.insunits = units;
    return figures;
}

const auto Arcs = ConversionKind::Arcs;
const auto Lines = ConversionKind::Lines;
const auto Polylines = ConversionKind::Polylines;
const auto Outlines = ConversionKind::Outlines;
constexpr int inches = 1;
constexpr int millimetres = 4;

// clang-format off
const SummaryCase summaryCases[] = {
    {"arcsInGerman",          0, Arcs,      arcs(312, 894, 13282, 1356, 0.8),            0.1,   u"312 Polylinien, 894 Bögen, 13.282 → 1.356 Scheitelpunkte (10 %), 0,8 s"},
    {"arcsInEnglish",         1, Arcs,      arcs(312, 894, 13282, 1356, 0.8),            0.1,   u"312 polylines, 894 arcs, 13,282 → 1,356 vertices (10%), 0.8 s"},
    {"arcsInFrench",          2, Arcs,      arcs(312, 894, 13282, 1356, 0.8),            0.1,   u"312 polylignes, 894 arcs, 13\u202F282 → 1\u202F356 sommets (10\u00A0%), 0,8 s"},
    {"arcsInInches",          0, Arcs,      arcs(3, 40, 2000, 400, 12.34, inches),       0.004, u"3 Polylinien, 40 Bögen, 2.000 → 400 Scheitelpunkte (20 %), 12,3 s, Toleranz 0,004 Zoll"},
    {"arcsWithoutUnits",      3, Arcs,      arcs(1, 0, 7, 7, 0.0, 0),                    0.1,   u"1 polylijnen, 0 bogen, 7 → 7 hoekpunten (100%), 0,0 s"},
    {"arcsInUndefinedUnits",  1, Arcs,      arcs(1, 0, 7, 7, 0.04, 99),                  0.1,   u"1 polylines, 0 arcs, 7 → 7 vertices (100%), 0.0 s"},
    {"linesInGermanInches",   0, Lines,     lines(40, 7, 0.02, inches),                  0.01,  u"40 Linien zu 7 Polylinien verkettet, 0,0 s, Toleranz 0,01 Zoll"},
    {"linesInSpanishFeet",    5, Lines,     lines(1234567, 89, 3.0, 2),                  0.5,   u"1.234.567 líneas encadenadas en 89 polilíneas, 3,0 s, tolerancia 0,5 pies"},
    {"joinedInEnglishMm",     1, Polylines, joined(120, 30, 1.26, millimetres),          0.01,  u"120 polylines, 30 of them appended to others, 1.3 s, tolerance 0.01 mm"},
    {"joinedNothingInItalian",4, Polylines, joined(5, 0, 0.1, std::nullopt),             0.01,  u"5 polilinee, di cui 0 aggiunte ad altre, 0,1 s"},
    {"exactInGerman",         0, Arcs,      arcsAndStraightRuns(9, 40, 12, 900, 70, 0.2), 0.1,  u"9 Polylinien, 40 Bögen, 12 gerade Abschnitte, 900 → 70 Scheitelpunkte (8 %), 0,2 s", true},
    {"exactInEnglish",        1, Arcs,      arcsAndStraightRuns(9, 40, 12, 900, 70, 0.2), 0.1,  u"9 polylines, 40 arcs, 12 straight runs, 900 → 70 vertices (8%), 0.2 s", true},
    {"exactWithoutStraight",  1, Arcs,      arcs(1, 2, 36, 2, 0.0),                       0.1,  u"1 polylines, 2 arcs, 0 straight runs, 36 → 2 vertices (6%), 0.0 s", true},
    {"sampledFlatRunInDutch", 3, Arcs,      arcsAndStraightRuns(1, 0, 1, 5, 2, 0.0),      0.1,  u"1 polylijnen, 0 bogen, 1 rechte stukken, 5 → 2 hoekpunten (40%), 0,0 s"},
    {"joinedLeavingOutInEnglish",1,Polylines,joined(7, 2, 0.1, std::nullopt, 3),         0.01, u"7 polylines, 2 of them appended to others, 3 left out with fewer than two vertices, 0.1 s"},
    {"joinedLeavingOutInGerman",0, Polylines,joined(7, 2, 0.1, std::nullopt, 3),         0.01, u"7 Polylinien, 2 davon an andere angehängt, 3 mit weniger als zwei Scheitelpunkten weggelassen, 0,1 s"},
    {"outlinesInGermanMm",    0, Outlines,  outlines(1200, 35, 33, 14, 3, 4, millimetres), 0.01, u"1.200 Teile zu 35 Umrissen (33 geschlossen), 14 Doppelte entfernt, 3 Verzweigungen, 4 offene Enden, 0,4 s, Toleranz 0,01 mm"},
    {"outlinesInEnglish",     1, Outlines,  outlines(8, 1, 1, 4, 0, 0, std::nullopt),     0.01, u"8 pieces to 1 outlines (1 closed), 4 duplicates removed, 0 junctions, 0 open ends, 0.4 s"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Summaries,
                         ConversionSummaryTest,
                         ::testing::ValuesIn(summaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberText, readsItsSeparatorsFromTheTableAndKeepsGermanOnesWithout) {
    testing::TemporaryFolder folder;
    RecordingReporter reporter;
    resetTranslation();
    InitTranslation(folder.path(), reporter);
    language = 1;
    // No row: the German number is its own translation.
    EXPECT_EQ(formatCount(1234567), u"1.234.567");
    EXPECT_EQ(formatDecimal(-0.5, 3), u"-0,5");
    EXPECT_EQ(formatDecimal(1234.5678, 2, false), u"1.234,57");
    // A translation of another shape says nothing about separators.
    setTranslationCell(translationRowCount() - 1, 1, u"one thousand");
    EXPECT_EQ(formatDecimal(0.25, 2), u"0,25");
    setTranslationCell(translationRowCount() - 1, 1, u"1'234.5");
    EXPECT_EQ(formatCount(-9876543), u"-9'876'543");
    EXPECT_EQ(formatDecimal(1000.125, 3), u"1'000.125");
    resetTranslation();
}

TEST(UnitNames, nameTheUnitsTheFormatDefines) {
    testing::TemporaryFolder folder;
    RecordingReporter reporter;
    resetTranslation();
    InitTranslation(folder.path(), reporter);
    language = 0;
    EXPECT_EQ(unitName(0), u"");
    EXPECT_EQ(unitName(1), u"Zoll");
    EXPECT_EQ(unitName(4), u"mm");
    EXPECT_EQ(unitName(13), u"\u00B5m");
    EXPECT_EQ(unitName(24), u"US-Meilen");
    EXPECT_EQ(unitName(25), u"");
    EXPECT_EQ(unitName(-1), u"");
    resetTranslation();
}

} // namespace
} // namespace ostrelo
