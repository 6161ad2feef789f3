// SPDX-License-Identifier: Apache-2.0
// The text a writer puts out: lines ended by CR LF, kept in memory until the runner writes them whole, or
// handed to a sink in large pieces as they are made.
#pragma once

#include "drawing/DxfText.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace ostrelo {

// Group code lines that the writers make themselves, exactly as they have always been written (a blank
// before most codes; groupcode:: has the same codes trimmed, as they are compared).
namespace writtencode {
inline constexpr std::string_view Entity = " 0";
inline constexpr std::string_view Handle = " 5";
inline constexpr std::string_view Layer = " 8";
inline constexpr std::string_view X = " 10";
inline constexpr std::string_view Y = " 20";
inline constexpr std::string_view Z = " 30";
inline constexpr std::string_view EndX = " 11";
inline constexpr std::string_view EndY = " 21";
inline constexpr std::string_view EndZ = " 31";
inline constexpr std::string_view Radius = " 40";
inline constexpr std::string_view Bulge = "42";
inline constexpr std::string_view StartAngle = " 50";
inline constexpr std::string_view EndAngle = " 51";
inline constexpr std::string_view EntitiesFollow = " 66";
inline constexpr std::string_view Flags = " 70";
inline constexpr std::string_view VertexCount = " 90";
inline constexpr std::string_view SubclassMarker = "100";
inline constexpr std::string_view Linetype = "  6";
inline constexpr std::string_view Elevation = " 38";
inline constexpr std::string_view Colour = " 62";
inline constexpr std::string_view OwnerHandle = "330";
inline constexpr std::string_view Lineweight = "370";
inline constexpr std::string_view TrueColour = "420";
} // namespace writtencode

// Where an output goes as it is made; false when the bytes could not be taken (the rest is then dropped).
using OutputSink = std::function<bool(std::string_view bytes)>;

class OutputText {
  public:
    // Pieces about this large go to a sink: large enough that a write costs little per byte, small enough
    // to stay in the cache.
    static constexpr std::size_t sinkPiece = std::size_t(1) << 20;

    void reserve(std::size_t bytes) {
        if (!m_sink)
            m_text.reserve(bytes);
    }
    // From now on the text goes to `sink` rather than being kept; text() and take() then hold nothing.
    void streamTo(OutputSink sink) {
        m_sink = std::move(sink);
        m_text.reserve(sinkPiece + sinkPiece / 4);
    }

    // Writes one line and a CR LF.
    void writeLine(std::string_view line) {
        if (m_runEnd != m_runBegin)
            flushRun();
        if (m_sink && line.size() >= sinkPiece) {
            writeLongLine(line);
            return;
        }
        char* const out = room(line.size() + 2);
        std::memcpy(out, line.data(), line.size());
        out[line.size()] = '\r';
        out[line.size() + 1] = '\n';
        m_used += line.size() + 2;
        if (m_sink && m_used >= sinkPiece)
            flushText();
    }

    // Writes a pair of `text` as read. A pair that lies in the input right after the one written before
    // extends a run of input bytes that is copied in one piece (with its line ends made CR LF), rather than
    // line by line.
    void copyPair(const DxfText& text, const GroupPair& pair);
    // Writes the input lines of `text` from `begin` to `end` (both where a line starts; an `end` past
    // the input stops at its end) as copyPair writes the pairs that lie there: one copy for an entity
    // that is written as it was read.
    void copyLines(const DxfText& text, std::size_t begin, std::size_t end);

    // Writes text made elsewhere (another OutputText's), as it stands.
    void writeText(std::string_view made);
    // Starts again empty in `storage`, keeping the room it has (text taken from an earlier output): its
    // bytes are room to write over.
    void reuse(std::string storage) {
        m_text = std::move(storage);
        m_used = 0;
        m_runBegin = m_runEnd = 0;
    }

    // Writes what is still held back to the sink; false when the sink failed at any point.
    bool finish() {
        flushRun();
        if (m_sink && m_used != 0)
            flushText();
        return !m_failed;
    }

    const std::string& text() {
        flushRun();
        m_text.resize(m_used);
        return m_text;
    }
    std::string take() {
        flushRun();
        m_text.resize(m_used);
        m_used = 0;
        return std::move(m_text);
    }

  private:
    // Where `bytes` more can be written after the text: room made once is written over again, rather
    // than the string growing (and first filling with zeros what is then written over) for each line
    // and each block of copied lines. Copying the 50 MB straight drawing, one core: the zeros were a
    // quarter of the writer's instructions.
    char* room(std::size_t bytes) {
        if (m_text.size() - m_used < bytes)
            makeRoom(bytes);
        return m_text.data() + m_used;
    }
    void makeRoom(std::size_t bytes);
    void writeLongLine(std::string_view line);
    void flushRun();
    void flushText();
    // Writes the whole lines of `bytes` (each ended by LF or CR LF, the last one maybe by the end of
    // `bytes`), each ended by CR LF.
    void writeLines(std::string_view bytes);

    std::string m_text;     // the text's bytes, the first m_used of them; the rest is room
    std::size_t m_used = 0; // bytes of text
    OutputSink m_sink;
    bool m_failed = false;
    std::string_view m_input;                       // the bytes the run lies in
    const std::atomic<bool>* m_inputLost = nullptr; // their mapping's flag: pages lost to a cut
    std::size_t m_runBegin = 0;
    std::size_t m_runEnd = 0;
};

} // namespace ostrelo
