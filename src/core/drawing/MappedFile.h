// SPDX-License-Identifier: Apache-2.0
// A regular file's bytes mapped into memory instead of copied, for the input of a conversion.
#pragma once

#include <atomic>
#include <cstddef>
#include <sys/stat.h>

namespace ostrelo {

// Reading a drawing into fresh memory makes the system clear every page first: on a virtual machine that
// took 8 to 60 ms for 20 MB and up to 120 ms for 50 MB, often a third of a whole conversion. The mapped
// file is read from the system's file cache where it already lies (under a millisecond for 20 MB).
//
// A mapping is not a copy. Should the file be cut short while it is mapped, reading the pages past its
// new end would end the program with SIGBUS; instead the pages are replaced by zeros, which no reader
// takes for a drawing, and unchanged() says so. Bytes that another program writes into the file while
// it is mapped show through as well: unchanged() compares the file's size and times with those at the
// start, and the conversion writes nothing when they differ.
class MappedFile {
  public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Maps the regular file open as `descriptor` (described by `info`), with a zero byte after its last
    // one; the descriptor stays open until this is destroyed, and is closed then. False, with nothing
    // mapped and the descriptor left to the caller, when the system maps nothing (the file is then read).
    bool map(int descriptor, const struct stat& info);

    const char* data() const { return m_address; }
    std::size_t size() const { return m_size; }

    // Whether the file is still as it was when mapped: no page lost to a cut, the same size, and the
    // same times of its last change.
    bool unchanged() const;

    // The flag that turns true once pages of the mapping that holds `address` were lost to a cut (a flag
    // that stays false for bytes that no mapping holds). The readers look at it as they go: what they
    // read after it turned is zeros, and a conversion that went on would copy them for every entity that
    // reads on to the end (a cut 1 s into a run of convert3 once wrote 75 GB before it was noticed).
    static const std::atomic<bool>& lostFlag(const char* address);
    // Turns the lost flag true without a page lost: the file changed (its size or times), and what is
    // read from it now cannot be kept either. The readers then stop as after a cut.
    void noteChanged() const;
    // Lets the system take back this process's copies of the mapped pages that lie wholly within `size`
    // bytes from `begin`, where a conversion will not read them for a while: they stay in the system's
    // file cache, are mapped again when next read, and no longer count as this process's memory. Does
    // nothing for bytes that no mapping holds, or once pages were lost to a cut.
    static void releasePages(const char* begin, std::size_t size);

    // For tests: does to this process's mappings of the file described by `file` what cutting that file
    // to `keep` bytes does once a reader reaches past the cut, at once and to the byte: everything from
    // `keep` on reads as zeros and the pages count as lost. False when no mapping of the file exists.
    static bool simulateCut(const struct stat& file, std::size_t keep);

  private:
    char* m_address = nullptr;
    std::size_t m_size = 0;
    std::size_t m_reserved = 0; // bytes mapped, a whole number of pages past the file's last byte
    int m_descriptor = -1;
    int m_slot = -1; // where the SIGBUS handler finds this mapping
    struct stat m_info {};
};

} // namespace ostrelo
