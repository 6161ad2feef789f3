// Reading a drawing's bytes, its lines and group pairs, and its numbers.
#include "drawing/DxfText.h"

#include "drawing/HugePageAllocator.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace ostrelo {

std::string_view trimDxf(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

void DxfText::FreeBytes::operator()(char* bytes) const {
    std::free(bytes);
}

// Large inputs live in huge pages where the system offers them: a 100 MB drawing otherwise costs 25,000
// page faults, a fifth of the time of copying it on a virtual machine.
DxfText::Bytes DxfText::allocate(std::size_t size) {
    return Bytes(static_cast<char*>(allocateLarge(size + 1)));
}

DxfText::LoadResult DxfText::load(const std::filesystem::path& fileName) {
    m_bytes.reset();
    m_data = nullptr;
    m_size = 0;
    m_made.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (!file)
        return LoadResult::CannotOpen;
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode))
        return LoadResult::CannotOpen;
    if (static_cast<std::uint64_t>(info.st_size) >= maxInputBytes)
        return LoadResult::TooLarge;
    // Read to the end rather than trusting the size: pipes and growing files have none.
    std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
    Bytes bytes = allocate(capacity);
    if (!bytes)
        return LoadResult::TooLarge;
    std::size_t used = 0;
    for (;;) {
        if (used == capacity) {
            const std::size_t larger = capacity * 2 + 4096;
            Bytes grown = allocate(larger);
            if (!grown)
                return LoadResult::TooLarge;
            std::memcpy(grown.get(), bytes.get(), used);
            bytes = std::move(grown);
            capacity = larger;
        }
        const std::size_t got = std::fread(bytes.get() + used, 1, capacity - used, file.get());
        used += got;
        if (got == 0) {
            if (std::ferror(file.get()))
                return LoadResult::CannotOpen;
            break;
        }
        if (used >= maxInputBytes)
            return LoadResult::TooLarge;
    }
    // A binary DXF copied as text would be destroyed; it is refused instead.
    static constexpr std::string_view binarySentinel = "AutoCAD Binary DXF";
    if (std::string_view(bytes.get(), used).substr(0, binarySentinel.size()) == binarySentinel)
        return LoadResult::Binary;
    m_bytes = std::move(bytes);
    m_data = m_bytes.get();
    m_size = used;
    return LoadResult::Ok;
}

void DxfText::assign(std::string_view bytes) {
    m_bytes = allocate(bytes.size() + 1);
    std::memcpy(m_bytes.get(), bytes.data(), bytes.size());
    m_data = m_bytes.get();
    m_size = bytes.size();
    m_made.clear();
}

void DxfText::borrow(std::string_view bytes) {
    m_bytes.reset();
    m_data = bytes.data();
    m_size = bytes.size();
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
    const char* begin = m_data.data() + m_position;
    const void* found = std::memchr(begin, '\n', size - m_position);
    std::size_t end =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - m_data.data()) : size;
    std::size_t next = found ? end + 1 : size;
    if (found && end > m_position && m_data[end - 1] == '\r')
        --end;
    TextLine l{static_cast<std::uint32_t>(m_position), static_cast<std::uint32_t>(end - m_position)};
    m_position = next;
    return l;
}

ReadPair PairReader::read() {
    ReadPair p;
    p.pair.code = readLine();
    p.pair.value = readLine();
    p.code = m_data.substr(p.pair.code.offset, p.pair.code.length);
    p.value = m_data.substr(p.pair.value.offset, p.pair.value.length);
    p.trimmedCode = trimDxf(p.code);
    p.trimmedValue = trimDxf(p.value);
    return p;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace ostrelo
