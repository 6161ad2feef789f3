// SPDX-License-Identifier: Apache-2.0
// The conversions by name: what the command line asks for and what the runner runs.
#pragma once

namespace ostrelo {

// convert1, convert2, convert3, prepare
enum class ConversionKind { Arcs, Lines, Polylines, Outlines };

} // namespace ostrelo
