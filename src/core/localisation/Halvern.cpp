// SPDX-License-Identifier: Apache-2.0
// TDynaArray: one zero-filled block that grows and shrinks in steps of buffersize records.
#include "Halvern.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace ostrelo {

namespace {

Reporter* arrayReporter = nullptr;

void* callocBlock(std::size_t bytes) {
    return std::calloc(bytes, 1);
}

BlockAllocator blockAllocator = &callocBlock;

// The cursor is a 32-bit signed index, so no array holds more records than it can name.
constexpr std::uint64_t maxRecords = std::numeric_limits<std::int32_t>::max();
// amemsize is 32 bits wide: a block it cannot describe counts as refused.
constexpr std::uint64_t maxBlockBytes = std::numeric_limits<std::uint32_t>::max();

std::string decimal(std::uint64_t value) {
    char text[24];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

void reportRefusedBlock(int errorNumber, std::uint64_t bytes, const std::string& after = {}) {
    if (arrayReporter == nullptr)
        return;
    arrayReporter->failureText("Error " + decimal(static_cast<std::uint64_t>(errorNumber)) +
                               " while trying to allocate " + decimal(bytes) +
                               " bytes of RAM. Not enough memory." + after);
}

// A block of the wanted size, or nullptr with errno telling why.
void* allocateBlock(std::uint64_t bytes) {
    if (bytes > maxBlockBytes) {
        errno = ENOMEM;
        return nullptr;
    }
    errno = 0;
    void* block = blockAllocator(static_cast<std::size_t>(bytes));
    if (block == nullptr && errno == 0)
        errno = ENOMEM;
    return block;
}

} // namespace

Reporter* setArrayReporter(Reporter* reporter) {
    return std::exchange(arrayReporter, reporter);
}

BlockAllocator setBlockAllocator(BlockAllocator allocator) {
    return std::exchange(blockAllocator, allocator != nullptr ? allocator : &callocBlock);
}

// A record size of 0 is taken as 1, so that every record has an address of its own.
TDynaArray::TDynaArray(std::uint32_t thesize, OwnerPointer typpoi)
    : outeraobj(typpoi), size(std::max<std::uint32_t>(thesize, 1)) {
}

TDynaArray::~TDynaArray() {
    std::free(poi);
    poi = nullptr;
    aobj = nullptr;
    aobjnr = -1;
}

std::uint64_t TDynaArray::blockSizeFor(std::uint64_t records) const {
    if (records == 0)
        return 0;
    return ((records - 1) / buffersize + 1) * std::uint64_t{size} * buffersize;
}

void TDynaArray::makeCurrent(std::uint32_t index) {
    aobjnr = static_cast<std::int32_t>(index);
    aobj = recordAt(index);
    outeraobj.set(aobj);
}

void TDynaArray::clearCursor() {
    aobjnr = -1;
    aobj = nullptr;
    outeraobj.set(nullptr);
}

void* TDynaArray::GetObject(std::uint32_t Index) {
    if (Index >= count)
        return nullptr;
    makeCurrent(Index);
    return aobj;
}

// A refused block leaves the old block and amemsize as they were; Add and Insert see from
// holdsAllRecords that the new record has no room and take their count back.
bool TDynaArray::AllocMoreMem() {
    const std::uint64_t wanted = blockSizeFor(count);
    if (wanted == amemsize)
        return false;
    const bool firstBlock = poi == nullptr;
    void* block = count <= maxRecords ? allocateBlock(wanted) : nullptr;
    if (block == nullptr) {
        const int lastError = count <= maxRecords ? errno : ENOMEM;
        if (firstBlock)
            reportRefusedBlock(1, wanted);
        else
            reportRefusedBlock(2, wanted, decimal(static_cast<std::uint64_t>(lastError)));
        return false;
    }
    if (!firstBlock) {
        std::memcpy(block, poi, std::min<std::uint64_t>(amemsize, wanted));
        std::free(poi);
    }
    poi = static_cast<unsigned char*>(block);
    amemsize = static_cast<std::uint32_t>(wanted);
    return true;
}

// A refused smaller block is no loss: the larger one still holds every record, so it is kept.
void TDynaArray::AllocLessMem() {
    const std::uint64_t wanted = blockSizeFor(count);
    if (wanted == amemsize)
        return;
    if (count == 0) {
        std::free(poi);
        poi = nullptr;
        amemsize = 0;
        return;
    }
    void* block = allocateBlock(wanted);
    if (block == nullptr) {
        reportRefusedBlock(3, wanted);
        return;
    }
    std::memcpy(block, poi, std::min<std::uint64_t>(amemsize, wanted));
    std::free(poi);
    poi = static_cast<unsigned char*>(block);
    amemsize = static_cast<std::uint32_t>(wanted);
}

// The new record is always zeroed: its slot may hold a deleted record's bytes, also after a larger
// block that could not be given back was kept.
void* TDynaArray::Add() {
    ++count;
    AllocMoreMem();
    if (!holdsAllRecords()) {
        --count;
        return nullptr;
    }
    std::memset(recordAt(count - 1), 0, size);
    makeCurrent(count - 1);
    return aobj;
}

void* TDynaArray::Insert(std::int32_t nr) {
    if (nr < 0 || static_cast<std::uint32_t>(nr) > count)
        return nullptr;
    ++count;
    AllocMoreMem();
    if (!holdsAllRecords()) {
        --count;
        return nullptr;
    }
    const auto at = static_cast<std::uint32_t>(nr);
    std::memmove(recordAt(at + 1), recordAt(at), std::size_t{count - 1 - at} * size);
    std::memset(recordAt(at), 0, size);
    makeCurrent(at);
    return aobj;
}

void TDynaArray::Delete(std::int32_t nr) {
    if (nr < 0 || static_cast<std::uint32_t>(nr) >= count)
        return;
    const auto at = static_cast<std::uint32_t>(nr);
    std::memmove(recordAt(at), recordAt(at + 1), std::size_t{count - 1 - at} * size);
    --count;
    AllocLessMem();
    clearCursor();
}

void TDynaArray::Change(std::int32_t nr1, std::int32_t nr2) {
    if (nr1 < 0 || nr2 < 0 || static_cast<std::uint32_t>(nr1) >= count ||
        static_cast<std::uint32_t>(nr2) >= count)
        return;
    auto* first = static_cast<unsigned char*>(GetObject(static_cast<std::uint32_t>(nr1)));
    auto* second = static_cast<unsigned char*>(GetObject(static_cast<std::uint32_t>(nr2)));
    if (first != second)
        std::swap_ranges(first, first + size, second);
}

void TDynaArray::Clear() {
    count = 0;
    std::free(poi);
    poi = nullptr;
    amemsize = 0;
    clearCursor();
}

void TDynaArray::First() {
    if (count > 0)
        makeCurrent(0);
}

// The cursor is compared as a signed number: -1 (no current record) is below every index.
bool TDynaArray::Next() {
    if (count == 0)
        return false;
    const std::int64_t last = std::int64_t{count} - 1;
    if (aobjnr >= 0 && aobjnr >= last)
        return false;
    if (aobjnr < -1)
        return false;
    makeCurrent(static_cast<std::uint32_t>(aobjnr + 1));
    return true;
}

bool TDynaArray::WhileNext() {
    if (count == 0)
        return false;
    if (aobjnr < 0 || aobjnr > std::int64_t{count} - 1)
        return false;
    makeCurrent(static_cast<std::uint32_t>(aobjnr));
    ++aobjnr;
    return true;
}

} // namespace ostrelo
