// Copying runs of input lines with their line ends made CR LF, and handing the text to a sink.
#include "output/OutputText.h"

#include <algorithm>
#include <cstring>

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
    // Only a pair whose two lines are input lines, the value right after the code, is copied as bytes:
    // lines the program made, and the empty value the reader gives after a code line at the file's end,
    // are written as lines.
    if (pair.code.offset < size && pair.value.offset < size) {
        const std::size_t codeEnd = lineEnd(bytes, pair.code);
        if (pair.value.offset == codeEnd) {
            const std::size_t valueEnd = lineEnd(bytes, pair.value);
            if (m_runEnd != m_runBegin && (bytes.data() != m_input.data() || pair.code.offset != m_runEnd))
                flushRun();
            if (m_runEnd == m_runBegin) {
                m_input = bytes;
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
        m_runBegin = begin;
    }
    m_runEnd = end;
    if (m_sink && m_runEnd - m_runBegin >= sinkPiece)
        flushRun();
}

void OutputText::flushRun() {
    if (m_runEnd == m_runBegin)
        return;
    const std::string_view run = m_input.substr(m_runBegin, m_runEnd - m_runBegin);
    m_runBegin = m_runEnd = 0;
    writeLines(run);
    if (m_sink && m_text.size() >= sinkPiece)
        flushText();
}

void OutputText::flushText() {
    if (!m_failed && !m_sink(m_text))
        m_failed = true;
    m_text.clear();
}

void OutputText::append(const char* from, std::size_t count) {
    // A stretch as large as a piece goes to the sink as it lies in the input, without a copy: a line of
    // hundreds of MB would otherwise be held twice.
    if (m_sink && count >= sinkPiece) {
        if (!m_text.empty())
            flushText();
        if (!m_failed && !m_sink(std::string_view(from, count)))
            m_failed = true;
        return;
    }
    m_text.append(from, count);
}

void OutputText::writeLines(std::string_view bytes) {
    // Lines already ended by CR LF are copied in stretches; a line ended by LF alone is copied up to its
    // LF, and a CR LF written in its place.
    const char* data = bytes.data();
    const char* end = data + bytes.size();
    const char* copyFrom = data;
    const char* p = data;
    while (p < end) {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!found) {
            append(copyFrom, static_cast<std::size_t>(end - copyFrom));
            m_text.append("\r\n", 2);
            return;
        }
        const char* lf = static_cast<const char*>(found);
        if (lf == data || lf[-1] != '\r') {
            append(copyFrom, static_cast<std::size_t>(lf - copyFrom));
            m_text.append("\r\n", 2);
            copyFrom = lf + 1;
        }
        p = lf + 1;
    }
    append(copyFrom, static_cast<std::size_t>(end - copyFrom));
}

} // namespace ostrelo
