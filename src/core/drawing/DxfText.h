// SPDX-License-Identifier: Apache-2.0
// The bytes of one DXF drawing, read once, and the group pairs read from them.
#pragma once

#include "basics/FailureReason.h"
#include "basics/NumberText.h"

#include "drawing/MappedFile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ostrelo {

// One text line: where it lies in a DxfText (input bytes, or lines the program made), without its end.
struct TextLine {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// A group code line and its value line, both exactly as read.
struct GroupPair {
    TextLine code;
    TextLine value;
};

namespace groupcode {
inline constexpr std::string_view Entity = "0";
inline constexpr std::string_view Text = "1";
inline constexpr std::string_view Name = "2";
inline constexpr std::string_view Handle = "5";
inline constexpr std::string_view Layer = "8";
inline constexpr std::string_view HeaderVariable = "9";
inline constexpr std::string_view X = "10";
inline constexpr std::string_view Y = "20";
inline constexpr std::string_view Z = "30";
inline constexpr std::string_view EndX = "11";
inline constexpr std::string_view EndY = "21";
inline constexpr std::string_view EndZ = "31";
inline constexpr std::string_view Bulge = "42";
inline constexpr std::string_view Flags = "70";
inline constexpr std::string_view VertexCount = "90";
inline constexpr std::string_view SubclassMarker = "100";
inline constexpr std::string_view ApplicationGroup = "102";
inline constexpr std::string_view SoftOwner = "330";
inline constexpr std::string_view HardOwner = "360";
inline constexpr std::string_view Elevation = "38";
inline constexpr std::string_view StartWidth = "40";
inline constexpr std::string_view EndWidth = "41";
inline constexpr std::string_view VertexId = "91";
inline constexpr std::string_view ExtrusionX = "210";
inline constexpr std::string_view ExtrusionY = "220";
inline constexpr std::string_view ExtrusionZ = "230";
inline constexpr std::string_view ExtendedData = "1001";
} // namespace groupcode

// Removes every character with a code of 32 or less from both ends. Inline: every pair read trims two
// lines.
inline std::string_view trimDxf(std::string_view text) {
    // Most lines have nothing to trim at their end, and a code at most two blanks before it (reading the
    // pairs of a 50 MB drawing of straight outlines: 1,500 MB/s without this shortcut, 2,280 MB/s with it).
    // The loop is bounded all the same: the text may be a mapped file that another program rewrites
    // while it is read, so its last character need not stop the loop when the loop gets there.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > 32) {
        const std::size_t last = text.size() - 1;
        std::size_t begin = 0;
        while (begin < last && static_cast<unsigned char>(text[begin]) <= 32)
            ++begin;
        return text.substr(begin);
    }
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

// The input file's bytes, read once; the writers copy from the same bytes that the readers read.
// Lines that a conversion makes itself (bulges, counts, handles) are kept in a second store and
// addressed by offsets after the input's bytes.
class DxfText {
  public:
    enum class LoadResult { Ok, CannotOpen, Binary, TooLarge };

    // Files this size and larger are refused: offsets are 32-bit, with room kept for made lines.
    static constexpr std::size_t maxInputBytes = std::size_t(3) << 30;

    // Reads the file whole; "-" is standard input. A FIFO is read when something writes to it; a folder,
    // a device, a socket or a FIFO without a writer is refused (CannotOpen, with `reason`), as is a
    // file that cannot be opened or read (with the system's error as `reason`). A regular file is
    // mapped rather than read where the system allows (see MappedFile).
    LoadResult load(const std::filesystem::path& fileName, FailureReason* reason = nullptr);
    // Whether the file loaded is still as it was when loaded; always true for bytes read into memory,
    // which nothing else can change. Asked before a conversion's output is kept.
    bool unchanged() const;
    // Whether the bytes are a mapped file, which another program can change while they are read.
    bool mapped() const { return m_mapped != nullptr; }
    // A mapped file found changed: its readers stop as after a cut (MappedFile::noteChanged).
    void noteChanged() const {
        if (m_mapped)
            m_mapped->noteChanged();
    }
    void assign(std::string_view bytes); // a copy of the bytes of a file
    // Reads `bytes` in place, without a copy; the caller keeps them alive as long as this text.
    void borrow(std::string_view bytes);
    std::string_view bytes() const { return {m_data, m_size}; }
    // Whether pages of the mapped file were lost to a cut since it was mapped: what is read from them
    // now is zeros, and nothing made from it can be kept. Cheap enough to ask for every pair.
    bool lost() const { return m_lost->load(std::memory_order_relaxed); }
    const std::atomic<bool>& lostFlag() const { return *m_lost; }

    std::string_view line(TextLine l) const {
        if (l.offset >= m_size)
            return std::string_view(m_made).substr(l.offset - m_size, l.length);
        return bytes().substr(l.offset, l.length);
    }
    // Keeps a line the program made and returns where it lies.
    TextLine make(std::string_view text);
    void clearMade() { m_made.clear(); }

  private:
    // Not a std::string: resizing one would first fill the whole input with zeros (a sixth of the time
    // of copying a 100 MB drawing).
    struct FreeBytes {
        void operator()(char* bytes) const;
    };
    using Bytes = std::unique_ptr<char[], FreeBytes>;
    static Bytes allocate(std::size_t size);
    Bytes m_bytes;                        // the bytes when this text holds them itself
    std::unique_ptr<MappedFile> m_mapped; // the bytes when they are a mapped file
    const char* m_data = nullptr;         // the bytes read: m_bytes, or borrowed ones
    std::size_t m_size = 0;
    const std::atomic<bool>* m_lost = &MappedFile::lostFlag(nullptr);
    std::string m_made;
};

// One pair as read, with the trimmed code and value used for every comparison.
struct ReadPair {
    GroupPair pair;
    std::string_view code;  // as read
    std::string_view value; // as read
    std::string_view trimmedCode;
    std::string_view trimmedValue;

    bool is(std::string_view groupCode) const { return trimmedCode == groupCode; }
    bool is(std::string_view groupCode, std::string_view trimmed) const {
        return trimmedCode == groupCode && trimmedValue == trimmed;
    }
};

// Reads the input's bytes line by line: a line ends at a line feed, with or without a carriage return
// before it. A pair is a code line and a value line; when the file ends right after a code line the
// value is empty, and reading at the end gives two empty lines. A mapped file that lost pages to a cut
// ends where that is noticed: every reader then stops at once rather than taking the zeros for lines.
class PairReader {
  public:
    explicit PairReader(const DxfText& text) : m_text(text), m_data(text.bytes()), m_lost(&text.lostFlag()) {}
    // Starts at `position`, the start of a code line met before (an entity's opening pair).
    PairReader(const DxfText& text, std::size_t position)
        : m_text(text), m_data(text.bytes()), m_lost(&text.lostFlag()), m_position(position) {}
    bool atEnd() const { return m_position >= m_data.size(); }
    // Goes on reading at `position`, the start of a code line met before.
    void seek(std::size_t position) { m_position = position; }
    ReadPair read();
    std::size_t position() const { return m_position; }

  private:
    TextLine readLine();
    // Reads a pair whose two lines end within the next 32 bytes, as two readLine calls would; false
    // where they do not (or the bytes end sooner), leaving the position as it was.
    bool readPairAtOnce(GroupPair& pair);

    const DxfText& m_text;
    std::string_view m_data;
    const std::atomic<bool>* m_lost;
    std::size_t m_position = 0;
};

// Whether two paths name the same file (also through a symbolic or hard link); "-" names none.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace ostrelo
