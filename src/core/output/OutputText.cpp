// SPDX-License-Identifier: Apache-2.0
// Copying runs of input lines with their line ends made CR LF, and handing the text to a sink.
#include "output/OutputText.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrelo {

namespace {

// Where the line `l` of `bytes` and its line end (LF, or CR LF when the reader took a CR off) end.
std::size_t lineEnd(std::string_view bytes, TextLine l) {
    std::size_t end = std::size_t(l.offset) + l.length;
    if (end < bytes.size() && bytes[end] == '\n')
        return end + 1;
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
        return end + 2;
    return end;
}

} // namespace

void OutputText::copyPair(const DxfText& text, const GroupPair& pair) {
    const std::string_view bytes = text.bytes();
    const std::size_t size = bytes.size();
    // A code line at the file's very end: the reader gave it an empty value, which the input does not
    // have; the code line is copied as the last line, and no empty line is added after it.
    if (pair.code.offset < size && pair.value.offset == size && pair.value.length == 0 &&
        lineEnd(bytes, pair.code) == size) {
        copyLines(text, pair.code.offset, size);
        return;
    }
    // Only a pair whose two lines are input lines, the value right after the code, is copied as bytes:
    // lines the program made are written as lines.
    if (pair.code.offset < size && pair.value.offset < size) {
        const std::size_t codeEnd = lineEnd(bytes, pair.code);
        if (pair.value.offset == codeEnd) {
            const std::size_t valueEnd = lineEnd(bytes, pair.value);
            if (m_runEnd != m_runBegin && (bytes.data() != m_input.data() || pair.code.offset != m_runEnd))
                flushRun();
            if (m_runEnd == m_runBegin) {
                m_input = bytes;
                m_inputLost = &text.lostFlag();
                m_runBegin = pair.code.offset;
            }
            m_runEnd = valueEnd;
            if (m_sink && m_runEnd - m_runBegin >= sinkPiece)
                flushRun();
            return;
        }
    }
    writeLine(text.line(pair.code));
    writeLine(text.line(pair.value));
}

void OutputText::copyLines(const DxfText& text, std::size_t begin, std::size_t end) {
    const std::string_view bytes = text.bytes();
    end = std::min(end, bytes.size());
    if (begin >= end)
        return;
    if (m_runEnd != m_runBegin && (bytes.data() != m_input.data() || begin != m_runEnd))
        flushRun();
    if (m_runEnd == m_runBegin) {
        m_input = bytes;
        m_inputLost = &text.lostFlag();
        m_runBegin = begin;
    }
    m_runEnd = end;
    if (m_sink && m_runEnd - m_runBegin >= sinkPiece)
        flushRun();
}

void OutputText::writeText(std::string_view made) {
    flushRun();
    if (m_sink) {
        // Large text goes to the sink as it stands rather than through m_text: a converted stretch (about
        // half a piece) is not copied once more on the thread that writes.
        const bool asItStands = made.size() >= sinkPiece / 4;
        if (m_used != 0 && (asItStands || m_used + made.size() >= sinkPiece))
            flushText();
        if (asItStands) {
            if (!m_failed && !m_sink(made))
                m_failed = true;
            return;
        }
    }
    if (!made.empty())
        std::memcpy(room(made.size()), made.data(), made.size());
    m_used += made.size();
}

void OutputText::makeRoom(std::size_t bytes) {
    // Room grows a step at a time within the capacity reserved (a page given zeros is one the text
    // will use), and as append grows it beyond.
    constexpr std::size_t step = std::size_t(256) << 10;
    const std::size_t needed = m_used + bytes;
    const std::size_t stepped = std::min(m_text.size() + step, m_text.capacity());
    m_text.resize(std::max(needed, stepped));
}

// A line of a piece or more (a layer name of 100 MB, which the POLYLINE form repeats in every VERTEX)
// goes to the sink as it stands: copied into the text, it would make the text as large as itself, and
// keep that room to the end.
void OutputText::writeLongLine(std::string_view line) {
    if (m_used != 0)
        flushText();
    if (!m_failed && !m_sink(line))
        m_failed = true;
    std::memcpy(room(2), "\r\n", 2);
    m_used += 2;
}

void OutputText::flushRun() {
    if (m_runEnd == m_runBegin)
        return;
    const std::string_view run = m_input.substr(m_runBegin, m_runEnd - m_runBegin);
    m_runBegin = m_runEnd = 0;
    writeLines(run);
    if (m_sink && m_used >= sinkPiece)
        flushText();
}

void OutputText::flushText() {
    if (!m_failed && !m_sink(std::string_view(m_text).substr(0, m_used)))
        m_failed = true;
    m_used = 0;
}

namespace {

// Copies `from`..`end` to `out`, with a CR put before each LF that has none before it (`afterCr`: the
// byte before `from` was a CR). Returns where the copy ends; `out` must have room for twice the bytes
// and 16 more.
char* copyWithCrLf(const char* from, const char* end, char* out, bool& afterCr) {
    const char* p = from;
#if defined(__SSE2__)
    // 16 bytes at a time. The LFs that need a CR are found by comparing, and each stretch before one is
    // copied by one 16-byte store: it lies within the 16 bytes, and whatever the store writes past it is
    // written again by the next one. Reads stay 16 bytes short of the end.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 32) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf)));
        const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr)));
        unsigned bare = lfs & ~((crs << 1) | (afterCr ? 1u : 0u));
        afterCr = (crs & 0x8000u) != 0;
        if (bare == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
            out += 16;
            p += 16;
            continue;
        }
        int copied = 0;
        while (bare != 0) {
            const int at = __builtin_ctz(bare);
            bare &= bare - 1;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + copied)));
            out += at - copied;
            *out++ = '\r';
            copied = at;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + copied)));
        out += 16 - copied;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '\n' && !afterCr)
            *out++ = '\r';
        *out++ = c;
        afterCr = c == '\r';
    }
    return out;
}

} // namespace

void OutputText::writeLines(std::string_view bytes) {
    // DXF lines are short (8 bytes on average in a drawing of polylines): looking for each line end with
    // memchr and appending each line cost twice as much as copying the bytes with the CRs put in. An LF
    // without a CR before it gets one; the first byte's predecessor is not looked at. Room is made for
    // a block at a time, so that a huge line is neither held whole nor made room for at once.
    constexpr std::size_t block = std::size_t(64) << 10;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    bool afterCr = false;
    while (p < end) {
        // Bytes of a mapping cut short are zeros from the cut on: no more of them is copied, and the
        // output counts as failed.
        if (m_inputLost && m_inputLost->load(std::memory_order_relaxed)) {
            m_failed = true;
            return;
        }
        const std::size_t count = std::min(block, static_cast<std::size_t>(end - p));
        char* const out = room(2 * count + 16);
        const char* const written = copyWithCrLf(p, p + count, out, afterCr);
        m_used += static_cast<std::size_t>(written - out);
        p += count;
        if (m_sink && m_used >= sinkPiece)
            flushText();
    }
    // The last line ended by the end of the bytes.
    if (!bytes.empty() && bytes.back() != '\n') {
        std::memcpy(room(2), "\r\n", 2);
        m_used += 2;
    }
}

} // namespace ostrelo
