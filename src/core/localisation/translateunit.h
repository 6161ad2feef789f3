// SPDX-License-Identifier: Apache-2.0
// The translation table: translate.dat beside the program or shipped with it, its 256-bucket index and
// the lookup Translate.
#pragma once

#include "basics/Reporter.h"

#include "localisation/Halvern.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelo {

// Column 0 holds the German source text, columns 1 to 6 English, French, Dutch, Italian, Spanish and
// Portuguese; 7 to 19 have no language yet but are kept, edited and saved like the others.
inline constexpr int translationColumns = 20;
// The languages of the table the program ships: German and the six above. A damaged table whose rows
// read whole hold fewer is not rewritten from them.
inline constexpr int shippedLanguages = 7;

// Each cell is a zero-terminated text made by NewWideStr and owned by the row; nullptr counts as empty.
struct TTransRow {
    char16_t* cells[translationColumns];
};

// key: the index's own copy of a row's column 0; row: that row's number in the table.
struct TIndexEntry {
    char16_t* key;
    std::int32_t row;
};

// The column that lookups return. A number outside 0 to 19 (only a damaged options file gives one)
// reads no cell: the lookup then returns the text it was given, as for an empty cell.
extern int language;

// Starts from an empty table (so a second call reloads rather than appends), remembers the program
// folder that holds translate.dat, loads the file and builds the index; saves go to the same file.
void InitTranslation(const std::filesystem::path& progpath, Reporter& reporter);

// The program's start: InitTranslation with the table found from the folder of the executable. A table
// beside it is used in place; an installed program reads the read-only table shipped in
// ../share/ostrelo and saves to a copy of the user's own in the data folder (GetProgramDir), which it
// reads instead once that exists.
void initProgramTranslation(const std::filesystem::path& progpath, Reporter& reporter);

// Appends the rows of the table's file (see InitTranslation) to the table and brings the index up to
// date. A missing file is no error. A damaged one (shorter than its counts, negative counts or
// lengths, or a whole row more than its counts say) keeps the rows read whole; the file is first
// copied to translate.dat.damaged, and message 18 names the copy, so the next save cannot lose the
// rows that were not read. The damage is told once: a damaged file whose copy holds the same bytes is
// not told again. The file is repaired from the rows read whole only when they hold every shipped
// language (shippedLanguages); otherwise, when no copy can be made, or when the damaged file is the
// shipped table (copied into the data folder, never saved over), saving stays off for this run (and
// the report names the damaged file itself when there is no copy). A damaged user's copy gives way to
// the shipped table: it is moved to translate.dat.damaged and message 53 names it.
void LoadTranslation(Reporter& reporter);

// Rewrites translate.dat (translationFilePath) from the table: 20 columns, every row. The new file is
// written beside the old one and then put in its place, so a full disk leaves the old file whole.
// False when nothing was saved: no program folder known, the folder not writable, or saving is off
// (see LoadTranslation).
bool SaveTranslation();

// The text in the current language: the outer spaces of `text` are kept around the translation, a
// text not in the table is added to it (and the file saved) and comes back unchanged. A text of
// spaces only is returned unchanged and adds no row, like the empty text. Threads may look up at once.
std::u16string Translate(std::u16string_view text);

// A zero-filled heap copy of `text` with a terminating zero, released with FreeWideStr; nullptr when
// the memory was refused.
char16_t* NewWideStr(std::u16string_view text);
void FreeWideStr(char16_t* text);

// One text of translate.dat: its length in UTF-16 code units as a 32-bit little-endian integer, then
// the code units, little-endian. Reading fails on a negative length or a file that ends too soon; a
// huge length costs no more memory than the file really holds.
std::optional<std::u16string> ReadWideStr(std::istream& file);
bool WriteWideStr(std::ostream& file, std::u16string_view text);

// The index order: a quicksort of the bucket's entries lo to hi by key, ordinal on code units. Which
// of several rows with the same source text a lookup finds depends on this exact order.
void SortBucket(RecordArray<TIndexEntry>& bucket, std::int32_t lo, std::int32_t hi);

// What the translation editor and the form walk need. Rows and columns outside the table read as
// empty and are never written. Edits and deletions rebuild the index from the table at once, so a
// lookup never reads a row that is gone or a cell of the row that took its place, and finds exactly
// what it would find after a restart.
std::uint32_t translationRowCount();
std::u16string translationCell(std::uint32_t row, int column);
// Stores the text (when the cell exists) and saves in every case; the result is the save's.
bool setTranslationCell(std::uint32_t row, int column, std::u16string_view text);
// Deletes the row (when it exists) and saves in every case; the result is the save's.
bool deleteTranslationRow(std::uint32_t row);
// Puts a row with these cells (the first 20) in at `row`, or at the end when `row` is past it, as the
// editor's undo of a deletion does, and saves; the result is the save's.
bool insertTranslationRow(std::uint32_t row, const std::vector<std::u16string>& cells);
// The translate.dat that saves go to: beside the program, or the user's copy for an installed program;
// empty before InitTranslation.
std::filesystem::path translationFilePath();

// Back to the state before InitTranslation: no rows, no index, no program folder, language 1.
void resetTranslation();

} // namespace ostrelo
