// SPDX-License-Identifier: Apache-2.0
// How far the arc conversion's written segments lie from the segments they replaced, judged on the
// numbers of the two drawings as written: the figure a batch report gives per file.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrelo {

struct WrittenDeviation {
    // The largest distance, in drawing units, between a written segment and the run it replaced, either
    // way; 0 when nothing was replaced.
    double largest = 0;
    std::int64_t arcs = 0;         // replaced runs written as one arc segment
    std::int64_t straightRuns = 0; // replaced runs written as one straight segment
};

// Pairs the 2D polylines of `input` and `output` (the arc conversion keeps them in file order and copies
// every kept vertex's coordinates as read) and judges every segment the output wrote in place of a run.
// With `proved` (the exact arc test), `largest` is the bound the test proves for the written numbers:
// the largest |rho - R| over the replaced run's vertices and over each segment's point nearest the arc's
// centre (the distance from the chord's line for a straight run); the proof of ExactArcs.cpp shows that
// both directions lie within it. Without it (the sampling test), `largest` is measured: each replaced
// vertex and each segment's point nearest the centre against the written segment, and eight points of
// the written segment per replaced segment against the replaced segments near them.
WrittenDeviation writtenDeviation(std::string_view input, std::string_view output, bool proved);

} // namespace ostrelo
