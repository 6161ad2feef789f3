// SPDX-License-Identifier: Apache-2.0
// The batch on the command line: many drawings converted side by side, progress on a terminal, a report.
#pragma once

#include "CommandLine.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace ostrelo {

// Runs the batch form of a conversion (see BatchArguments.h) and returns the exit code: Success when
// every file converted or was skipped, ConversionFailed when any failed or found nothing, Usage when
// the arguments cannot run. Each failure goes to `err` as one line, as a single run says it; the
// summary at the end goes to `out` (to `err` when the report goes to `out`), -q keeps it back. The
// report (--report=FILE, - for `out`) gets one record per file as it finishes.
int runBatchCommandLine(const std::vector<std::string>& arguments,
                        std::ostream& out,
                        std::ostream& err,
                        const ProgressDisplay& display);

} // namespace ostrelo
