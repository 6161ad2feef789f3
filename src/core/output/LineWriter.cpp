// SPDX-License-Identifier: Apache-2.0
// The chained line writer: polylines made again from the pairs of the LINEs they replace.
#include "output/LineWriter.h"

#include <algorithm>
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
void writeRecord(const LineDrawing& drawing,
                 OutputText& out,
                 std::uint32_t k,
                 std::uint64_t& handle,
                 std::vector<std::uint32_t>& chain) {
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
        ++handle;
        out.writeLine(writtencode::Handle);
        out.writeLine(handleText(handle).text());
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

ChainedLineWriter::ChainedLineWriter(const LineDrawing& drawing) : m_drawing(drawing) {
    // The header comes first, so the handles that the polylines will need are counted before it is copied.
    // Every `handleStep`-th record keeps the count before it, so that a stretch finds its first handle
    // without counting from the start.
    const LargeVector<LineRecord>& records = drawing.polys;
    m_givenBefore.reserve(records.size() / handleStep + 1);
    std::uint64_t given = 0;
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (k % handleStep == 0)
            m_givenBefore.push_back(given);
        if (writesPolyline(records[k]) && !records[k].hasHandle)
            ++given;
    }
    const std::uint64_t lastHandle = drawing.maxhandle + given;
    if (drawing.handles.hasSeed && lastHandle > drawing.handles.highest)
        m_seed = handleText(lastHandle + 1);
    m_lastHandle = drawing.handles.found ? lastHandle : drawing.maxhandle;
}

std::uint64_t ChainedLineWriter::handleBefore(std::size_t k) const {
    if (!m_drawing.handles.found)
        return m_drawing.maxhandle;
    std::uint64_t given = m_givenBefore.empty() ? 0 : m_givenBefore[k / handleStep];
    for (std::size_t r = k / handleStep * handleStep; r < k; ++r)
        if (writesPolyline(m_drawing.polys[r]) && !m_drawing.polys[r].hasHandle)
            ++given;
    return m_drawing.maxhandle + given;
}

bool ChainedLineWriter::write(std::size_t begin,
                              bool inEntities,
                              std::size_t stopAt,
                              const std::function<bool(std::size_t)>& stop,
                              OutputText& out,
                              WrittenEnd& end) const {
    const LineDrawing& drawing = m_drawing;
    const DxfText& text = drawing.text;
    PairReader reader(text, begin);
    SectionWalker walker(reader, inEntities);
    ReadPair pair;
    // The records of the LINEs before `begin` come first: the one walk has written them.
    std::size_t k = static_cast<std::size_t>(
        std::lower_bound(drawing.polys.begin(),
                         drawing.polys.end(),
                         begin,
                         [](const LineRecord& record, std::size_t at) { return record.entity < at; }) -
        drawing.polys.begin());
    std::uint64_t handle = handleBefore(k);
    std::vector<std::uint32_t> chain;
    for (;;) {
        const bool inEntitiesBefore = walker.inEntities();
        if (!walker.next(pair)) {
            end = {text.bytes().size(), inEntitiesBefore, false};
            return true;
        }
        const std::size_t at = pair.pair.code.offset;
        if (at >= stopAt) {
            end = {at, inEntitiesBefore, walker.inEntities() && opensLine(pair)};
            return true;
        }
        if (stop && stop(at))
            return false;
        if (m_seed && pair.is(groupcode::Handle) &&
            pair.pair.value.offset == drawing.handles.seedValue.offset) {
            out.writeLine(pair.code);
            out.writeLine(m_seed->text());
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
        EntityEnd entityEnd;
        if (!record || record->keptAsLine) {
            out.copyPair(text, pair.pair);
            entityEnd =
                readLinePairs(reader, [&](const ReadPair& linePair) { out.copyPair(text, linePair.pair); });
        } else {
            // Nothing of the LINE is copied: the reader knows where it ends.
            reader.seek(record->end);
            if (!reader.atEnd()) {
                entityEnd.pending = true;
                entityEnd.endingPair = reader.read();
            }
            if (writesPolyline(*record))
                writeRecord(drawing, out, index, handle, chain);
        }
        if (entityEnd.pending)
            walker.setPending(entityEnd.endingPair);
    }
}

bool writeChainedLines(LineDrawing& drawing, OutputText& out, ProgressGate* gate) {
    const ChainedLineWriter writer(drawing);
    ChainedLineWriter::WrittenEnd end;
    std::function<bool(std::size_t)> stop;
    if (gate)
        stop = [gate](std::size_t at) { return gate->stop(at); };
    if (!writer.write(0, false, SIZE_MAX, stop, out, end))
        return false;
    drawing.maxhandle = writer.lastHandle();
    return true;
}

} // namespace ostrelo
