// SPDX-License-Identifier: Apache-2.0
// Mapping an input file, and the SIGBUS handler that keeps a file cut short from ending the program.
#include "drawing/MappedFile.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace ostrelo {

namespace {

// The mappings the handler knows. A conversion maps one input; the window and the tests may run a few at
// once. When all are taken, a file is read instead.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0}; // 0 while the slot holds no mapping
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false}; // pages past the file's end were replaced by zeros
    dev_t device = 0;              // the file mapped, for simulateCut; set before `begin`
    ino_t inode = 0;
};
constexpr int slotCount = 32;
Slot slots[slotCount];
std::uintptr_t pageSize = 4096;
struct sigaction previousAction {};
bool handlerInstalled = false;

// A fault in a mapped input lies past the file's end: the file was cut after it was mapped. The pages from
// there to the mapping's end are replaced by zero pages and the read is tried again. Any other SIGBUS
// goes to what was there before this handler.
void onBusError(int signalNumber, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0) { // raised by a fault, not sent by another process
        for (Slot& slot : slots) {
            const std::uintptr_t begin = slot.begin.load();
            const std::uintptr_t end = slot.end.load();
            if (begin == 0 || address < begin || address >= end)
                continue;
            const std::uintptr_t page = address & ~(pageSize - 1);
            void* zeros = mmap(reinterpret_cast<void*>(page),
                               end - page,
                               PROT_READ,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                               -1,
                               0);
            if (zeros != MAP_FAILED) {
                slot.lost.store(true);
                return;
            }
        }
    }
    sigaction(SIGBUS, &previousAction, nullptr);
    if (info->si_code <= 0)
        raise(signalNumber);
    // A fault happens again on return, now under the earlier disposition.
}

bool installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        const long page = sysconf(_SC_PAGESIZE);
        if (page > 0)
            pageSize = static_cast<std::uintptr_t>(page);
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        handlerInstalled = sigaction(SIGBUS, &action, &previousAction) == 0;
    });
    return handlerInstalled;
}

} // namespace

bool MappedFile::map(int descriptor, const struct stat& info) {
    if (m_address != nullptr || !S_ISREG(info.st_mode) || info.st_size <= 0 || !installHandler())
        return false;
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t page = pageSize;
    const std::size_t fileLength = (size + page - 1) / page * page;
    // At least one zero byte after the file's last: the rest of its last page is zeros, and when the file
    // fills that page exactly a page of zeros follows.
    const std::size_t reserved = size / page * page + page;
    void* base = mmap(nullptr, reserved, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return false;
    // MAP_POPULATE enters every page at once: one call instead of a fault per page.
    if (mmap(base, fileLength, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, descriptor, 0) ==
        MAP_FAILED) {
        munmap(base, reserved);
        return false;
    }
    for (int k = 0; k < slotCount; ++k) {
        bool expected = false;
        if (!slots[k].taken.compare_exchange_strong(expected, true))
            continue;
        slots[k].lost.store(false);
        slots[k].device = info.st_dev;
        slots[k].inode = info.st_ino;
        slots[k].end.store(reinterpret_cast<std::uintptr_t>(base) + fileLength);
        slots[k].begin.store(reinterpret_cast<std::uintptr_t>(base));
        m_slot = k;
        m_address = static_cast<char*>(base);
        m_size = size;
        m_reserved = reserved;
        m_descriptor = descriptor;
        m_info = info;
        return true;
    }
    munmap(base, reserved);
    return false;
}

MappedFile::~MappedFile() {
    if (m_address == nullptr)
        return;
    Slot& slot = slots[m_slot];
    slot.begin.store(0);
    slot.end.store(0);
    munmap(m_address, m_reserved);
    slot.taken.store(false);
    close(m_descriptor);
}

bool MappedFile::unchanged() const {
    if (m_address == nullptr)
        return true;
    if (slots[m_slot].lost.load())
        return false;
    // Size and time of the last write: a file saved over in place, cut or grown shows in them. (Where the
    // file system keeps its times coarsely, a write in the same tick goes unseen.)
    struct stat now {};
    if (fstat(m_descriptor, &now) != 0)
        return false;
    return now.st_size == m_info.st_size && now.st_mtim.tv_sec == m_info.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == m_info.st_mtim.tv_nsec;
}

void MappedFile::noteChanged() const {
    if (m_address != nullptr)
        slots[m_slot].lost.store(true);
}

const std::atomic<bool>& MappedFile::lostFlag(const char* address) {
    static const std::atomic<bool> neverLost{false};
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const Slot& slot : slots) {
        const std::uintptr_t begin = slot.begin.load();
        if (begin != 0 && at >= begin && at < slot.end.load())
            return slot.lost;
    }
    return neverLost;
}

void MappedFile::releasePages(const char* begin, std::size_t size) {
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    for (const Slot& slot : slots) {
        const std::uintptr_t mapped = slot.begin.load();
        const std::uintptr_t end = slot.end.load();
        if (mapped == 0 || from < mapped || from >= end)
            continue;
        if (slot.lost.load())
            return;
        // Only the file's pages: past them lie the zero page after its end and, after a cut, zeros that
        // must stay.
        const std::uintptr_t first = (from + pageSize - 1) & ~(pageSize - 1);
        const std::uintptr_t last = std::min(end, from + size) & ~(pageSize - 1);
        if (first < last)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
        return;
    }
}

bool MappedFile::simulateCut(const struct stat& file, std::size_t keep) {
    bool found = false;
    for (Slot& slot : slots) {
        const std::uintptr_t begin = slot.begin.load();
        if (begin == 0 || slot.device != file.st_dev || slot.inode != file.st_ino)
            continue;
        const std::uintptr_t end = slot.end.load();
        found = true;
        slot.lost.store(true);
        std::uintptr_t page = begin + keep / pageSize * pageSize;
        if (page >= end)
            continue;
        // The page that holds the cut keeps its bytes before it, as the system keeps them.
        const std::size_t before = keep % pageSize;
        std::string kept(reinterpret_cast<const char*>(page), before);
        void* zeros = mmap(reinterpret_cast<void*>(page),
                           end - page,
                           PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                           -1,
                           0);
        if (zeros == MAP_FAILED)
            continue;
        std::memcpy(zeros, kept.data(), before);
        mprotect(zeros, end - page, PROT_READ);
    }
    return found;
}

} // namespace ostrelo
