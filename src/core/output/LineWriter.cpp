// SPDX-License-Identifier: Apache-2.0
// The chained line writer: polylines made again from the pairs of the LINEs they replace.
#include "output/LineWriter.h"

#include <charconv>
#include <optional>
#include <vector>

namespace ostrelo {

namespace {

bool isStartPoint(std::string_view code) {
    return code == groupcode::X || code == groupcode::Y || code == groupcode::Z;
}
bool isEndPoint(std::string_view code) {
    return code == groupcode::EndX || code == groupcode::EndY || code == groupcode::EndZ;
}

// Hands the pairs of the input from `from` up to `to` (pair boundaries met before) to onPair.
template <class OnPair>
void forEachPair(const DxfText& text, std::uint32_t from, std::uint32_t to, OnPair&& onPair) {
    PairReader reader(text, from);
    while (reader.position() < to && !reader.atEnd())
        onPair(reader.read());
}

// The value line of the LINE's last group 8 pair; "0" when it has none. Only the POLYLINE form needs it,
// so it is looked up there rather than kept for every LINE.
std::string_view layerOf(const DxfText& text, const LineRecord& record) {
    std::string_view layer = "0";
    forEachPair(text, record.entity, record.end, [&](const ReadPair& pair) {
        if (pair.is(groupcode::Layer))
            layer = pair.value;
    });
    return layer;
}

// The LINE's pairs that become head pairs: all but its opening pair and its coordinates, up to its
// extended data (from the first 1001 pair on), which must end the entity and so is written on its own
// after what the writer adds. With entityMarker, the entity's subclass marker goes before the first pair
// that is not one of the common pairs every entity starts with (handle, owner, reactors); entityMarker
// then tells whether it is still to be written (the LINE has no other pairs). Returns where the extended
// data starts (the LINE's end when it has none).
std::uint32_t
writeHeadPairs(OutputText& out, const DxfText& text, const LineRecord& record, bool& entityMarker) {
    PairReader reader(text, record.entity);
    reader.read(); // the opening pair
    while (reader.position() < record.end && !reader.atEnd()) {
        const ReadPair pair = reader.read();
        const std::string_view code = pair.trimmedCode;
        if (isStartPoint(code) || isEndPoint(code))
            continue;
        if (code == groupcode::ExtendedData)
            return pair.pair.code.offset;
        if (entityMarker && code != groupcode::Handle && code != groupcode::ApplicationGroup &&
            code != groupcode::SoftOwner && code != groupcode::HardOwner) {
            out.writeLine(writtencode::SubclassMarker);
            out.writeLine("AcDbEntity");
            entityMarker = false;
        }
        if (code == groupcode::SubclassMarker && pair.value == "AcDbLine") {
            out.writeLine(pair.code);
            out.writeLine("AcDbPolyline");
        } else {
            out.copyPair(text, pair.pair);
        }
    }
    return record.end;
}

// The extended data, from its first 1001 pair to the LINE's end, without coordinates.
void writeExtendedData(OutputText& out, const DxfText& text, std::uint32_t from, std::uint32_t to) {
    forEachPair(text, from, to, [&](const ReadPair& pair) {
        if (!isStartPoint(pair.trimmedCode) && !isEndPoint(pair.trimmedCode))
            out.copyPair(text, pair.pair);
    });
}

// Vertex 0 carries the start point pairs before the LINE's first end point pair; vertex 1 every
// coordinate pair from there on, end point codes written as start point codes. In POLYLINE form a VERTEX
// head with the record's handle and layer comes first (`layer` is the record's).
// In a drawing without any handle, new entities get none either: readers give handle-less entities
// handles of their own, which would collide with ours.
void writeVertex(OutputText& out,
                 const LineDrawing& drawing,
                 std::uint32_t k,
                 int vertex,
                 std::string_view layer,
                 bool withHandle) {
    const DxfText& text = drawing.text;
    const LineRecord& record = drawing.polys[k];
    if (record.form == ChainForm::Polyline) {
        out.writeLine(writtencode::Entity);
        out.writeLine("VERTEX");
        if (withHandle) {
            out.writeLine(writtencode::Handle);
            out.writeLine(handleText(drawing.vertexHandles[k] + static_cast<std::uint64_t>(vertex)).text());
        }
        out.writeLine(writtencode::Layer);
        out.writeLine(layer);
    }
    PairReader reader(text, vertex == 0 ? record.entity : record.endPoint);
    if (vertex == 0)
        reader.read(); // the opening pair
    const std::uint32_t to = vertex == 0 ? record.endPoint : record.end;
    while (reader.position() < to && !reader.atEnd()) {
        const ReadPair pair = reader.read();
        const std::string_view code = pair.trimmedCode;
        if (isEndPoint(code)) {
            out.writeLine(code == groupcode::EndX   ? writtencode::X
                          : code == groupcode::EndY ? writtencode::Y
                                                    : writtencode::Z);
            out.writeLine(pair.value);
        } else if (isStartPoint(code)) {
            out.copyPair(text, pair.pair);
        }
    }
}

// The records appended to record k, in chain order, in `chain` (kept from record to record, so that
// it grows to the longest chain once rather than being made for each).
void writeRecord(LineDrawing& drawing, OutputText& out, std::uint32_t k, std::vector<std::uint32_t>& chain) {
    const DxfText& text = drawing.text;
    const LineRecord& record = drawing.polys[k];
    const bool lw = record.form == ChainForm::LwPolyline;
    out.writeLine(PairReader(text, record.entity).read().code);
    out.writeLine(lw ? "LWPOLYLINE" : "POLYLINE");
    out.writeLine(writtencode::EntitiesFollow);
    out.writeLine("1");
    // A LINE of a drawing written without subclass markers still becomes an LWPOLYLINE, which readers
    // only accept with its two markers: the entity's before the LINE's pairs, the polyline's after.
    const bool addMarkers = lw && !record.hasSubclassMarkers;
    bool entityMarkerLeft = addMarkers;
    const std::uint32_t extendedData = writeHeadPairs(out, text, record, entityMarkerLeft);
    if (entityMarkerLeft) {
        out.writeLine(writtencode::SubclassMarker);
        out.writeLine("AcDbEntity");
    }
    if (addMarkers) {
        out.writeLine(writtencode::SubclassMarker);
        out.writeLine("AcDbPolyline");
    }
    if (lw) {
        char digits[16];
        auto result = std::to_chars(digits, digits + sizeof digits, record.anzp);
        out.writeLine(writtencode::VertexCount);
        out.writeLine(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
        // The flags right after the count, though none is set (a chain of LINEs is never closed): some
        // readers take an LWPOLYLINE without group 70 for no polyline and draw nothing of it.
        out.writeLine(writtencode::Flags);
        out.writeLine("0");
    }
    const bool withHandles = drawing.handles.found;
    if (!record.hasHandle && withHandles) {
        ++drawing.maxhandle;
        out.writeLine(writtencode::Handle);
        out.writeLine(handleText(drawing.maxhandle).text());
    }
    if (!lw)
        writeExtendedData(out, text, extendedData, record.end);
    std::string_view layer = lw ? std::string_view() : layerOf(text, record);
    writeVertex(out, drawing, k, 0, layer, withHandles);
    writeVertex(out, drawing, k, 1, layer, withHandles);
    // The appended LINEs lie anywhere in the file. Their records are gathered first, so that the text of
    // each can be asked for a few vertices before it is written: on the shuffled million LINEs of
    // bench/run_joining.sh, waiting for it took a third of the writing.
    chain.clear();
    if (!drawing.next.empty())
        for (std::uint32_t r = drawing.next[k]; r != noRecord; r = drawing.next[r])
            chain.push_back(r);
    constexpr std::size_t prefetchDistance = 4;
    for (std::size_t c = 0; c < chain.size(); ++c) {
        if (c + 2 * prefetchDistance < chain.size())
            __builtin_prefetch(&drawing.polys[chain[c + 2 * prefetchDistance]]);
        if (c + prefetchDistance < chain.size())
            __builtin_prefetch(text.bytes().data() + drawing.polys[chain[c + prefetchDistance]].endPoint);
        if (!lw)
            layer = layerOf(text, drawing.polys[chain[c]]);
        writeVertex(out, drawing, chain[c], 1, layer, withHandles);
    }
    if (lw) {
        writeExtendedData(out, text, extendedData, record.end);
    } else {
        out.writeLine(writtencode::Entity);
        out.writeLine("SEQEND");
    }
}

} // namespace

bool writeChainedLines(LineDrawing& drawing, OutputText& out, ProgressGate* gate) {
    const DxfText& text = drawing.text;
    // The header comes first, so the handles that the polylines will need are counted before it is copied.
    std::uint64_t lastHandle = drawing.maxhandle;
    for (const LineRecord& record : drawing.polys)
        if (writesPolyline(record) && !record.hasHandle)
            ++lastHandle;
    std::optional<HandleText> seed;
    if (drawing.handles.hasSeed && lastHandle > drawing.handles.highest)
        seed = handleText(lastHandle + 1);

    PairReader reader(text);
    SectionWalker walker(reader);
    ReadPair pair;
    std::size_t k = 0;
    std::vector<std::uint32_t> chain;
    while (walker.next(pair)) {
        if (gate && gate->stop(k))
            return false;
        if (seed && pair.is(groupcode::Handle) &&
            pair.pair.value.offset == drawing.handles.seedValue.offset) {
            out.writeLine(pair.code);
            out.writeLine(seed->text());
            continue;
        }
        if (!walker.inEntities() || !opensLine(pair)) {
            out.copyPair(text, pair.pair);
            continue;
        }
        // The model was read from these bytes, so record k is this LINE; past the model a LINE is copied.
        const std::uint32_t index = static_cast<std::uint32_t>(k);
        const LineRecord* record = k < drawing.polys.size() ? &drawing.polys[k] : nullptr;
        ++k;
        EntityEnd end;
        if (!record || record->keptAsLine) {
            out.copyPair(text, pair.pair);
            end = readLinePairs(reader, [&](const ReadPair& linePair) { out.copyPair(text, linePair.pair); });
        } else {
            // Nothing of the LINE is copied: the reader knows where it ends.
            reader.seek(record->end);
            if (!reader.atEnd()) {
                end.pending = true;
                end.endingPair = reader.read();
            }
            if (writesPolyline(*record))
                writeRecord(drawing, out, index, chain);
        }
        if (end.pending)
            walker.setPending(end.endingPair);
    }
    return true;
}

} // namespace ostrelo
