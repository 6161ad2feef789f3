// SPDX-License-Identifier: Apache-2.0
// The report's records: each value made once, then written as JSON or as a CSV row.
#include "runner/BatchReport.h"

#include "runner/ConversionSummary.h"

#include "localisation/TextEncoding.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

namespace ostrelo {

namespace {

// A value of the report: text, a whole number, a decimal number, or nothing.
using ReportValue = std::variant<std::monostate, std::string, std::int64_t, double>;

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD: a file name is bytes.
std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        bool valid = length > 0 && i + length <= text.size() && !(length == 2 && c < 0xC2);
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && length == 3) {
            const auto d = static_cast<unsigned char>(text[i + 1]);
            valid = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
        }
        if (valid && length == 4) {
            const auto d = static_cast<unsigned char>(text[i + 1]);
            valid = c <= 0xF4 && !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string numberText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : validUtf8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

std::string jsonValue(const ReportValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return jsonText(*text);
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return std::to_string(*whole);
    if (const auto* decimal = std::get_if<double>(&value))
        return std::isfinite(*decimal) ? numberText(*decimal) : "null";
    return "null";
}

// A field in quotes when it holds a comma, a quote or a line break, its quotes doubled.
std::string csvValue(const ReportValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        const std::string valid = validUtf8(*text);
        if (valid.find_first_of(",\"\r\n") == std::string::npos)
            return valid;
        std::string out = "\"";
        for (const char c : valid)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + '"';
    }
    if (std::holds_alternative<std::monostate>(value))
        return {};
    const std::string json = jsonValue(value);
    return json == "null" ? std::string() : json;
}

std::vector<ReportValue> recordValues(const BatchFileResult& result, const BatchRequest& request) {
    const ConversionFigures& f = result.figures;
    const bool converted = result.status == BatchStatus::Converted;
    const bool arcs = request.kind == ConversionKind::Arcs;
    auto figure = [&](std::int64_t value, bool applies) -> ReportValue {
        return converted && applies ? ReportValue(value) : ReportValue();
    };
    ReportValue deviation;
    ReportValue deviationKind;
    if (converted && result.largestDeviation) {
        deviation = *result.largestDeviation;
        deviationKind = std::string(result.deviationProved ? "proved bound" : "measured");
    }
    ReportValue unit;
    ReportValue insunits;
    if (f.insunits) {
        insunits = static_cast<std::int64_t>(*f.insunits);
        const std::string name = toUtf8(unitName(*f.insunits));
        if (!name.empty())
            unit = name;
    }
    const bool lines = request.kind == ConversionKind::Lines;
    const bool joining = request.kind == ConversionKind::Polylines;
    const bool outlines = request.kind == ConversionKind::Outlines;
    return {result.file.input.string(),
            result.file.output.empty() ? ReportValue() : ReportValue(result.file.output.string()),
            std::string(batchStatusName(result.status)),
            result.message > 0 ? ReportValue(static_cast<std::int64_t>(result.message)) : ReportValue(),
            result.messageText,
            figure(f.polylines, arcs || joining),
            figure(f.arcRuns, arcs),
            figure(f.arcRuns - result.straightRuns, arcs && result.largestDeviation.has_value()),
            figure(result.straightRuns, arcs && result.largestDeviation.has_value()),
            figure(f.verticesBefore, arcs),
            figure(f.verticesAfter, arcs),
            figure(f.linesChained, lines),
            figure(f.polylinesMade, lines),
            figure(f.polylinesJoined, joining),
            deviation,
            deviationKind,
            batchTolerance(request),
            unit,
            insunits,
            result.status == BatchStatus::Skipped ? ReportValue() : ReportValue(result.seconds),
            figure(f.piecesIn, outlines),
            figure(f.outlinesOut, outlines),
            figure(f.outlinesClosed, outlines),
            figure(f.duplicatesRemoved, outlines),
            figure(f.junctions, outlines),
            figure(static_cast<std::int64_t>(f.openEnds.size()), outlines)};
}

} // namespace

double batchTolerance(const BatchRequest& request) {
    const bool arcs = request.kind == ConversionKind::Arcs || request.kind == ConversionKind::Outlines;
    return arcs ? request.settings.AbweichEd : request.settings.AbweichLinEd;
}

std::string batchReportHeader(ReportFormat format) {
    if (format == ReportFormat::Json)
        return {};
    std::string header;
    for (const char* column : batchReportColumns)
        header += (header.empty() ? "" : ",") + std::string(column);
    return header + "\r\n";
}

std::string
batchReportRecord(const BatchFileResult& result, const BatchRequest& request, ReportFormat format) {
    const std::vector<ReportValue> values = recordValues(result, request);
    std::string record = format == ReportFormat::Json ? "{" : "";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            record += ',';
        if (format == ReportFormat::Json)
            record += jsonText(batchReportColumns[i]) + ':' + jsonValue(values[i]);
        else
            record += csvValue(values[i]);
    }
    return record + (format == ReportFormat::Json ? "}\n" : "\r\n");
}

std::string batchReportSummary(const BatchSummary& summary, ReportFormat format) {
    if (format == ReportFormat::Csv)
        return {};
    return "{\"summary\":{\"converted\":" + std::to_string(summary.converted) +
           ",\"nothingFound\":" + std::to_string(summary.nothingFound) +
           ",\"failed\":" + std::to_string(summary.failed) +
           ",\"skipped\":" + std::to_string(summary.skipped) +
           ",\"cancelled\":" + (summary.cancelled ? "true" : "false") +
           ",\"seconds\":" + numberText(summary.seconds) + "}}\n";
}

} // namespace ostrelo
