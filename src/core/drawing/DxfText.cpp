// SPDX-License-Identifier: Apache-2.0
// Reading a drawing's bytes, its lines and group pairs, and its numbers.
#include "drawing/DxfText.h"

#include "basics/FileKind.h"

#include "drawing/HugePageAllocator.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ostrelo {

void DxfText::FreeBytes::operator()(char* bytes) const {
    std::free(bytes);
}

// Large inputs live in huge pages where the system offers them: a 100 MB drawing otherwise costs 25,000
// page faults, a fifth of the time of copying it on a virtual machine.
DxfText::Bytes DxfText::allocate(std::size_t size) {
    return Bytes(static_cast<char*>(allocateLarge(size + 1)));
}

namespace {

// Closes the descriptor unless it is standard input, which belongs to the program.
struct Descriptor {
    int number = -1;
    ~Descriptor() {
        if (number > STDIN_FILENO)
            close(number);
    }
};

} // namespace

DxfText::LoadResult DxfText::load(const std::filesystem::path& fileName, FailureReason* reason) {
    m_mapped.reset();
    m_bytes.reset();
    m_data = nullptr;
    m_size = 0;
    m_lost = &MappedFile::lostFlag(nullptr);
    m_made.clear();
    auto refuse = [&](FailureReason why) {
        if (reason)
            *reason = std::move(why);
        return LoadResult::CannotOpen;
    };
    // Standard input ("-") is read once into memory, like any file. Anything else is opened without
    // waiting: a FIFO that nobody writes to would otherwise hang in open.
    struct stat info {};
    // A socket cannot even be opened; what it is shows before.
    if (fileName != "-" && stat(fileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
        !S_ISFIFO(info.st_mode))
        return refuse(fileKind(info.st_mode));
    Descriptor file;
    file.number = fileName == "-" ? STDIN_FILENO : open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.number < 0)
        return refuse(readFailure(errno));
    if (fstat(file.number, &info) != 0)
        return refuse(readFailure(errno));
    const bool pipe = S_ISFIFO(info.st_mode);
    // Only regular files and pipes hold a drawing; /dev/zero would be read for ever, a folder not at all.
    if (fileName != "-" && !S_ISREG(info.st_mode) && !pipe)
        return refuse(fileKind(info.st_mode));
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) >= maxInputBytes)
        return LoadResult::TooLarge;
    // A binary DXF copied as text would be destroyed; it is refused instead.
    static constexpr std::string_view binarySentinel = "AutoCAD Binary DXF";
    if (S_ISREG(info.st_mode)) {
        auto mapped = std::make_unique<MappedFile>();
        if (mapped->map(file.number, info)) {
            file.number = -1; // the mapping keeps it open
            if (std::string_view(mapped->data(), mapped->size()).substr(0, binarySentinel.size()) ==
                binarySentinel)
                return LoadResult::Binary;
            m_mapped = std::move(mapped);
            m_data = m_mapped->data();
            m_size = m_mapped->size();
            m_lost = &MappedFile::lostFlag(m_data);
            return LoadResult::Ok;
        }
    }
    // Read to the end rather than trusting the size: pipes and growing files have none.
    std::size_t capacity = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
    Bytes bytes = allocate(capacity);
    if (!bytes)
        return LoadResult::TooLarge;
    std::size_t used = 0;
    if (pipe && fileName != "-") {
        // Without a writer a pipe reads as empty at once; with one, it has bytes or would wait for them.
        const ssize_t got = read(file.number, bytes.get(), capacity);
        if (got == 0)
            return refuse(FailureCode::PipeWithoutWriter);
        if (got < 0 && errno != EAGAIN)
            return refuse(readFailure(errno));
        used = got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    const int flags = fcntl(file.number, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0)
        fcntl(file.number, F_SETFL, flags & ~O_NONBLOCK);
    for (;;) {
        if (used == capacity) {
            // Never more than the largest input allowed, whatever the pipe still holds.
            const std::size_t larger = std::min(capacity * 2 + 4096, maxInputBytes);
            if (larger <= capacity)
                return LoadResult::TooLarge;
            Bytes grown = allocate(larger);
            if (!grown)
                return LoadResult::TooLarge;
            std::memcpy(grown.get(), bytes.get(), used);
            bytes = std::move(grown);
            capacity = larger;
        }
        const ssize_t got = read(file.number, bytes.get() + used, capacity - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refuse(readFailure(errno));
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
        if (used >= maxInputBytes)
            return LoadResult::TooLarge;
    }
    if (std::string_view(bytes.get(), used).substr(0, binarySentinel.size()) == binarySentinel)
        return LoadResult::Binary;
    m_bytes = std::move(bytes);
    m_data = m_bytes.get();
    m_size = used;
    return LoadResult::Ok;
}

bool DxfText::unchanged() const {
    return !m_mapped || m_mapped->unchanged();
}

void DxfText::assign(std::string_view bytes) {
    m_mapped.reset();
    m_lost = &MappedFile::lostFlag(nullptr);
    m_bytes = allocate(bytes.size() + 1);
    std::memcpy(m_bytes.get(), bytes.data(), bytes.size());
    m_data = m_bytes.get();
    m_size = bytes.size();
    m_made.clear();
}

void DxfText::borrow(std::string_view bytes) {
    m_mapped.reset();
    m_bytes.reset();
    m_data = bytes.data();
    m_size = bytes.size();
    // Bytes of a mapped file, borrowed by a conversion step, stop its readers as the mapping's own do.
    m_lost = &MappedFile::lostFlag(m_data);
    m_made.clear();
}

TextLine DxfText::make(std::string_view text) {
    TextLine l{static_cast<std::uint32_t>(m_size + m_made.size()), static_cast<std::uint32_t>(text.size())};
    m_made.append(text);
    return l;
}

TextLine PairReader::readLine() {
    const std::size_t size = m_data.size();
    if (m_position >= size)
        return TextLine{static_cast<std::uint32_t>(size), 0};
    const char* const data = m_data.data();
    // A word at a time: most lines are a few characters, too short to pay for a call of memchr (the pairs
    // of a 50 MB drawing of straight outlines, one core of the 15-core build machine: 1,320 MB/s with
    // memchr, 1,500 MB/s so). A word is read only where it lies wholly inside the bytes.
    std::size_t end = m_position;
    bool found = false;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highBits = 0x8080808080808080;
        constexpr std::uint64_t lineFeeds = ones * '\n';
        for (; size - end >= 8; end += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + end, sizeof word);
            word ^= lineFeeds; // a line feed becomes a zero byte
            // The lowest bit set marks the first zero byte; a borrow can only mark bytes above it.
            const std::uint64_t zeros = (word - ones) & ~word & highBits;
            if (zeros != 0) {
                end += static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        const void* feed = std::memchr(data + end, '\n', size - end);
        found = feed != nullptr;
        end = found ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) : size;
    }
    const std::size_t next = found ? end + 1 : size;
    if (found && end > m_position && data[end - 1] == '\r')
        --end;
    TextLine l{static_cast<std::uint32_t>(m_position), static_cast<std::uint32_t>(end - m_position)};
    m_position = next;
    return l;
}

bool PairReader::readPairAtOnce(GroupPair& pair) {
#ifdef __SSE2__
    // Most pairs are a short code and a short number, both lines in 32 bytes: one look at the 32 bytes
    // finds both line ends (the pairs of a 50 MB drawing of straight outlines, one core of the 15-core
    // build machine, with trimDxf's shortcut: 1,520 MB/s a line at a time, 2,280 MB/s so).
    const std::size_t size = m_data.size();
    if (m_position >= size || size - m_position < 32)
        return false;
    const char* const at = m_data.data() + m_position;
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    std::uint32_t feeds = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, lineFeeds))) |
                          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, lineFeeds)))
                              << 16;
    if (feeds == 0)
        return false;
    const std::size_t codeEnd = static_cast<std::size_t>(std::countr_zero(feeds));
    feeds &= feeds - 1;
    if (feeds == 0)
        return false;
    const std::size_t valueEnd = static_cast<std::size_t>(std::countr_zero(feeds));
    // A carriage return before the line feed is the line's end too, as in readLine.
    const std::size_t codeLength = codeEnd > 0 && at[codeEnd - 1] == '\r' ? codeEnd - 1 : codeEnd;
    const std::size_t valueBegin = codeEnd + 1;
    const std::size_t valueLength =
        valueEnd > valueBegin && at[valueEnd - 1] == '\r' ? valueEnd - 1 - valueBegin : valueEnd - valueBegin;
    pair.code = TextLine{static_cast<std::uint32_t>(m_position), static_cast<std::uint32_t>(codeLength)};
    pair.value = TextLine{static_cast<std::uint32_t>(m_position + valueBegin),
                          static_cast<std::uint32_t>(valueLength)};
    m_position += valueEnd + 1;
    return true;
#else
    (void)pair;
    return false;
#endif
}

ReadPair PairReader::read() {
    ReadPair p;
    // Before the lines: a line read on from the cut is the whole zero-filled rest of the mapping.
    if (m_lost->load(std::memory_order_relaxed))
        m_position = m_data.size();
    if (!readPairAtOnce(p.pair)) {
        p.pair.code = readLine();
        p.pair.value = readLine();
    }
    // After them: the cut may have been met while they were read.
    if (m_lost->load(std::memory_order_relaxed)) {
        m_position = m_data.size();
        p.pair.code = p.pair.value = TextLine{static_cast<std::uint32_t>(m_data.size()), 0};
    }
    p.code = m_data.substr(p.pair.code.offset, p.pair.code.length);
    p.value = m_data.substr(p.pair.value.offset, p.pair.value.length);
    p.trimmedCode = trimDxf(p.code);
    p.trimmedValue = trimDxf(p.value);
    return p;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a == "-" || b == "-")
        return false; // standard input or output
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace ostrelo
