// SPDX-License-Identifier: Apache-2.0
// Tests of the message catalogue: its texts, Msg and the rows RegisterMessages gives a fresh table.
#include "RecordingReporter.h"
#include "TestFiles.h"

#include "localisation/Messages.h"
#include "localisation/translateunit.h"

#include <gtest/gtest.h>

namespace ostrelo {
namespace {

// The translation table is process-wide, so it is reset both before and after each test.
// InitTranslation then gets a new temporary folder without a translate.dat, which means each test
// starts with no rows. TearDown runs before the members are destroyed, so the reset happens while
// the folder and the reporter still exist.
class MessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetTranslation();
        InitTranslation(folder.path(), reporter);
    }
    void TearDown() override { resetTranslation(); }

    testing::TemporaryFolder folder;
    RecordingReporter reporter;
};

// The umlauts are spelt as code points here, so a source file in another encoding cannot hide a change.
TEST(MessagesTable, holdsTheGermanSourceTexts) {
    EXPECT_EQ(Messages[1], u"Bitte schlie\u00DFen Sie das Program und starten Sie es neu.");
    EXPECT_EQ(Messages[2], u"\u00DCbersetzen");
    EXPECT_EQ(Messages[6], u"Folgende DXF Datei konnte nicht ge\u00F6ffnet werden:");
    EXPECT_EQ(Messages[7], u"Beginne Konvertierung... Bitte warten...");
    EXPECT_EQ(Messages[8], u"Abgebrochen...");
    EXPECT_EQ(Messages[9], u"Konvertierung beendet:");
    EXPECT_EQ(Messages[10], u"Folgende DXF Datei konnte nicht angelegt werden:");
    // Number 11 repeats the text of 6, so the two share one table row. That is why 11 is missing
    // from the expected rows of the registration test below.
    EXPECT_EQ(Messages[11], Messages[6]);
    EXPECT_EQ(Messages[14], u"https://ostrelo.example.org");
    EXPECT_EQ(Messages[15],
              u"Es konnte keine Polyline gefunden werden. Wenn es noch einzelen Linien sind f\u00FChren Sie "
              u"bitte zun\u00E4chst die Konvertierung in Polylinien aus.");
    EXPECT_EQ(Messages[16], u"Keine Polylines");
    EXPECT_EQ(Messages[17], u"Eingabedatei und Ausgabedatei sind dieselbe Datei:");
    EXPECT_EQ(
        Messages[18],
        u"Die \u00DCbersetzungsdatei war besch\u00E4digt; nur ihre vollst\u00E4ndigen Zeilen wurden "
        u"gelesen, und wo m\u00F6glich wurde sie daraus wiederhergestellt. Die besch\u00E4digte Fassung "
        u"liegt unter:");
    EXPECT_EQ(Messages[19], u"Diese Datei ist keine lesbare Text-DXF Datei:");
    EXPECT_EQ(Messages[20], u"Die \u00DCbersetzungen konnten nicht gespeichert werden:");
    EXPECT_EQ(Messages[21], u"Weitersuchen?");
    EXPECT_EQ(Messages[22], u"Suchen");
    EXPECT_EQ(Messages[23],
              u"Ostrelo braucht eine Anzeige f\u00FCr sein Fenster. Ohne Anzeige konvertiert es von der "
              u"Kommandozeile: ostrelo convert1|convert2|convert3 EINGABE AUSGABE [Zahlen]");
    EXPECT_EQ(Messages[24],
              u"Es konnte keine Linie (LINE) gefunden werden; es gibt nichts in Polylinien umzuwandeln.");
    EXPECT_EQ(Messages[25], u"Keine Linien");
    EXPECT_EQ(Messages[26],
              u"Soll die Zeile \u201E%1\u201C aus der \u00DCbersetzungstabelle gel\u00F6scht werden?");
    EXPECT_EQ(Messages[27], u"Zeile l\u00F6schen");
    EXPECT_EQ(Messages[28], u"Wie soll diese Datei konvertiert werden?");
    // Reserved numbers have an entry in the array, but it is empty. Msg must not turn such an
    // entry into a row.
    for (int reserved : {0, 3, 4, 5, 12, 13})
        EXPECT_TRUE(Messages[static_cast<std::size_t>(reserved)].empty()) << reserved;
    // From 24 on every message has a text of its own, so each adds one row in number order.
    for (int later = 24; later <= messageCount; ++later) {
        // messageCount is itself a valid index, hence the <= in the loop. Each text is compared
        // with all lower numbers from 1 up, so 24 is checked against 1 to 23. A repeated text
        // would find the earlier row instead of adding one, and the expected row list below would
        // no longer fit.
        EXPECT_FALSE(Messages[static_cast<std::size_t>(later)].empty()) << later;
        for (int other = 1; other < later; ++other)
            EXPECT_NE(Messages[static_cast<std::size_t>(later)], Messages[static_cast<std::size_t>(other)])
                << later << " repeats " << other;
    }
}

TEST(FillPlaceholders, putsEachValueInPlaceOnce) {
    EXPECT_EQ(fillPlaceholders(u"%1 von %2 (%1)", {u"3", u"5"}), u"3 von 5 (3)");
    // The template is filled in a single pass: %2 becomes x, and %1 becomes the literal text %2,
    // which stays. Replacing one number after the other could turn that inserted %2 into x as
    // well.
    EXPECT_EQ(fillPlaceholders(u"%2 %1", {u"%2", u"x"}), u"x %2") << "a value is not filled in again";
    EXPECT_EQ(fillPlaceholders(u"10 % und %3", {u"a"}), u"10 % und %3") << "no value: kept";
    EXPECT_EQ(fillPlaceholders(u"Ende %", {}), u"Ende %");
}

TEST_F(MessagesTest, numbersOutsideTheCatalogueLeaveTheTextAsItWas) {
    // 0 counts as outside although Messages[0] exists. The caller's text then stays as it was,
    // while a reserved number such as 3 overwrites it with an empty text.
    for (int number : {0, -1, messageCount + 1, messageCount + 8}) {
        std::u16string kept = u"vorher";
        std::u16string fresh;
        Msg(number, kept);
        Msg(number, fresh);
        EXPECT_EQ(kept, u"vorher") << number;
        EXPECT_EQ(fresh, u"") << number;
    }
    EXPECT_EQ(translationRowCount(), 0u);
}

TEST_F(MessagesTest, reservedNumberGivesAnEmptyTextAndAddsNoRow) {
    std::u16string text = u"vorher";

    Msg(3, text);

    EXPECT_EQ(text, u"");
    EXPECT_EQ(translationRowCount(), 0u);
}

TEST_F(MessagesTest, registerMessagesOnAnEmptyTableAddsTheRowsInMessageOrder) {
    language = 1;

    RegisterMessages();

    // The row order is the message order without the empty texts 3, 4, 5, 12 and 13 and without
    // 11, which finds the row of 6. Message 6 therefore sits in row 2, not in row 6.
    std::vector<int> expected{1, 2, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    for (int later = 24; later <= messageCount; ++later)
        expected.push_back(later);
    ASSERT_EQ(translationRowCount(), std::size(expected));
    for (std::uint32_t row = 0; row < std::size(expected); ++row)
        EXPECT_EQ(translationCell(row, 0), Messages[static_cast<std::size_t>(expected[row])])
            << "row " << row;

    // Dropping the table in memory and loading it from the same folder makes the next count come
    // from the file on disk.
    resetTranslation();
    InitTranslation(folder.path(), reporter);
    EXPECT_EQ(translationRowCount(), std::size(expected)) << "the file was saved";
    RegisterMessages();
    EXPECT_EQ(translationRowCount(), std::size(expected)) << "a second run adds nothing";
}

TEST_F(MessagesTest, msgGivesTheChosenLanguageOrTheGermanTextWhenItsCellIsEmpty) {
    RegisterMessages();
    // Rows 0 and 1 belong to messages 1 and 2, so row 2 is message 6. The edit below relies on
    // this, hence the ASSERT.
    ASSERT_EQ(translationCell(2, 0), Messages[6]);
    setTranslationCell(2, 1, u"The following DXF file could not be opened:");
    std::u16string text;

    language = 1;
    Msg(6, text);
    EXPECT_EQ(text, u"The following DXF file could not be opened:");
    Msg(11, text);
    EXPECT_EQ(text, u"The following DXF file could not be opened:") << "11 shares the row of 6";

    // Column 2 of this row was never filled, so the German source is given. The variable still
    // holds the English text here, which shows that Msg replaces it.
    language = 2;
    Msg(6, text);
    EXPECT_EQ(text, Messages[6]);
}

} // namespace
} // namespace ostrelo
