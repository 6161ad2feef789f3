// SPDX-License-Identifier: Apache-2.0
// The translation table: loading and saving translate.dat, the bucket index and the lookup.
#include "translateunit.h"

#include "basics/LittleEndian.h"
#include "basics/SafeWrite.h"

#include "localisation/MessageNumbers.h"
#include "localisation/Options.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <istream>
#include <iterator>
#include <limits>
#include <mutex>
#include <ostream>
#include <system_error>
#include <vector>

namespace ostrelo {

int language = 1;

namespace {

constexpr int bucketCount = 256;
// A file whose rows hold no texts (a column count of 0) spends no bytes on a row, so its row count is
// not bounded by the file's size; beyond this many such rows the count is taken for damage.
constexpr std::int32_t maxRowsWithoutTexts = 10000;
// Reads of a long text go in pieces of this many code units, so a damaged length asks for no more
// memory than the file holds.
constexpr std::size_t readPieceUnits = 32768;

struct TranslationState {
    TTransRow* TransRow = nullptr;
    TIndexEntry* IndexEntry = nullptr;
    RecordArray<TTransRow> TransTable{&TransRow};
    // A deque, since a bucket cannot be moved once it is made.
    std::deque<RecordArray<TIndexEntry>> TransIndex;
    // The file the table was read from and the one it is saved to (see initProgramTranslation); empty
    // before InitTranslation.
    std::filesystem::path loadPath;
    std::filesystem::path savePath;
    // The save goes to the user's own copy in the data folder, which may not exist yet.
    bool savesToDataFolder = false;
    // The shipped table that a damaged user's copy gives way to (see initProgramTranslation); empty
    // where the table read is the only one.
    std::filesystem::path fallbackPath;
    // Off while the file on disk may hold rows the table does not: it could not be read, it is damaged
    // and no copy could be made (or it is the shipped table), or memory ran out while loading it.
    bool saveAllowed = true;
    // Off where no table was found at all: the texts the program adds by itself are then not saved,
    // so a table of German texts alone never comes to hide a shipped one (the editor's changes are).
    bool savesAddedTexts = true;

    TranslationState() {
        for (int bucket = 0; bucket < bucketCount; ++bucket)
            TransIndex.emplace_back(&IndexEntry);
    }
    ~TranslationState() { releaseAll(); }

    void releaseIndex() {
        for (auto& bucket : TransIndex) {
            bucket.First();
            while (bucket.WhileNext())
                FreeWideStr(IndexEntry->key);
            bucket.Clear();
        }
    }

    void releaseAll() {
        releaseIndex();
        TransTable.First();
        while (TransTable.WhileNext())
            for (char16_t* cell : TransRow->cells)
                FreeWideStr(cell);
        TransTable.Clear();
    }
};

TranslationState& state() {
    static TranslationState theState;
    return theState;
}

std::u16string_view cellText(const char16_t* cell) {
    return cell == nullptr ? std::u16string_view{} : std::u16string_view{cell};
}

RecordArray<TIndexEntry>& bucketOf(std::u16string_view text) {
    return state().TransIndex[static_cast<unsigned>(text.front()) & 0xFFu];
}

bool appendIndexEntry(std::u16string_view key, std::int32_t row) {
    char16_t* copy = NewWideStr(key);
    if (copy == nullptr)
        return false;
    TIndexEntry* entry = bucketOf(key).Add();
    if (entry == nullptr) {
        FreeWideStr(copy);
        return false;
    }
    entry->key = copy;
    entry->row = row;
    return true;
}

// Every row with a column 0 gets one entry in the bucket of its first code unit, then every bucket is
// sorted: the index a start builds. A row whose entry cannot be made for want of memory is not found
// by lookups; the out-of-memory text has told the user.
void buildIndex() {
    auto& s = state();
    s.releaseIndex();
    s.TransTable.First();
    while (s.TransTable.WhileNext()) {
        const std::u16string_view key = cellText(s.TransRow->cells[0]);
        if (!key.empty())
            appendIndexEntry(key, s.TransTable.aobjnr() - 1);
    }
    for (auto& bucket : s.TransIndex)
        if (bucket.count() > 0)
            SortBucket(bucket, 0, static_cast<std::int32_t>(bucket.count() - 1));
}

void appendText(std::string& bytes, std::u16string_view text) {
    appendInt32(bytes, static_cast<std::int32_t>(text.size()));
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFFu));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
}

std::filesystem::path damagedName(const std::filesystem::path& file) {
    std::filesystem::path copy = file;
    copy += ".damaged";
    return copy;
}

// Whether two files hold the same bytes (false when either cannot be read).
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(a, error) || !std::filesystem::is_regular_file(b, error) ||
        std::filesystem::file_size(a, error) != std::filesystem::file_size(b, error) || error)
        return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(first),
                      std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second),
                      std::istreambuf_iterator<char>());
}

// Copies `file` to `copy` (one copy, replaced by the next damaged file, so copies never pile up).
// False when no copy could be made.
bool copyDamagedFile(const std::filesystem::path& file, const std::filesystem::path& copy) {
    std::error_code error;
    return std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, error);
}

// One row's texts, read whole before the row joins the table, so a row cut short adds nothing.
bool readRow(std::istream& file,
             std::int32_t columns,
             std::array<std::u16string, translationColumns>& cells) {
    for (std::int32_t column = 0; column < columns; ++column) {
        std::optional<std::u16string> text = ReadWideStr(file);
        if (!text)
            return false;
        if (column < translationColumns)
            cells[static_cast<std::size_t>(column)] = std::move(*text);
    }
    return true;
}

// False when the memory for the row or one of its texts was refused.
bool appendRow(const std::array<std::u16string, translationColumns>& cells) {
    auto& s = state();
    TTransRow* row = s.TransTable.Add();
    if (row == nullptr)
        return false;
    for (int column = 0; column < translationColumns; ++column) {
        const std::u16string& text = cells[static_cast<std::size_t>(column)];
        if (text.empty())
            continue;
        row->cells[column] = NewWideStr(text);
        if (row->cells[column] == nullptr)
            return false;
    }
    return true;
}

enum class LoadResult { whole, damaged, outOfMemory };

// The columns that hold a text in any row of the table: the languages it has.
int languagesInTable() {
    auto& s = state();
    int languages = 0;
    for (int column = 0; column < translationColumns; ++column) {
        for (std::uint32_t row = 0; row < s.TransTable.count(); ++row) {
            if (!cellText(s.TransTable.GetObject(row)->cells[column]).empty()) {
                ++languages;
                break;
            }
        }
    }
    return languages;
}

LoadResult readTable(std::istream& file) {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    if (!readInt32(file, columns) || !readInt32(file, rows))
        return LoadResult::damaged;
    if (columns < 0 || rows < 0)
        return LoadResult::damaged;
    std::int32_t rowsToRead = rows;
    if (columns == 0 && rows > maxRowsWithoutTexts)
        rowsToRead = maxRowsWithoutTexts;
    for (std::int32_t row = 0; row < rowsToRead; ++row) {
        std::array<std::u16string, translationColumns> cells;
        if (!readRow(file, columns, cells))
            return LoadResult::damaged;
        // A row without any text translates nothing; a damaged count would otherwise fill the table
        // with thousands of them, saved and read again at every start.
        // (A cell is kept as a zero-terminated text: one that starts with a zero unit is empty too.)
        if (std::all_of(cells.begin(), cells.end(), [](const std::u16string& cell) {
                return cell.empty() || cell.front() == u'\0';
            }))
            continue;
        if (!appendRow(cells))
            return LoadResult::outOfMemory;
    }
    if (rowsToRead != rows)
        return LoadResult::damaged;
    // A whole row after the last one counted: the counts do not describe the file (a column count
    // changed from 20 to 3 reads the rows out of step, and the rest of the file after them). A few
    // stray bytes at the end are no row and no damage.
    std::array<std::u16string, translationColumns> extra;
    if (columns > 0 && readRow(file, columns, extra))
        return LoadResult::damaged;
    return LoadResult::whole;
}

} // namespace

char16_t* NewWideStr(std::u16string_view text) {
    auto* copy = static_cast<char16_t*>(std::calloc(text.size() + 1, sizeof(char16_t)));
    if (copy != nullptr && !text.empty())
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    return copy;
}

void FreeWideStr(char16_t* text) {
    std::free(text);
}

std::optional<std::u16string> ReadWideStr(std::istream& file) {
    std::int32_t length = 0;
    if (!readInt32(file, length) || length < 0)
        return std::nullopt;
    std::u16string text;
    std::vector<unsigned char> piece;
    auto left = static_cast<std::size_t>(length);
    while (left > 0) {
        const std::size_t units = std::min(left, readPieceUnits);
        piece.resize(units * 2);
        if (!file.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size())))
            return std::nullopt;
        for (std::size_t unit = 0; unit < units; ++unit)
            text.push_back(static_cast<char16_t>(piece[2 * unit] | piece[2 * unit + 1] << 8));
        left -= units;
    }
    return text;
}

bool WriteWideStr(std::ostream& file, std::u16string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    std::string bytes;
    appendText(bytes, text);
    return static_cast<bool>(file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

// Each pass splits lo..hi into two ranges that no later pass shares, so which one is sorted first
// changes nothing; the smaller one recurses and the larger one loops, which keeps the stack shallow
// for any file.
void SortBucket(RecordArray<TIndexEntry>& bucket, std::int32_t lo, std::int32_t hi) {
    const auto keyOf = [&bucket](std::int32_t index) {
        return cellText(bucket.GetObject(static_cast<std::uint32_t>(index))->key);
    };
    while (lo < hi) {
        std::int32_t i = lo;
        std::int32_t j = hi;
        const std::u16string pivot(keyOf(lo + (hi - lo) / 2));
        do {
            while (keyOf(i) < pivot)
                ++i;
            while (keyOf(j) > pivot)
                --j;
            if (i <= j) {
                bucket.Change(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j)
                SortBucket(bucket, lo, j);
            lo = i;
        } else {
            if (i < hi)
                SortBucket(bucket, i, hi);
            hi = j;
        }
    }
}

std::filesystem::path translationFilePath() {
    return state().savePath;
}

namespace {

// A damaged user's copy with a shipped table to fall back to: the copy is moved aside to
// translate.dat.damaged, the shipped table is read in its place, and the user is told once (the next
// start finds no copy and reads the shipped table). Where the copy cannot be moved, the shipped table
// is used for this run and nothing is saved over the damaged copy.
void fallBackToShippedTable(const std::filesystem::path& usersCopy, Reporter& reporter) {
    auto& s = state();
    const std::filesystem::path aside = damagedName(usersCopy);
    std::error_code error;
    std::filesystem::rename(usersCopy, aside, error);
    const bool moved = !error;
    s.releaseAll();
    s.loadPath = s.fallbackPath;
    s.fallbackPath.clear();
    reporter.failure(message::UsersTranslationDamaged, moved ? aside.string() : usersCopy.string());
    LoadTranslation(reporter);
    if (!moved)
        s.saveAllowed = false;
}

// The damage of the table just read from `path`, told once: the file is copied to
// translate.dat.damaged (beside it, or in the data folder for the shipped table, which cannot be
// written), and a damaged file whose copy is already there holds the same bytes and is not told again.
// The table on disk is repaired from the rows read whole only where that loses no language: when they
// hold every language the program ships. Otherwise (an empty file, garbage, a column count changed)
// the file stays as it is and nothing is saved this run, so a table of German texts alone never takes
// its place.
void reportDamage(const std::filesystem::path& path, Reporter& reporter) {
    auto& s = state();
    const bool inPlace = path == s.savePath;
    if (inPlace && !s.fallbackPath.empty()) {
        fallBackToShippedTable(path, reporter);
        return;
    }
    const std::filesystem::path copy = damagedName(s.savePath.empty() ? path : s.savePath);
    const bool toldBefore = sameBytes(path, copy);
    if (!inPlace && !toldBefore) {
        std::error_code ignored;
        std::filesystem::create_directories(copy.parent_path(), ignored);
    }
    const bool copied = toldBefore || copyDamagedFile(path, copy);
    if (copied && inPlace && languagesInTable() >= shippedLanguages) {
        // The rows read whole hold every language: the table is repaired on disk at once, so the
        // damage is told once, not at every start until something else is saved.
        SaveTranslation();
    } else {
        s.saveAllowed = false;
    }
    if (!toldBefore)
        reporter.failure(message::DamagedTranslation, copied ? copy.string() : path.string());
}

} // namespace

void LoadTranslation(Reporter& reporter) {
    auto& s = state();
    const std::filesystem::path path = s.loadPath;
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        return;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // A file we cannot read may hold rows we do not know: never replace it this run.
        s.saveAllowed = false;
        return;
    }
    const LoadResult result = readTable(file);
    file.close();
    buildIndex();
    if (result == LoadResult::outOfMemory) {
        // The array has shown its out-of-memory text; the rows not loaded stay safe in the file.
        s.saveAllowed = false;
    } else if (result == LoadResult::damaged) {
        reportDamage(path, reporter);
    }
}

namespace {

// Starts from an empty table read from `loadPath`; saves go to `savePath`.
void startTable(const std::filesystem::path& loadPath,
                const std::filesystem::path& savePath,
                bool savesToDataFolder,
                Reporter& reporter,
                const std::filesystem::path& fallbackPath = {}) {
    auto& s = state();
    s.releaseAll();
    s.loadPath = loadPath;
    s.savePath = savePath;
    s.savesToDataFolder = savesToDataFolder;
    s.fallbackPath = fallbackPath;
    s.saveAllowed = true;
    s.savesAddedTexts = true;
    LoadTranslation(reporter);
}

} // namespace

void InitTranslation(const std::filesystem::path& progpath, Reporter& reporter) {
    const std::filesystem::path table =
        progpath.empty() ? std::filesystem::path{} : progpath / "translate.dat";
    startTable(table, table, false, reporter);
}

// A table beside the executable (the build tree, or a copy of the program with its table) is read and
// saved in place. An installed program has none there: its table is shipped in OSTRELO_DATA_FROM_PROGRAM
// (../share/ostrelo) beside its bin/ folder, where the user cannot write, so the editor's changes and
// the rows the program adds are saved to a copy in the data folder (GetProgramDir), and that copy, once
// it exists, is read instead of the shipped table. With a table in neither place, only the editor's
// changes are saved, to the user's copy.
void initProgramTranslation(const std::filesystem::path& progpath, Reporter& reporter) {
    std::error_code error;
    const std::filesystem::path shipped =
        (progpath / OSTRELO_DATA_FROM_PROGRAM / "translate.dat").lexically_normal();
    if (progpath.empty() || std::filesystem::exists(progpath / "translate.dat", error)) {
        InitTranslation(progpath, reporter);
        return;
    }
    const std::filesystem::path usersCopy = GetProgramDir(false, progpath) / "translate.dat";
    const bool hasUsersCopy = std::filesystem::exists(usersCopy, error);
    const bool hasShipped = std::filesystem::exists(shipped, error);
    startTable(hasUsersCopy ? usersCopy : shipped,
               usersCopy,
               true,
               reporter,
               hasUsersCopy && hasShipped ? shipped : std::filesystem::path{});
    // No table anywhere (a program copied without its table): never write one of German texts
    // alone beside the program, nor into the user's copy, where it would hide the table the program
    // ships once it is back.
    state().savesAddedTexts = hasUsersCopy || hasShipped;
}

bool SaveTranslation() {
    auto& s = state();
    const std::filesystem::path path = translationFilePath();
    if (path.empty() || !s.saveAllowed)
        return false;
    std::string bytes;
    appendInt32(bytes, translationColumns);
    appendInt32(bytes, static_cast<std::int32_t>(s.TransTable.count()));
    for (std::uint32_t row = 0; row < s.TransTable.count(); ++row) {
        const TTransRow* cells = s.TransTable.GetObject(row);
        for (const char16_t* cell : cells->cells)
            appendText(bytes, cellText(cell));
    }
    if (s.savesToDataFolder) {
        // A failure shows when the file cannot be written.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    return writeWholeFile(path, bytes);
}

std::u16string Translate(std::u16string_view text) {
    // A batch converts files on several threads, and each may have something to say; a lookup moves the
    // bucket's cursor and may add a row. Recursive: saving a new row may report, and the report looks
    // up its own text.
    static std::recursive_mutex lookups;
    const std::lock_guard<std::recursive_mutex> lock(lookups);
    std::u16string result(text);
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos)
        return result;
    const std::size_t last = text.find_last_not_of(u' ');
    const std::size_t leading = first;
    const std::size_t trailing = text.size() - 1 - last;
    std::u16string_view key = text.substr(first, last - first + 1);
    // Cells and keys end at a zero code unit, so the text is looked up and stored up to it.
    key = key.substr(0, key.find(u'\0'));
    if (key.empty())
        return result;

    auto& s = state();
    auto& bucket = bucketOf(key);
    bucket.First();
    while (bucket.WhileNext()) {
        if (cellText(s.IndexEntry->key) != key)
            continue;
        const std::int32_t row = s.IndexEntry->row;
        if (language < 0 || language >= translationColumns || row < 0 ||
            static_cast<std::uint32_t>(row) >= s.TransTable.count())
            return result;
        const std::u16string_view cell =
            cellText(s.TransTable.GetObject(static_cast<std::uint32_t>(row))->cells[language]);
        if (cell.empty())
            return result;
        const auto isBlank = [](char16_t unit) { return unit <= 32; };
        const auto begin = std::find_if_not(cell.begin(), cell.end(), isBlank);
        const auto end = std::find_if_not(cell.rbegin(), std::make_reverse_iterator(begin), isBlank).base();
        return std::u16string(leading, u' ') + std::u16string(begin, end) + std::u16string(trailing, u' ');
    }

    // A new text: a row with only its German source, its index entry, and the file saved at once. If
    // memory for any part is refused, nothing is added.
    char16_t* source = NewWideStr(key);
    if (source == nullptr)
        return result;
    TTransRow* row = s.TransTable.Add();
    if (row == nullptr) {
        FreeWideStr(source);
        return result;
    }
    row->cells[0] = source;
    const auto rowNumber = static_cast<std::int32_t>(s.TransTable.count() - 1);
    if (!appendIndexEntry(key, rowNumber)) {
        FreeWideStr(source);
        s.TransTable.Delete(rowNumber);
        return result;
    }
    // A save that fails is silent here: the row stays in memory and goes out with the next save.
    if (s.savesAddedTexts)
        SaveTranslation();
    return result;
}

std::uint32_t translationRowCount() {
    return state().TransTable.count();
}

std::u16string translationCell(std::uint32_t row, int column) {
    auto& s = state();
    if (row >= s.TransTable.count() || column < 0 || column >= translationColumns)
        return {};
    return std::u16string(cellText(s.TransTable.GetObject(row)->cells[column]));
}

bool setTranslationCell(std::uint32_t row, int column, std::u16string_view text) {
    auto& s = state();
    if (row < s.TransTable.count() && column >= 0 && column < translationColumns) {
        TTransRow* target = s.TransTable.GetObject(row);
        FreeWideStr(target->cells[column]);
        target->cells[column] = NewWideStr(text);
        if (column == 0)
            buildIndex();
    }
    return SaveTranslation();
}

bool deleteTranslationRow(std::uint32_t row) {
    auto& s = state();
    if (row < s.TransTable.count()) {
        for (char16_t* cell : s.TransTable.GetObject(row)->cells)
            FreeWideStr(cell);
        s.TransTable.Delete(static_cast<std::int32_t>(row));
        buildIndex();
    }
    return SaveTranslation();
}

bool insertTranslationRow(std::uint32_t row, const std::vector<std::u16string>& cells) {
    auto& s = state();
    const std::uint32_t at = std::min(row, s.TransTable.count());
    if (TTransRow* inserted = s.TransTable.Insert(static_cast<std::int32_t>(at))) {
        for (std::size_t column = 0; column < cells.size() && column < translationColumns; ++column)
            inserted->cells[column] = NewWideStr(cells[column]);
        buildIndex();
    }
    return SaveTranslation();
}

void resetTranslation() {
    auto& s = state();
    s.releaseAll();
    s.loadPath.clear();
    s.savePath.clear();
    s.savesToDataFolder = false;
    s.fallbackPath.clear();
    s.saveAllowed = true;
    language = 1;
}

} // namespace ostrelo
