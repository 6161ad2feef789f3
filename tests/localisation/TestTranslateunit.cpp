// SPDX-License-Identifier: Apache-2.0
// Tests of the translation table: the lookup, auto-add, translate.dat as another reader sees it, damage.
#include "RecordingReporter.h"
#include "RunProcess.h"
#include "TestFiles.h"
#include "TranslationFileBytes.h"

#include "localisation/MessageNumbers.h"
#include "localisation/translateunit.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace ostrelo {
namespace {

using testing::readFile;
using testing::TranslationFileBytes;
using testing::writeFile;

// What tests/scripts/read_translate.py, a reader of its own, makes of a file: its printout and whether
// it found the file well-formed.
struct IndependentReading {
    std::string text;
    bool wellFormed = false;
};

// Exit code 0 of the script means the file is well-formed. The printout is returned in either
// case, so a failing test can show what the script said. Because the script shares no code with
// the program, a mistake made alike in the program's reading and writing still shows up.
IndependentReading readWithPython(const std::filesystem::path& file) {
    const testing::ProcessRun run = testing::runProcess(
        {OSTRELO_PYTHON, std::string(OSTRELO_TEST_SCRIPTS) + "/read_translate.py", file.string()});
    return {run.output, run.exitCode == 0};
}

// One row as the reader prints it: a JSON list of 20 texts (the tests' texts need no escapes).
std::string printedRow(std::vector<std::string> texts) {
    // Short lists are padded with empty texts to the 20 columns of a saved table, so {"Ja", "Yes"}
    // prints as these two followed by 18 empty strings. The list is taken by value because it is
    // resized here.
    texts.resize(20);
    std::string line = "[";
    for (std::size_t k = 0; k < texts.size(); ++k)
        line += (k == 0 ? "\"" : ", \"") + texts[k] + "\"";
    return line + "]\n";
}

// Common ground of the table tests: global state is reset around each test, and the table lives in
// a temporary folder. Tests either call InitTranslation on the empty folder or use start() to
// begin with a prepared file.
class TranslationTest : public ::testing::Test {
  protected:
    void SetUp() override { resetTranslation(); }
    void TearDown() override { resetTranslation(); }

    std::filesystem::path tablePath() const { return folder.path() / "translate.dat"; }

    // The file has to be in place before InitTranslation, which is the call that reads it. The
    // bytes are written raw, so damaged files can be set up the same way as whole ones.
    void start(const TranslationFileBytes& file) {
        writeFile(tablePath(), file.bytes());
        InitTranslation(folder.path(), reporter);
    }

    testing::TemporaryFolder folder;
    RecordingReporter reporter;
};

// Without anything but spaces there is no key to look up, so the text comes back as given. No row
// is added, and therefore no file is created either.
TEST_F(TranslationTest, emptyTextAndSpacesOnlyComeBackUnchangedAndAddNothing) {
    InitTranslation(folder.path(), reporter);

    EXPECT_EQ(Translate(u""), u"");
    EXPECT_EQ(Translate(u"   "), u"   ");

    EXPECT_EQ(translationRowCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(tablePath()));
}

TEST_F(TranslationTest, newTextIsAddedWithoutItsSpacesAndTheFileIsCreatedAtOnce) {
    InitTranslation(folder.path(), reporter);

    // The outer spaces are taken off for the key and put back around the result. The row holds the
    // bare text, so the call without spaces further down finds the same row.
    EXPECT_EQ(Translate(u" Datei öffnen "), u" Datei öffnen ");

    ASSERT_EQ(translationRowCount(), 1u);
    EXPECT_EQ(translationCell(0, 0), u"Datei öffnen");
    // SaveTranslation is not called here: adding the row has to write the file by itself.
    const IndependentReading reading = readWithPython(tablePath());
    EXPECT_TRUE(reading.wellFormed) << reading.text;
    EXPECT_EQ(reading.text, "columns 20\nrows 1\n" + printedRow({"Datei öffnen"}));

    EXPECT_EQ(Translate(u"Datei öffnen"), u"Datei öffnen");
    EXPECT_EQ(translationRowCount(), 1u) << "found the second time";
    EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(TranslationTest, anotherReaderReadsBackEveryCellTheProgramWrote) {
    InitTranslation(folder.path(), reporter);
    // Rows are numbered in the order the texts are first seen, so Sprache is row 0 and Übersetzen
    // row 1 in the edits below.
    Translate(u"Sprache");
    Translate(u"Übersetzen");
    ASSERT_TRUE(setTranslationCell(0, 1, u"Language"));
    // 19 is the last of the 20 columns, so this also covers the end of a row.
    ASSERT_TRUE(setTranslationCell(0, 19, u"язык"));
    ASSERT_TRUE(setTranslationCell(1, 2, u"Traduire"));
    // The emoji takes two UTF-16 units, so the stored length has to count units and not characters
    // for the reader to stay in step.
    ASSERT_TRUE(setTranslationCell(1, 6, u"Tradução 😀"));

    const IndependentReading reading = readWithPython(tablePath());

    EXPECT_TRUE(reading.wellFormed) << reading.text;
    std::vector<std::string> first{"Sprache", "Language"};
    first.resize(20);
    first[19] = "язык";
    EXPECT_EQ(reading.text,
              "columns 20\nrows 2\n" + printedRow(first) +
                  printedRow({"Übersetzen", "", "Traduire", "", "", "", "Tradução 😀"}));
}

// A table of one row per kind of cell, each with its German source text in column 0.
TranslationFileBytes paddingTable() {
    // The two leading numbers are the column count and the row count; the row count has to match
    // the rows that follow, or the file is taken for damaged. Each row differs in its column 1:
    // filled, empty, only spaces, or wrapped in control characters.
    return TranslationFileBytes()
        .number(20)
        .number(5)
        .row({u"Datei", u"File"})
        .row({u"Öffnen", u""})
        .row({u"Leer", u"   "})
        .row({u"Zeile", u"\t Line\r\n"})
        .row({u"Ende", u"End"});
}

// One lookup in paddingTable(): the column to read, the text asked for, and the result with its
// outer spaces. An empty cell and a cell of spaces differ: the first falls back to the text as
// given, the second counts as a translation to nothing.
struct LookupCase {
    const char* name;
    int language;
    std::u16string text;
    std::u16string expected;
};

class TranslationLookup : public TranslationTest, public ::testing::WithParamInterface<LookupCase> {};

// clang-format off
const LookupCase lookupCases[] = {
    {"translationKeepsTheOuterSpaces",    1, u"  Datei ",      u"  File "},
    {"emptyCellGivesTheTextAsGiven",      1, u"  Öffnen ",     u"  Öffnen "},
    {"blankCellGivesOnlyThePadding",      1, u"  Leer ",       u"   "},
    {"blankCellWithoutPaddingGivesEmpty", 1, u"Leer",          u""},
    {"controlCharactersAreTrimmed",       1, u"Zeile ",        u"Line "},
    {"germanGivesTheStoredSource",        0, u" Ende",         u" Ende"},
    {"tabsAreNotPadding",                 1, u"\tDatei",       u"\tDatei"},
    {"textWithLineBreakIsNotFound",       1, u"Datei\n",       u"Datei\n"},
    {"otherCaseIsNotFound",               1, u"datei",         u"datei"},
};
// clang-format on

TEST_P(TranslationLookup, givesTheCellOfTheLanguage) {
    start(paddingTable());
    language = GetParam().language;

    // The padding comes from the text asked for, not from the cell: "  Leer " has two spaces
    // before and one after, and its blank cell gives just these three. A cell loses spaces and
    // control characters at its ends, so "\t Line\r\n" gives "Line". In the text asked for only
    // spaces are padding, so "\tDatei" is a key of its own and is not found.
    EXPECT_EQ(Translate(GetParam().text), GetParam().expected);
}

// GoogleTest builds the test names from these strings, so they must be unique and may hold only
// letters, digits and, at most, underscores.
INSTANTIATE_TEST_SUITE_P(Cells, TranslationLookup, ::testing::ValuesIn(lookupCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST_F(TranslationTest, textInOtherCaseBecomesARowOfItsOwn) {
    start(paddingTable());

    Translate(u"datei");

    // The prepared table fills rows 0 to 4, so a text that differs only in case lands in row 5.
    // Keys are compared exactly.
    ASSERT_EQ(translationRowCount(), 6u);
    EXPECT_EQ(translationCell(5, 0), u"datei");
}

struct LanguageCase {
    const char* name;
    int language;
    std::u16string expected;
};

class TranslationLanguageNumber : public TranslationTest,
                                  public ::testing::WithParamInterface<LanguageCase> {};

// clang-format off
const LanguageCase languageCases[] = {
    {"lastColumn",    19,          u"neunzehn"},
    {"justBeyond",    20,          u"Datei"},
    {"negative",      -1,          u"Datei"},
    {"farBeyond",     1000000,     u"Datei"},
};
// clang-format on

TEST_P(TranslationLanguageNumber, outsideTheColumnsReadsNoCell) {
    // Columns 1 to 18 hold a wrong text on purpose, so a language number that is wrapped or
    // clamped to one of them shows up as "falsch". Clamping 20 to the last column would give
    // "neunzehn".
    std::vector<std::u16string> cells(20, u"falsch");
    cells[0] = u"Datei";
    cells[19] = u"neunzehn";
    start(TranslationFileBytes().number(20).number(1).row(cells));
    language = GetParam().language;

    EXPECT_EQ(Translate(u"Datei"), GetParam().expected);
    // The row itself was found, so a language number without a column must not lead to a second
    // row for the same text.
    EXPECT_EQ(translationRowCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Numbers,
                         TranslationLanguageNumber,
                         ::testing::ValuesIn(languageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranslationTest, fileWithSevenColumnsLoadsAndIsSavedWithTwenty) {
    // The second argument of row() is the number of texts written per row. It has to equal the
    // column count in the header, or the rows after it would be read from the wrong place.
    start(TranslationFileBytes()
              .number(7)
              .number(2)
              .row({u"Ja", u"Yes", u"Oui", u"Ja", u"Sì", u"Sí", u"Sim"}, 7)
              .row({u"Nein", u"No"}, 7));

    // No language is set here, so the test also relies on column 1 being the one in use after a
    // reset.
    EXPECT_EQ(Translate(u"Ja"), u"Yes");
    language = 6;
    EXPECT_EQ(Translate(u"Ja"), u"Sim");
    // Column 7 is the first one the file did not have. It counts as empty, so the German source is
    // given.
    language = 7;
    EXPECT_EQ(Translate(u"Ja"), u"Ja");
    EXPECT_TRUE(reporter.reports.empty());

    // Both texts were found, so no lookup has written the file. An explicit save is needed to see
    // it widened to 20 columns.
    ASSERT_TRUE(SaveTranslation());
    const IndependentReading reading = readWithPython(tablePath());
    EXPECT_TRUE(reading.wellFormed) << reading.text;
    EXPECT_EQ(reading.text,
              "columns 20\nrows 2\n" + printedRow({"Ja", "Yes", "Oui", "Ja", "Sì", "Sí", "Sim"}) +
                  printedRow({"Nein", "No"}));
}

TEST_F(TranslationTest, fileWithTwentyFiveColumnsDropsTheLastFiveAndStaysInStep) {
    // The texts in columns 20 and 24 have no place in the table. They still have to be read from
    // the file, because the next row begins only after the 25th text.
    std::vector<std::u16string> first(25);
    first[0] = u"Ja";
    first[19] = u"neunzehn";
    first[20] = u"zwanzig";
    first[24] = u"vierundzwanzig";
    start(TranslationFileBytes().number(25).number(2).row(first, 25).row({u"Nein", u"No"}, 25));

    EXPECT_EQ(translationCell(0, 19), u"neunzehn");
    EXPECT_EQ(Translate(u"Nein"), u"No") << "the second row starts after the first row's 25 texts";

    ASSERT_TRUE(SaveTranslation());
    std::vector<std::string> saved{"Ja"};
    saved.resize(20);
    saved[19] = "neunzehn";
    EXPECT_EQ(readWithPython(tablePath()).text,
              "columns 20\nrows 2\n" + printedRow(saved) + printedRow({"Nein", "No"}));
}

TEST_F(TranslationTest, rowsWithoutAnyTextAreNotKept) {
    // Two rows of zero columns take no bytes beyond the header, so the file is complete and must
    // not be reported as damaged. Such rows have no source text to be found by and are dropped.
    start(TranslationFileBytes().number(0).number(2));

    EXPECT_EQ(translationRowCount(), 0u);
    EXPECT_TRUE(reporter.reports.empty());
    Translate(u"Neu");
    EXPECT_EQ(translationRowCount(), 1u);
}

// A text is kept up to its first zero unit: a row whose texts all start with one is empty as well,
// and would otherwise be saved and then vanish at the next start (found by fuzzing).
TEST_F(TranslationTest, rowWhoseTextsStartWithAZeroUnitIsNotKept) {
    // The explicit length 2 is needed to get the x behind the zero unit into the string; a plain
    // literal would end at the zero. The first row is dropped, so Datei moves up to row 0.
    start(TranslationFileBytes().number(1).number(2).text(std::u16string(u"\0x", 2)).text(u"Datei"));

    EXPECT_EQ(translationRowCount(), 1u);
    EXPECT_EQ(translationCell(0, 0), u"Datei");
}

TEST_F(TranslationTest, sameSourceTextTwiceFindsTheRowTheSortPutsFirst) {
    start(TranslationFileBytes()
              .number(20)
              .number(3)
              .row({u"Doppelt", u"first"})
              .row({u"Doppelt", u"second"})
              .row({u"Doppelt", u"third"}));

    // The sort does not keep equal keys in file order, and the lookup takes the first match in
    // sorted order. For three equal texts that is the last row of the file, so another sorting
    // method could change which translation is shown.
    EXPECT_EQ(Translate(u"Doppelt"), u"third");
}

TEST_F(TranslationTest, sortBucketOrdersEqualKeysAsTheQuicksortLeavesThem) {
    // The array moves this pointer to the current element: Add() returns a new element to fill,
    // and First() with WhileNext() steps entry through the elements for the loop below.
    TIndexEntry* entry = nullptr;
    RecordArray<TIndexEntry> bucket(&entry);
    const std::u16string keys[] = {u"Ab", u"Aa", u"Ac", u"Aa", u"A"};
    for (std::int32_t row = 0; row < 5; ++row)
        *bucket.Add() = TIndexEntry{NewWideStr(keys[row]), row};

    // Both bounds are inclusive, so 0 and 4 cover all five entries.
    SortBucket(bucket, 0, 4);

    std::vector<std::pair<std::u16string, std::int32_t>> order;
    bucket.First();
    while (bucket.WhileNext()) {
        // The key is copied into a string before FreeWideStr releases it. Each key was allocated
        // by NewWideStr above, so it has to be freed once here.
        order.emplace_back(entry->key, entry->row);
        FreeWideStr(entry->key);
    }
    // The two Aa entries come out as row 3 before row 1, the reverse of how they were added. This
    // pins the exact order of equal keys, not just that the keys are sorted.
    const std::vector<std::pair<std::u16string, std::int32_t>> expected{
        {u"A", 4}, {u"Aa", 3}, {u"Aa", 1}, {u"Ab", 0}, {u"Ac", 2}};
    EXPECT_EQ(order, expected);
}

TEST_F(TranslationTest, textsSharingTheLowByteShareABucketButNotARow) {
    // A is U+0041 and Ł is U+0141, so both have the low byte 0x41 and meet in one bucket. The
    // lookup has to compare the whole text there; Ańfa begins with the same letter as a stored row
    // but matches none.
    start(TranslationFileBytes().number(20).number(2).row({u"Ałfa", u"Alpha"}).row({u"Łódź", u"Lodz"}));

    EXPECT_EQ(Translate(u"Łódź"), u"Lodz");
    EXPECT_EQ(Translate(u"Ałfa"), u"Alpha");
    EXPECT_EQ(Translate(u"Ańfa"), u"Ańfa");
}

TEST_F(TranslationTest, saveWithoutAWritableFolderFailsAndKeepsTheRowsInMemory) {
    // The folder is never created, so the save that follows adding a row fails. The lookup still
    // answers, and the row stays in memory for the rest of the run.
    InitTranslation(folder.path() / "missing", reporter);

    EXPECT_EQ(Translate(u"Datei"), u"Datei");

    EXPECT_EQ(translationRowCount(), 1u);
    EXPECT_FALSE(SaveTranslation());
    resetTranslation();
    EXPECT_FALSE(SaveTranslation()) << "no program folder known";
}

TEST_F(TranslationTest, saveLeavesNoPartFileBehind) {
    InitTranslation(folder.path(), reporter);
    Translate(u"Datei");

    EXPECT_TRUE(SaveTranslation());

    // Listing the whole folder catches a leftover of any name, whatever the save calls its
    // temporary file.
    std::vector<std::string> names;
    for (const auto& each : std::filesystem::directory_iterator(folder.path()))
        names.push_back(each.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"translate.dat"});
}

TEST_F(TranslationTest, editedCellIsStoredAndSaved) {
    start(paddingTable());

    EXPECT_TRUE(setTranslationCell(1, 1, u"Open"));

    EXPECT_EQ(Translate(u"Öffnen"), u"Open");
    // The reset drops the table in memory, so the cell checked next can only come from the file
    // the edit wrote.
    resetTranslation();
    InitTranslation(folder.path(), reporter);
    EXPECT_EQ(translationCell(1, 1), u"Open");
}

TEST_F(TranslationTest, editOutsideTheTableStoresNothingButStillSaves) {
    start(paddingTable());
    // The file is removed first, so its existence at the end proves that the refused edits still
    // saved.
    std::filesystem::remove(tablePath());

    // Row 5 and column 20 are each the first one past the end. The returned true tells that the
    // save worked, not that a cell was changed.
    EXPECT_TRUE(setTranslationCell(5, 1, u"x"));
    EXPECT_TRUE(setTranslationCell(0, 20, u"x"));
    EXPECT_TRUE(setTranslationCell(0, -1, u"x"));

    EXPECT_TRUE(std::filesystem::exists(tablePath()));
    EXPECT_EQ(translationRowCount(), 5u);
    EXPECT_EQ(translationCell(0, 1), u"File");
}

TEST_F(TranslationTest, afterDeletingARowLookupsReadTheirOwnRow) {
    start(paddingTable());

    // The rows behind the deleted one move up, so Ende goes from row 4 to row 3. The index has to
    // follow, or lookups would read the neighbour's cell or go past the end.
    EXPECT_TRUE(deleteTranslationRow(0));

    EXPECT_EQ(translationRowCount(), 4u);
    EXPECT_EQ(Translate(u"Ende"), u"End") << "not the cell of the row that moved into its place";
    EXPECT_EQ(Translate(u"Öffnen"), u"Öffnen");
    // Datei no longer has a row, so this lookup appends one at the end. That makes five rows
    // again, with Datei as row 4.
    EXPECT_EQ(Translate(u"Datei"), u"Datei") << "the deleted text is new again";
    EXPECT_EQ(translationRowCount(), 5u);
    EXPECT_EQ(translationCell(4, 0), u"Datei");
}

TEST_F(TranslationTest, insertedRowTakesItsPlaceBackAndIsFound) {
    start(paddingTable());
    const std::vector<std::u16string> cells{translationCell(0, 0), translationCell(0, 1)};
    deleteTranslationRow(0);
    std::filesystem::remove(tablePath());

    EXPECT_TRUE(insertTranslationRow(0, cells));

    EXPECT_TRUE(std::filesystem::exists(tablePath()));
    EXPECT_EQ(translationRowCount(), 5u);
    EXPECT_EQ(translationCell(0, 0), u"Datei");
    EXPECT_EQ(Translate(u"Datei"), u"File");
    EXPECT_EQ(Translate(u"Ende"), u"End");
    // Past the end it goes to the end.
    EXPECT_TRUE(insertTranslationRow(99, {u"Neu", u"New"}));
    EXPECT_EQ(translationCell(5, 1), u"New");
    EXPECT_EQ(Translate(u"Neu"), u"New");
}

TEST_F(TranslationTest, deletingTheLastRowLeavesNothingToRead) {
    start(paddingTable());

    deleteTranslationRow(4);
    // After the first call the rows are 0 to 3, so the same number is now out of range and nothing
    // more is deleted.
    deleteTranslationRow(4);

    EXPECT_EQ(translationRowCount(), 4u);
    // Ende must be gone from the index too: it comes back in German instead of as "End", and is
    // added as a new fifth row.
    EXPECT_EQ(Translate(u"Ende"), u"Ende");
    EXPECT_EQ(translationRowCount(), 5u);
}

TEST_F(TranslationTest, changedSourceTextIsFoundUnderItsNewTextOnly) {
    start(paddingTable());

    // Column 0 is the lookup key, so changing it has to move the row in the index as well. The
    // translation stays with the row, and the old text becomes unknown and gets a sixth row.
    setTranslationCell(0, 0, u"Akte");

    EXPECT_EQ(Translate(u"Akte"), u"File");
    EXPECT_EQ(Translate(u"Datei"), u"Datei");
    EXPECT_EQ(translationRowCount(), 6u);
}

TEST_F(TranslationTest, readAndWriteWideStrRoundTripAndRefuseBadLengths) {
    std::stringstream stream;
    ASSERT_TRUE(WriteWideStr(stream, u"Grüße"));
    ASSERT_TRUE(WriteWideStr(stream, u""));
    // A text is a 4-byte length followed by two bytes per unit: 4 + 10 for the five letters of
    // Grüße, and 4 for the empty text.
    EXPECT_EQ(stream.str().size(), 4u + 10u + 4u);

    EXPECT_EQ(ReadWideStr(stream), u"Grüße");
    EXPECT_EQ(ReadWideStr(stream), u"");
    // The missing value is distinct from an empty text, so a caller can tell the end of the stream
    // from an empty cell.
    EXPECT_EQ(ReadWideStr(stream), std::nullopt) << "end of the stream";

    std::stringstream negative(TranslationFileBytes().number(-1).bytes());
    EXPECT_EQ(ReadWideStr(negative), std::nullopt);
    // The length promises over two thousand million units, but only three follow. The reader has
    // to refuse it and not return the part that is there.
    std::stringstream huge(TranslationFileBytes().number(0x7FFFFFFF).units(u"abc").bytes());
    EXPECT_EQ(ReadWideStr(huge), std::nullopt);
}

// Damaged files: the rows read whole stay, the file is copied aside and named in one report. The file
// is repaired from those rows only where they hold every language the program ships; otherwise (an
// empty file, garbage, counts that do not describe the file) it is never rewritten, so a table of German
// texts alone cannot take its place.
struct DamageCase {
    const char* name;
    TranslationFileBytes file;
    std::vector<std::u16string> rowsKept;
    bool repaired;
};

const std::vector<std::u16string> dateiRow = {
    u"Datei", u"File", u"Fichier", u"Bestand", u"File", u"Archivo", u"Arquivo"};
const std::vector<std::u16string> endeRow = {u"Ende", u"End", u"Fin", u"Einde", u"Fine", u"Fin", u"Fim"};

TranslationFileBytes twoRows() {
    return TranslationFileBytes().number(20).number(3).row(dateiRow).row(endeRow);
}

// clang-format off
const DamageCase damageCases[] = {
    {"emptyFile",            TranslationFileBytes(),                                           {},                  false},
    {"sevenBytes",           TranslationFileBytes().number(20).units(u"ab").cutLast(1),        {},                  false},
    {"garbage",              TranslationFileBytes().number(0x474E5089).number(0x0A1A0A0D).units(u"IHDR"), {}, false},
    {"negativeColumns",      TranslationFileBytes().number(-20).number(1).row({u"Datei"}),     {},                  false},
    {"negativeRows",         TranslationFileBytes().number(20).number(-1).row(dateiRow),       {},                  false},
    {"cutInsideALength",     twoRows().number(5).cutLast(2),                                   {u"Datei", u"Ende"}, true},
    {"cutInsideAText",       twoRows().number(5).units(u"Hal"),                                {u"Datei", u"Ende"}, true},
    {"cutBetweenTexts",      twoRows().text(u"Halt").text(u"Stop"),                            {u"Datei", u"Ende"}, true},
    {"negativeLength",       twoRows().number(-4).units(u"Halt"),                              {u"Datei", u"Ende"}, true},
    {"hugeRowCount",         TranslationFileBytes().number(20).number(0x7FFFFFFF).row(dateiRow), {u"Datei"},       true},
    {"hugeColumnCount",      TranslationFileBytes().number(0x7FFFFFFF).number(1)
                                 .row({u"Datei"}),                                             {},                  false},
    {"hugeLength",           twoRows().number(0x7FFFFFFF).units(u"Halt"),                      {u"Datei", u"Ende"}, true},
    // Rows without texts take no bytes and are not kept: the table is not filled with thousands.
    {"hugeRowCountNoColumns", TranslationFileBytes().number(0).number(0x7FFFFFFF),            {},                  false},
    // A table of 20 columns whose column count reads 3: its rows are read out of step, three texts at a
    // time, and whole rows follow the last one counted.
    {"columnCountChangedTo3", TranslationFileBytes().number(3).number(2).row(dateiRow).row(endeRow),
                                                                                               {u"Datei", u"Bestand"}, false},
    {"cutWithTooFewLanguages", TranslationFileBytes().number(20).number(3).row({u"Datei", u"File"}).number(5),
                                                                                               {u"Datei"},          false},
};
// clang-format on

class TranslationDamage : public TranslationTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(TranslationDamage, keepsTheWholeRowsAndTheDamagedFileAndNeverLosesALanguage) {
    const std::string damaged = GetParam().file.bytes();
    start(GetParam().file);
    const std::filesystem::path copy = folder.path() / "translate.dat.damaged";

    ASSERT_EQ(reporter.reports,
              (std::vector<Report>{RecordingReporter::failed(message::DamagedTranslation, copy.string())}));
    EXPECT_EQ(readFile(copy), damaged);

    const auto& kept = GetParam().rowsKept;
    ASSERT_EQ(translationRowCount(), kept.size());
    for (std::uint32_t row = 0; row < kept.size(); ++row)
        EXPECT_EQ(translationCell(row, 0), kept[row]);
    if (!kept.empty()) {
        EXPECT_EQ(Translate(u"Datei"), u"File") << "the index covers the kept rows";
    }

    const std::uint32_t before = translationRowCount();
    EXPECT_EQ(Translate(u"Neu"), u"Neu");
    EXPECT_EQ(translationRowCount(), before + 1);
    if (GetParam().repaired) {
        const IndependentReading reading = readWithPython(tablePath());
        EXPECT_TRUE(reading.wellFormed) << "the table on disk is repaired at once: " << reading.text;
    } else {
        EXPECT_FALSE(SaveTranslation());
        EXPECT_EQ(readFile(tablePath()), damaged) << "never rewritten into fewer languages";
    }
    EXPECT_EQ(readFile(copy), damaged) << "the copy outlives the next save";
    EXPECT_EQ(reporter.reports.size(), 1u) << "reported once";

    RecordingReporter nextStart;
    InitTranslation(folder.path(), nextStart);
    EXPECT_TRUE(nextStart.reports.empty()) << "not reported again at the next start";
    if (!GetParam().repaired) {
        Translate(u"Neu");
        EXPECT_EQ(readFile(tablePath()), damaged) << "nor rewritten at the next start";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TranslationDamage, ::testing::ValuesIn(damageCases), [](const auto& info) {
    return std::string(info.param.name);
});

// Damage seen again (the repaired table could not be written) replaces the one copy, so copies never
// pile up beside the table.
TEST_F(TranslationTest, damagedCopyReplacesAnEarlierOne) {
    writeFile(folder.path() / "translate.dat.damaged", "earlier");

    // The 5 is the length of a text that never follows, so the third row is broken while the first
    // two can be read.
    start(twoRows().number(5));

    const std::filesystem::path copy = folder.path() / "translate.dat.damaged";
    EXPECT_EQ(reporter.reports,
              (std::vector<Report>{RecordingReporter::failed(message::DamagedTranslation, copy.string())}));
    EXPECT_EQ(readFile(copy), twoRows().number(5).bytes());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "translate.dat.damaged.2"));
}

TEST_F(TranslationTest, damagedFileThatCannotBeCopiedIsNeverOverwritten) {
    // A directory under the copy's name makes it impossible to put the damaged file aside.
    std::filesystem::create_directory(folder.path() / "translate.dat.damaged");
    const std::string damaged = twoRows().number(5).bytes();

    start(twoRows().number(5));

    // Without a copy the report names the table itself, since that is where the damaged bytes
    // still are.
    EXPECT_EQ(
        reporter.reports,
        (std::vector<Report>{RecordingReporter::failed(message::DamagedTranslation, tablePath().string())}));
    EXPECT_EQ(Translate(u"Neu"), u"Neu");
    EXPECT_EQ(translationRowCount(), 3u);
    // The file on disk is the only place where the damaged bytes exist, so saving is refused for
    // good. The added text lives in memory only, next to the two rows that were read.
    EXPECT_FALSE(SaveTranslation());
    EXPECT_EQ(readFile(tablePath()), damaged);
}

TEST_F(TranslationTest, wholeFileWithBytesAfterTheLastRowIsNotDamaged) {
    // The row count decides where the table ends. What follows the last promised row is ignored,
    // unlike a row that is promised but incomplete.
    start(TranslationFileBytes().number(20).number(1).row({u"Datei", u"File"}).units(u"Rest"));

    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(translationRowCount(), 1u);
}

// The same two rows as twoRows(), but with a row count that matches, so this file loads without a
// report.
TranslationFileBytes shippedTable() {
    return TranslationFileBytes().number(20).number(2).row({u"Datei", u"File"}).row({u"Ende", u"End"});
}

// An installed program: bin/ without a table of its own, the table shipped in the install's data
// folder, and the user's data folder under XDG_CONFIG_HOME.
class InstalledTranslation : public TranslationTest {
  protected:
    void SetUp() override {
        // The base class resets the table first. XDG_CONFIG_HOME is then pointed into the
        // temporary folder, so the tests neither read nor write the real settings of whoever runs
        // them.
        TranslationTest::SetUp();
        std::filesystem::create_directories(bin());
        std::filesystem::create_directories(shippedPath().parent_path());
        // The value is copied into a string at once, because the pointer from getenv may no longer
        // be valid after setenv.
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            m_previousConfigHome = previous;
        setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    }
    void TearDown() override {
        // A variable that was not set before has to be removed again; setting it to an empty text
        // would be a different state for later tests.
        if (m_previousConfigHome)
            setenv("XDG_CONFIG_HOME", m_previousConfigHome->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        TranslationTest::TearDown();
    }

    std::filesystem::path bin() const { return folder.path() / "bin"; }
    std::filesystem::path shippedPath() const {
        // The path is normalised because it is compared as text with the path in a report, where a
        // leftover ".." would make equal places look different.
        return (bin() / OSTRELO_DATA_FROM_PROGRAM / "translate.dat").lexically_normal();
    }
    std::filesystem::path usersCopy() const {
        return folder.path() / "config" / "Halvern" / "Ostrelo" / "translate.dat";
    }

  private:
    std::optional<std::string> m_previousConfigHome;
};

TEST_F(InstalledTranslation, readsTheShippedTableAndSavesAddedRowsToTheUsersCopy) {
    const std::string shipped = shippedTable().bytes();
    writeFile(shippedPath(), shipped);
    initProgramTranslation(bin(), reporter);

    EXPECT_EQ(Translate(u"Datei"), u"File");
    EXPECT_FALSE(std::filesystem::exists(usersCopy())) << "a lookup that finds its row saves nothing";
    EXPECT_EQ(translationFilePath(), usersCopy());
    // The first added text creates the user's copy. It holds the whole table, the two shipped rows
    // and the new one, because later starts read it instead of the shipped file.
    EXPECT_EQ(Translate(u"Neu"), u"Neu");

    const IndependentReading reading = readWithPython(usersCopy());
    EXPECT_TRUE(reading.wellFormed) << reading.text;
    EXPECT_EQ(reading.text,
              "columns 20\nrows 3\n" + printedRow({"Datei", "File"}) + printedRow({"Ende", "End"}) +
                  printedRow({"Neu"}));
    // The shipped table is only ever a source here: it has to be byte for byte what was written
    // above.
    EXPECT_EQ(readFile(shippedPath()), shipped);
    EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(InstalledTranslation, usersCopyIsReadInsteadOfTheShippedTableAndEditedInPlace) {
    const std::string shipped = shippedTable().bytes();
    writeFile(shippedPath(), shipped);
    std::filesystem::create_directories(usersCopy().parent_path());
    // The same source text has another translation here than in the shipped table, so the lookup
    // shows which file was read.
    writeFile(usersCopy(), TranslationFileBytes().number(20).number(1).row({u"Datei", u"My file"}).bytes());
    initProgramTranslation(bin(), reporter);

    EXPECT_EQ(Translate(u"Datei"), u"My file");
    ASSERT_TRUE(setTranslationCell(0, 2, u"Fichier"));

    // One row in the result proves that the two tables are not merged: Ende from the shipped file
    // does not appear.
    EXPECT_EQ(readWithPython(usersCopy()).text,
              "columns 20\nrows 1\n" + printedRow({"Datei", "My file", "Fichier"}));
    EXPECT_EQ(readFile(shippedPath()), shipped);
}

TEST_F(InstalledTranslation, tableBesideTheProgramIsReadAndSavedInPlace) {
    writeFile(shippedPath(), shippedTable().bytes());
    // A table in the program's own folder wins over the shipped one, and it is also the file that
    // added rows are saved to. No user's copy is created then.
    writeFile(bin() / "translate.dat",
              TranslationFileBytes().number(20).number(1).row({u"Datei", u"Beside"}).bytes());
    initProgramTranslation(bin(), reporter);

    EXPECT_EQ(Translate(u"Datei"), u"Beside");
    Translate(u"Neu");

    EXPECT_EQ(translationFilePath(), bin() / "translate.dat");
    EXPECT_EQ(readWithPython(bin() / "translate.dat").text,
              "columns 20\nrows 2\n" + printedRow({"Datei", "Beside"}) + printedRow({"Neu"}));
    EXPECT_FALSE(std::filesystem::exists(usersCopy()));
}

// A program copied without its table: the texts it adds are not written anywhere (a table of German
// texts alone would hide the shipped one once it is back), the editor's changes go to the user's copy.
TEST_F(InstalledTranslation, programWithoutAnyTableWritesNoneOfItsOwn) {
    initProgramTranslation(bin(), reporter);

    EXPECT_EQ(Translate(u"Neu"), u"Neu");
    // The text is still added in memory, so it is there when an edit saves the table for the first
    // time.
    EXPECT_EQ(translationRowCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(bin() / "translate.dat"));
    EXPECT_FALSE(std::filesystem::exists(usersCopy()));

    // An edit by hand is worth keeping even without a table to start from. It writes the user's
    // copy with all rows so far, including the one added by the lookup.
    ASSERT_TRUE(setTranslationCell(0, 1, u"New"));
    EXPECT_EQ(readWithPython(usersCopy()).text, "columns 20\nrows 1\n" + printedRow({"Neu", "New"}));
    EXPECT_FALSE(std::filesystem::exists(bin() / "translate.dat"));
    EXPECT_TRUE(reporter.reports.empty());
}

// The shipped table cannot be written: its copy goes to the data folder, which also tells a later start
// that the damage was reported. Nothing is saved, so no user's copy of the rows read whole comes to hide
// the shipped table once it is mended.
TEST_F(InstalledTranslation, damagedShippedTableIsReportedOnceWithACopyAndNothingIsSaved) {
    const std::string damaged = twoRows().number(5).bytes();
    writeFile(shippedPath(), damaged);
    initProgramTranslation(bin(), reporter);

    const std::filesystem::path copy = usersCopy().string() + ".damaged";
    EXPECT_EQ(reporter.reports,
              std::vector<Report>{RecordingReporter::failed(message::DamagedTranslation, copy.string())});
    EXPECT_EQ(Translate(u"Datei"), u"File") << "the rows read whole are used";
    EXPECT_EQ(Translate(u"Neu"), u"Neu");
    EXPECT_FALSE(SaveTranslation());

    EXPECT_FALSE(std::filesystem::exists(usersCopy()));
    EXPECT_EQ(readFile(copy), damaged);
    EXPECT_FALSE(std::filesystem::exists(shippedPath().string() + ".damaged"));
    EXPECT_EQ(readFile(shippedPath()), damaged);

    RecordingReporter nextStart;
    initProgramTranslation(bin(), nextStart);
    EXPECT_TRUE(nextStart.reports.empty()) << "not reported again at the next start";
    EXPECT_FALSE(std::filesystem::exists(usersCopy()));
}

class InstalledTranslationDamage : public InstalledTranslation,
                                   public ::testing::WithParamInterface<DamageCase> {};

// A damaged user's copy, whatever its damage, gives way to the intact shipped table: it is moved to
// translate.dat.damaged and the user is told once; later saves make a whole copy of the shipped table.
TEST_P(InstalledTranslationDamage, damagedUsersCopyGivesWayToTheShippedTableOnce) {
    const std::string shipped = shippedTable().bytes();
    writeFile(shippedPath(), shipped);
    std::filesystem::create_directories(usersCopy().parent_path());
    const std::string damaged = GetParam().file.bytes();
    writeFile(usersCopy(), damaged);
    initProgramTranslation(bin(), reporter);

    const std::filesystem::path copy = usersCopy().string() + ".damaged";
    ASSERT_EQ(
        reporter.reports,
        std::vector<Report>{RecordingReporter::failed(message::UsersTranslationDamaged, copy.string())});
    EXPECT_EQ(readFile(copy), damaged);
    EXPECT_FALSE(std::filesystem::exists(usersCopy()));
    EXPECT_EQ(translationRowCount(), 2u) << "the shipped table's rows only";
    EXPECT_EQ(Translate(u"Ende"), u"End");

    EXPECT_EQ(Translate(u"Neu"), u"Neu");
    EXPECT_EQ(readWithPython(usersCopy()).text,
              "columns 20\nrows 3\n" + printedRow({"Datei", "File"}) + printedRow({"Ende", "End"}) +
                  printedRow({"Neu"}));
    EXPECT_EQ(readFile(shippedPath()), shipped);

    RecordingReporter nextStart;
    initProgramTranslation(bin(), nextStart);
    EXPECT_TRUE(nextStart.reports.empty()) << "not reported again at the next start";
    EXPECT_EQ(Translate(u"Datei"), u"File");
}

INSTANTIATE_TEST_SUITE_P(Kinds,
                         InstalledTranslationDamage,
                         ::testing::ValuesIn(damageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ostrelo
