# SPDX-License-Identifier: Apache-2.0
"""The layers form a line, bottom to top: the basics (reporter, progress, settings, numbers, files),
localisation, drawing, output, geometry, the conversions, the runner, then the command line and the
window. Fails, naming the line, when a file includes from a layer above its own. The core's CMake
libraries enforce the same line for the core; this check also covers the command line and the window."""
import os
import re
import sys


# Bottom to top; a file may include from its own layer and those below.
LAYERS = ("core/basics/", "core/localisation/", "core/drawing/", "core/output/", "core/geometry/",
          "core/conversions/", "core/runner/", "cli/", "gui/")


def layer(path):
    for number, prefix in enumerate(LAYERS):
        if path.startswith(prefix):
            return number
    return None


def main(source):
    wrong = 0
    for folder, _, files in os.walk(source):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            own = layer(os.path.relpath(path, source))
            with open(path, encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    found = re.match(r'#include "([^"]+)"', line)
                    if not found or own is None:
                        continue
                    included = found.group(1)
                    for candidate in ("core/" + included, included,
                                      os.path.relpath(os.path.join(folder, included), source)):
                        if os.path.exists(os.path.join(source, candidate)):
                            above = layer(candidate)
                            if above is not None and above > own:
                                print(f"{os.path.relpath(path, source)}:{number}: {included} is a layer above")
                                wrong += 1
                            break
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
