// SPDX-License-Identifier: Apache-2.0
// The polyline writer: stored pairs written back as read, bulges and vertex counts as computed.
#include "output/PolylineWriter.h"

#include "drawing/PolylineReader.h"

#include <algorithm>
#include <charconv>

namespace ostrelo {

namespace {
void writePair(OutputText& out, const DxfText& text, const GroupPair& pair) {
    out.copyPair(text, pair);
}

std::string_view replacedValue(const Drawing& drawing, const ReadPair& pair) {
    for (const ReplacedValue& replaced : drawing.replacedValues)
        if (replaced.offset == pair.pair.value.offset)
            return drawing.text.line(replaced.value);
    return pair.value;
}
} // namespace

bool writtenStraight(std::string_view bulgeText) {
    return bulgeText == "0";
}

bool writtenStraight(double bulge, const DecimalLimit& limit) {
    return bulge == 0 || writtenStraight(myfloattostr(bulge, limit));
}

void writeVertices(OutputText& out,
                   const DxfText& text,
                   const std::vector<GroupPair>& vertexPairs,
                   const tpoly& poly,
                   const DecimalLimit& limit) {
    for (std::int32_t i = 0; i < poly.anzp; ++i) {
        const Tmypoi& vertex = poly.ps[static_cast<std::size_t>(i)];
        if (vertex.delit)
            continue;
        // A run written straight gets no bulge pair: its vertex keeps its pairs as read. Some readers
        // refuse a whole drawing over a segment with a bulge of 0; see fixtures/arc_straight_run_exact.dxf.
        std::string bulge;
        if (vertex.writebulge)
            bulge = myfloattostr(vertex.bulge, limit);
        const bool newBulge = vertex.writebulge && !writtenStraight(bulge);
        for (std::uint32_t k = 0; k < vertex.code.count; ++k) {
            const GroupPair& pair = vertexPairs[vertex.code.first + k];
            if (newBulge && trimDxf(text.line(pair.code)) == groupcode::Bulge)
                continue;
            writePair(out, text, pair);
        }
        if (newBulge) {
            out.writeLine(writtencode::Bulge);
            out.writeLine(bulge);
        }
    }
}

void writePolyline(OutputText& out,
                   const DxfText& text,
                   const std::vector<GroupPair>& vertexPairs,
                   const tpoly& poly,
                   const DecimalLimit& limit) {
    for (const GroupPair& pair : poly.code)
        writePair(out, text, pair);
    writeVertices(out, text, vertexPairs, poly, limit);
    for (const GroupPair& pair : poly.code2)
        writePair(out, text, pair);
}

void setVertexCount(DxfText& text, tpoly& poly, std::int32_t count) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, count);
    const std::string_view countText(digits, static_cast<std::size_t>(result.ptr - digits));
    TextLine made{};
    bool haveMade = false;
    for (GroupPair& pair : poly.code) {
        if (trimDxf(text.line(pair.code)) != groupcode::VertexCount)
            continue;
        // A count that reads the same stays the input's line, so that the pair is copied with its
        // neighbours.
        if (text.line(pair.value) == countText)
            continue;
        if (!haveMade) {
            made = text.make(countText);
            haveMade = true;
        }
        pair.value = made;
    }
}

bool writeDrawing(const Drawing& drawing,
                  OutputText& out,
                  const DecimalLimit& limit,
                  bool leaveOutDropped,
                  ProgressGate* gate) {
    // The polylines are not read again: the model knows where each one ends, and the reader goes on
    // there.
    PairReader reader(drawing.text);
    SectionWalker walker(reader);
    ReadPair pair;
    std::size_t j = 0;
    std::vector<GroupPair> scratchPairs;
    while (walker.next(pair)) {
        if (gate && gate->stop(j))
            return false;
        if (!walker.inEntities() || !opensPolyline(pair)) {
            const std::string_view value = replacedValue(drawing, pair);
            if (value.data() == pair.value.data()) {
                out.copyPair(drawing.text, pair.pair);
            } else {
                out.writeLine(pair.code);
                out.writeLine(value);
            }
            continue;
        }
        // The model was read from these very bytes, so element j is this entity; the bound only keeps a
        // model from another input from being read past its end.
        EntityEnd end;
        if (j < static_cast<std::size_t>(std::max(drawing.anzpoly, 0))) {
            const tpoly& poly = drawing.polys[j];
            if (!(leaveOutDropped && poly.delpoly))
                writePolyline(out, drawing.text, drawing.vertexPairs, poly, limit);
            reader.seek(poly.end);
            if (!reader.atEnd()) {
                end.pending = true;
                end.endingPair = reader.read();
            }
        } else {
            tpoly asRead;
            end = pair.trimmedValue == "POLYLINE" ? readPolyline(reader, pair, asRead, scratchPairs)
                                                  : readLwPolyline(reader, pair, asRead, scratchPairs);
            writePolyline(out, drawing.text, scratchPairs, asRead, limit);
            scratchPairs.clear();
        }
        ++j;
        if (end.pending)
            walker.setPending(end.endingPair);
    }
    return true;
}

} // namespace ostrelo
