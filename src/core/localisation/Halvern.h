// SPDX-License-Identifier: Apache-2.0
// TDynaArray: a growable array of fixed-size records with a cursor that keeps its owner's pointer current.
#pragma once

#include "basics/Reporter.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ostrelo {

// Where the arrays send their out-of-memory texts. One setting for the whole process, since arrays are
// created deep inside the translation table and the form walk, far from any window; nullptr (the
// start value) drops the texts. Returns the reporter that was set before.
Reporter* setArrayReporter(Reporter* reporter);

// Sends the arrays' texts to `reporter` for as long as it lives, then puts back the reporter before.
class ArrayReporterScope {
  public:
    explicit ArrayReporterScope(Reporter& reporter) : m_previous(setArrayReporter(&reporter)) {}
    ~ArrayReporterScope() { setArrayReporter(m_previous); }
    ArrayReporterScope(const ArrayReporterScope&) = delete;
    ArrayReporterScope& operator=(const ArrayReporterScope&) = delete;

  private:
    Reporter* m_previous;
};

// Where the arrays take their blocks from: any function that returns zero-filled memory that std::free
// releases, or nullptr when it has none. Tests put in one that refuses; nullptr puts back std::calloc.
// Returns the allocator that was set before.
using BlockAllocator = void* (*)(std::size_t bytes);
BlockAllocator setBlockAllocator(BlockAllocator allocator);

// The owner's pointer variable, seen without its type: the typed front end RecordArray fills in a
// function that stores a record address into a variable of the owner's own pointer type, so the array
// never writes a Record* through a void*.
struct OwnerPointer {
    void* variable = nullptr;
    void (*assign)(void* variable, void* record) = nullptr;

    void set(void* record) const {
        if (variable != nullptr)
            assign(variable, record);
    }
};

// Records are raw bytes: the array copies, moves and zero-fills them and never runs a constructor or
// destructor. Whatever a record refers to belongs to the owner, which releases it first.
class TDynaArray {
  public:
    TDynaArray(std::uint32_t thesize, OwnerPointer typpoi = {});
    ~TDynaArray();
    TDynaArray(const TDynaArray&) = delete;
    TDynaArray& operator=(const TDynaArray&) = delete;

    // No cursor change and nullptr for an index at or beyond count.
    void* GetObject(std::uint32_t Index);
    // Both give nullptr and leave the array as it was when the memory for the record was refused.
    void* Add();
    void* Insert(std::int32_t nr);
    void Delete(std::int32_t nr);
    void Change(std::int32_t nr1, std::int32_t nr2);
    void Clear();
    void First();
    bool Next();
    bool WhileNext();
    bool AllocMoreMem();
    void AllocLessMem();

    // Read them freely; only the methods above change them.
    OwnerPointer outeraobj;
    void* aobj = nullptr;
    unsigned char* poi = nullptr;
    std::uint32_t count = 0;
    std::int32_t aobjnr = -1;
    std::uint32_t amemsize = 0;
    std::uint32_t buffersize = 100;
    std::uint32_t size;

  private:
    void makeCurrent(std::uint32_t index);
    void clearCursor();
    unsigned char* recordAt(std::uint32_t index) const { return poi + std::size_t{index} * size; }
    std::uint64_t blockSizeFor(std::uint64_t records) const;
    bool holdsAllRecords() const { return std::uint64_t{count} * size <= amemsize; }
};

// The typed face of a TDynaArray: records of one type, read through the owner's own pointer variable.
// Only types whose bytes may be copied and zeroed freely are allowed, since the array does just that.
template <class Record> class RecordArray {
    static_assert(std::is_trivially_copyable_v<Record>, "records are copied as raw bytes");
    static_assert(std::is_trivially_default_constructible_v<Record>, "records start as zero bytes");
    static_assert(alignof(Record) <= alignof(std::max_align_t), "records lie in a plain memory block");

  public:
    explicit RecordArray(Record** owner = nullptr)
        : array(sizeof(Record), owner == nullptr ? OwnerPointer{} : OwnerPointer{owner, &assignRecord}) {}

    Record* GetObject(std::uint32_t Index) { return static_cast<Record*>(array.GetObject(Index)); }
    Record* Add() { return static_cast<Record*>(array.Add()); }
    Record* Insert(std::int32_t nr) { return static_cast<Record*>(array.Insert(nr)); }
    Record* current() const { return static_cast<Record*>(array.aobj); }
    void Delete(std::int32_t nr) { array.Delete(nr); }
    void Change(std::int32_t nr1, std::int32_t nr2) { array.Change(nr1, nr2); }
    void Clear() { array.Clear(); }
    void First() { array.First(); }
    bool Next() { return array.Next(); }
    bool WhileNext() { return array.WhileNext(); }
    std::uint32_t count() const { return array.count; }
    std::int32_t aobjnr() const { return array.aobjnr; }

    TDynaArray array;

  private:
    static void assignRecord(void* variable, void* record) {
        *static_cast<Record**>(variable) = static_cast<Record*>(record);
    }
};

} // namespace ostrelo
