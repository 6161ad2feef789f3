// SPDX-License-Identifier: Apache-2.0
// The batch's report, one record per file as it finishes: JSON lines for scripts, CSV for a spreadsheet.
#pragma once

#include "runner/Batch.h"

#include <string>

namespace ostrelo {

enum class ReportFormat { Json, Csv };

// The columns of a report, in their order; the JSON objects use the same names.
inline constexpr const char* batchReportColumns[] = {
    "input",         "output",       "status",         "messageNumber",     "message",
    "polylines",     "runs",         "arcs",           "straightRuns",      "verticesBefore",
    "verticesAfter", "linesChained", "polylinesMade",  "polylinesJoined",   "largestDeviation",
    "deviation",     "tolerance",    "unit",           "insunits",          "seconds",
    "piecesIn",      "outlinesOut",  "outlinesClosed", "duplicatesRemoved", "junctions",
    "openEnds"};

// What comes before the first record: the CSV header line; nothing for JSON.
std::string batchReportHeader(ReportFormat format);

// One file's record, ending with a line break: a JSON object on one line, or a CSV row. Texts are
// UTF-8 (bytes of a file name that are not become U+FFFD); numbers use the point; what a file has not
// (the deviation of a file not converted, the unit of a drawing that names none) is null, or empty in
// CSV. `deviation` says "proved bound" (the exact test) or "measured" (the sampling test).
std::string
batchReportRecord(const BatchFileResult& result, const BatchRequest& request, ReportFormat format);

// What comes after the last record: for JSON one more line, {"summary": {...}} with the counts and the
// seconds; nothing for CSV (a spreadsheet takes every row for a file).
std::string batchReportSummary(const BatchSummary& summary, ReportFormat format);

// The tolerance that the conversion of `request` works to: AbweichEd for the arcs (convert1 and prepare,
// which fits arcs within it), AbweichLinEd else.
double batchTolerance(const BatchRequest& request);

} // namespace ostrelo
