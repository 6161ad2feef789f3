// SPDX-License-Identifier: Apache-2.0
// Tests of TDynaArray: cursor walks, growth and shrinking in steps of 100 records, refused memory.
#include "RecordingReporter.h"

#include "localisation/Halvern.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>

namespace ostrelo {
namespace {

// Drives a growable array of fixed-size records through adding, inserting, deleting, swapping and
// walking, and checks its records, cursor and block size after each step. The array is given the
// address of the test's own pointer and keeps that pointer on the record its cursor has reached,
// so many tests read records through the pointer instead of a return value. Looking a record up by
// index moves the cursor too, which is why cursor checks stand before such lookups. The last group
// swaps in an allocator that refuses memory and a reporter that records messages; both are global
// settings, put back after each test.
struct Pair {
    std::int32_t first;
    std::int32_t second;
};

// 100 records of 8 bytes make 800 bytes, the amount the refusal messages name; the next step up is
// 1600.
constexpr std::uint32_t pairBlock = 100 * sizeof(Pair);

bool isZero(const Pair* record) {
    return record->first == 0 && record->second == 0;
}

// Fills records 0..n-1 with their own numbers, so a later look shows whether they moved or changed.
void addNumbered(RecordArray<Pair>& array, int n) {
    for (int k = 0; k < n; ++k) {
        // The result is used unchecked, so a refusing allocator may be installed only after the
        // records are in.
        Pair* record = array.Add();
        // Record 0 becomes {0, 0} and looks like a fresh one; record 2 becomes {2, -2}, which
        // leftover bytes would give away.
        record->first = k;
        record->second = -k;
    }
}

class TDynaArrayTest : public ::testing::Test {
  protected:
    // Declared before the array, so the variable the array points at outlives it.
    Pair* current = nullptr;
    RecordArray<Pair> array{&current};
};

TEST_F(TDynaArrayTest, newArrayHasNoCurrentRecordAndNoBlock) {
    // A non-null start value tells an untouched variable from one set to null.
    Pair sentinel{};
    current = &sentinel;
    RecordArray<Pair> fresh(&current);

    fresh.First();
    EXPECT_FALSE(fresh.Next());
    EXPECT_FALSE(fresh.WhileNext());
    EXPECT_EQ(fresh.aobjnr(), -1);
    EXPECT_EQ(fresh.array.poi, nullptr);
    EXPECT_EQ(fresh.array.amemsize, 0u);
    EXPECT_EQ(fresh.array.buffersize, 100u);
    EXPECT_EQ(current, &sentinel) << "creating an array leaves the owner's variable alone";
}

TEST_F(TDynaArrayTest, firstAddAllocatesHundredRecordsAndPointsOwnerAtZeroedRecord) {
    Pair* added = array.Add();

    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(isZero(added));
    EXPECT_EQ(current, added);
    EXPECT_EQ(array.aobjnr(), 0);
    EXPECT_EQ(array.count(), 1u);
    EXPECT_EQ(array.array.amemsize, pairBlock);
}

TEST_F(TDynaArrayTest, hundredAndFirstAddGrowsToTwoHundredAndKeepsTheFirstHundred) {
    // The hundredth record fills the 800 bytes exactly, so growth is due only with the next Add.
    addNumbered(array, 100);
    EXPECT_EQ(array.array.amemsize, pairBlock);

    Pair* added = array.Add();

    EXPECT_EQ(array.array.amemsize, 2 * pairBlock);
    EXPECT_TRUE(isZero(added));
    EXPECT_EQ(current, added);
    for (std::uint32_t k = 0; k < 100; ++k)
        ASSERT_EQ(array.GetObject(k)->first, static_cast<std::int32_t>(k));
}

TEST_F(TDynaArrayTest, deletingBackToHundredRecordsShrinksAndTheLastDeleteFreesTheBlock) {
    addNumbered(array, 101);

    // 101 records need 1600 bytes; the 100 that remain fit into 800 again, and each number now
    // sits one index lower, so index 99 holds 100.
    array.Delete(0);
    EXPECT_EQ(array.array.amemsize, pairBlock);
    EXPECT_EQ(array.GetObject(0)->first, 1);
    EXPECT_EQ(array.GetObject(99)->first, 100);

    // Stops with one record left, to show that the block stays until the very last delete.
    while (array.count() > 1)
        array.Delete(0);
    EXPECT_EQ(array.array.amemsize, pairBlock);
    array.Delete(0);
    EXPECT_EQ(array.array.poi, nullptr);
    EXPECT_EQ(array.array.amemsize, 0u);

    EXPECT_TRUE(isZero(array.Add()));
    EXPECT_EQ(array.array.amemsize, pairBlock);
}

TEST_F(TDynaArrayTest, addAfterDeleteGivesZeroedRecordNotTheDeletedBytes) {
    addNumbered(array, 3);
    // The deleted slot held {2, -2}, and the next Add uses it again within the same block.
    array.Delete(2);

    const Pair* added = array.Add();

    EXPECT_EQ(array.array.amemsize, pairBlock) << "no block change between delete and add";
    EXPECT_TRUE(isZero(added));
}

TEST_F(TDynaArrayTest, deleteMovesLaterRecordsDownAndLeavesNoCurrentRecord) {
    addNumbered(array, 4);

    array.Delete(1);

    EXPECT_EQ(array.count(), 3u);
    // Checked before the GetObject calls below, which would make a record current again.
    EXPECT_EQ(array.aobjnr(), -1);
    EXPECT_EQ(array.current(), nullptr);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(array.GetObject(1)->first, 2);
    EXPECT_EQ(array.GetObject(2)->first, 3);
}

struct OutOfRangeCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::int32_t nr;
};

// Each test of this fixture runs once per index in the table. The tests fill three records, so 4
// is the first index Insert refuses; 3 would append.
class TDynaArrayOutOfRange : public TDynaArrayTest, public ::testing::WithParamInterface<OutOfRangeCase> {};

// clang-format off
const OutOfRangeCase outOfRangeCases[] = {
    {"negative",      -1},
    {"farNegative",   -2147483647 - 1},
    {"countPlusOne",  4},
    {"large",         2147483647},
};
// clang-format on

TEST_P(TDynaArrayOutOfRange, insertReturnsNothingAndChangesNothing) {
    addNumbered(array, 3);
    // Add left the cursor on record 2; moving it to 1 shows that a refused call does not touch it.
    array.GetObject(1);

    EXPECT_EQ(array.Insert(GetParam().nr), nullptr);

    EXPECT_EQ(array.count(), 3u);
    EXPECT_EQ(array.aobjnr(), 1);
    EXPECT_EQ(current, array.GetObject(1));
}

TEST_P(TDynaArrayOutOfRange, deleteAndChangeChangeNothing) {
    addNumbered(array, 3);
    array.GetObject(1);
    const std::int32_t nr = GetParam().nr;

    array.Delete(nr);
    // The bad index is tried in both positions, each time with a valid 0 beside it.
    array.Change(nr, 0);
    array.Change(0, nr);

    EXPECT_EQ(array.count(), 3u);
    EXPECT_EQ(array.aobjnr(), 1);
    for (std::uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(array.GetObject(k)->first, static_cast<std::int32_t>(k));
}

INSTANTIATE_TEST_SUITE_P(Indices,
                         TDynaArrayOutOfRange,
                         ::testing::ValuesIn(outOfRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TDynaArrayTest, deleteAtCountAndOnEmptyArrayChangeNothing) {
    // On an empty array index 0 already equals the count.
    array.Delete(0);
    EXPECT_EQ(array.count(), 0u);
    EXPECT_EQ(array.array.poi, nullptr);

    addNumbered(array, 3);
    array.Delete(3);
    EXPECT_EQ(array.count(), 3u);
    EXPECT_EQ(array.GetObject(2)->first, 2);
}

TEST_F(TDynaArrayTest, insertAtCountAppendsAndInsertInsideMovesRecordsUp) {
    addNumbered(array, 3);

    Pair* appended = array.Insert(3);
    ASSERT_NE(appended, nullptr);
    appended->first = 30;
    EXPECT_EQ(array.aobjnr(), 3);

    Pair* inserted = array.Insert(1);
    ASSERT_NE(inserted, nullptr);
    EXPECT_TRUE(isZero(inserted));
    EXPECT_EQ(current, inserted);
    EXPECT_EQ(array.aobjnr(), 1);

    // After the append the numbers are 0, 1, 2, 30; inserting at 1 moves the last three up and
    // leaves a zeroed record in the gap.
    const std::int32_t expected[] = {0, 0, 1, 2, 30};
    ASSERT_EQ(array.count(), 5u);
    for (std::uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(array.GetObject(k)->first, expected[k]) << "record " << k;
}

TEST_F(TDynaArrayTest, insertIntoFullBlockGrowsItAndKeepsEveryRecord) {
    addNumbered(array, 100);

    // A full block has to grow and shift its records in one call, so number k - 1 ends up at index
    // k.
    array.Insert(0)->first = -1;

    EXPECT_EQ(array.array.amemsize, 2 * pairBlock);
    EXPECT_EQ(array.GetObject(0)->first, -1);
    for (std::uint32_t k = 1; k <= 100; ++k)
        ASSERT_EQ(array.GetObject(k)->first, static_cast<std::int32_t>(k - 1));
}

TEST_F(TDynaArrayTest, firstThenWhileNextVisitsEveryRecordOnceAndEndsAtCount) {
    addNumbered(array, 5);
    std::vector<std::int32_t> visited;
    std::vector<std::int32_t> cursors;

    array.First();
    while (array.WhileNext()) {
        // Read through the owner's variable, because WhileNext has already moved the cursor past
        // this record.
        visited.push_back(current->first);
        cursors.push_back(array.aobjnr());
    }

    EXPECT_EQ(visited, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(cursors, (std::vector<std::int32_t>{1, 2, 3, 4, 5}))
        << "inside the walk the cursor is one ahead";
    EXPECT_EQ(array.aobjnr(), 5);
    EXPECT_FALSE(array.Next()) << "past the last record";
}

TEST_F(TDynaArrayTest, afterDeleteNextStartsAtZeroButWhileNextWaitsForFirst) {
    addNumbered(array, 4);
    array.Delete(3);

    // Delete left the cursor at -1. WhileNext hands out the record at the cursor and finds none,
    // while Next steps first and so lands on record 0.
    EXPECT_FALSE(array.WhileNext());
    std::vector<std::int32_t> visited;
    while (array.Next())
        visited.push_back(current->first);
    EXPECT_EQ(visited, (std::vector<std::int32_t>{0, 1, 2}));

    array.First();
    EXPECT_TRUE(array.Next());
    EXPECT_EQ(current->first, 1) << "after First, Next goes on with record 1";
}

TEST_F(TDynaArrayTest, changeSwapsWholeRecordsAndMakesTheSecondCurrent) {
    addNumbered(array, 3);

    // {0, 0} and {2, -2} trade places, and the cursor follows to index 2, where the zeros now are.
    array.Change(0, 2);

    EXPECT_EQ(array.aobjnr(), 2);
    EXPECT_EQ(current->first, 0);
    EXPECT_EQ(current->second, 0);
    EXPECT_EQ(array.GetObject(0)->first, 2);
    EXPECT_EQ(array.GetObject(0)->second, -2);
}

TEST_F(TDynaArrayTest, changeWithItselfKeepsTheBytesAndMakesItCurrent) {
    addNumbered(array, 3);

    array.Change(1, 1);

    EXPECT_EQ(array.aobjnr(), 1);
    EXPECT_EQ(current->first, 1);
    EXPECT_EQ(current->second, -1);
}

TEST_F(TDynaArrayTest, clearFreesTheBlockAndClearsTheOwnerVariable) {
    // 150 records take the block past its first step, so Clear has 1600 bytes to free.
    addNumbered(array, 150);

    array.Clear();

    EXPECT_EQ(array.count(), 0u);
    EXPECT_EQ(array.array.poi, nullptr);
    EXPECT_EQ(array.array.amemsize, 0u);
    EXPECT_EQ(current, nullptr);
    EXPECT_FALSE(array.Next());
}

TEST_F(TDynaArrayTest, getObjectBeyondCountGivesNothingAndKeepsTheCursor) {
    addNumbered(array, 2);
    array.GetObject(0);

    EXPECT_EQ(array.GetObject(2), nullptr);
    EXPECT_EQ(array.aobjnr(), 0);
}

// Refuses every block after the first `blocksLeft`, as a system out of memory would.
int blocksLeft = 0;
void* rationedBlock(std::size_t bytes) {
    if (blocksLeft <= 0) {
        // The message for a refused growth ends with the system's error code, so the refusal has
        // to set one.
        errno = ENOMEM;
        return nullptr;
    }
    --blocksLeft;
    return std::calloc(bytes, 1);
}

class TDynaArrayRefused : public TDynaArrayTest {
  protected:
    void SetUp() override { previousReporter = setArrayReporter(&reporter); }
    // Runs before the fixture's members are destroyed. The reporter goes before the inherited
    // array does, so the global setting must no longer point at it by then.
    void TearDown() override {
        setBlockAllocator(nullptr);
        setArrayReporter(previousReporter);
    }
    void ration(int blocks) {
        blocksLeft = blocks;
        setBlockAllocator(&rationedBlock);
    }

    RecordingReporter reporter;
    Reporter* previousReporter = nullptr;
};

TEST_F(TDynaArrayRefused, refusedFirstBlockReportsErrorOneAndAddsNothing) {
    ration(0);

    EXPECT_EQ(array.Add(), nullptr);

    EXPECT_EQ(reporter.reports,
              std::vector<Report>{RecordingReporter::failedWithText(
                  "Error 1 while trying to allocate 800 bytes of RAM. Not enough memory.")});
    EXPECT_EQ(array.count(), 0u);
    EXPECT_EQ(array.array.poi, nullptr);
    EXPECT_EQ(array.aobjnr(), -1);

    // A null allocator brings the default one back.
    setBlockAllocator(nullptr);
    EXPECT_NE(array.Add(), nullptr) << "the array still works once memory is there";
}

TEST_F(TDynaArrayRefused, refusedGrowthReportsErrorTwoWithTheSystemCodeAndKeepsTheRecords) {
    addNumbered(array, 100);
    array.GetObject(5);
    ration(0);

    EXPECT_EQ(array.Add(), nullptr);
    // Insert needs the same larger block as Add, so the same message is expected twice.
    EXPECT_EQ(array.Insert(0), nullptr);

    // The code follows the full stop without a space.
    const std::string expected =
        "Error 2 while trying to allocate 1600 bytes of RAM. Not enough memory." + std::to_string(ENOMEM);
    EXPECT_EQ(reporter.reports,
              (std::vector<Report>{RecordingReporter::failedWithText(expected),
                                   RecordingReporter::failedWithText(expected)}));
    EXPECT_EQ(array.count(), 100u);
    EXPECT_EQ(array.array.amemsize, pairBlock);
    EXPECT_EQ(array.aobjnr(), 5);
    EXPECT_EQ(current, array.current());
    for (std::uint32_t k = 0; k < 100; ++k)
        ASSERT_EQ(array.GetObject(k)->first, static_cast<std::int32_t>(k));
}

TEST_F(TDynaArrayRefused, refusedShrinkReportsErrorThreeAndKeepsTheLargerBlock) {
    addNumbered(array, 101);
    ration(0);

    // Going down to 100 records asks for a smaller block of 800 bytes. When that is refused the
    // record is still removed, and only the 1600 bytes stay.
    array.Delete(100);

    EXPECT_EQ(reporter.reports,
              std::vector<Report>{RecordingReporter::failedWithText(
                  "Error 3 while trying to allocate 800 bytes of RAM. Not enough memory.")});
    EXPECT_EQ(array.count(), 100u);
    EXPECT_EQ(array.array.amemsize, 2 * pairBlock);
    for (std::uint32_t k = 0; k < 100; ++k)
        ASSERT_EQ(array.GetObject(k)->first, static_cast<std::int32_t>(k));

    // Memory is still refused here, so this Add succeeds only because the kept block has room for
    // 200 records. Its slot last held {100, -100}.
    const Pair* again = array.Add();
    ASSERT_NE(again, nullptr) << "the kept block has room";
    EXPECT_TRUE(isZero(again));
}

TEST_F(TDynaArrayRefused, blockBeyondThirtyTwoBitsIsRefusedWithItsTrueSize) {
    struct Huge {
        unsigned char bytes[50'000'000];
    };
    // 100 records come to 5,000,000,000 bytes, above the 32-bit limit of 4,294,967,295; cut to 32
    // bits the request would shrink to 705,032,704.
    static_assert(sizeof(Huge) * 100 > 0xFFFFFFFFull);
    TDynaArray huge(sizeof(Huge));

    // No ration is set in this test, so the refusal does not come from the rationed allocator.
    EXPECT_EQ(huge.Add(), nullptr);

    EXPECT_EQ(reporter.reports,
              std::vector<Report>{RecordingReporter::failedWithText(
                  "Error 1 while trying to allocate 5000000000 bytes of RAM. Not enough memory.")});
    EXPECT_EQ(huge.count, 0u);
}

} // namespace
} // namespace ostrelo
