// SPDX-License-Identifier: Apache-2.0
// The three conversions by name: what the command line asks for and what the runner runs.
#pragma once

namespace ostrelo {

enum class ConversionKind { Arcs, Lines, Polylines }; // convert1, convert2, convert3

} // namespace ostrelo
