# SPDX-License-Identifier: Apache-2.0
"""Every source file of the project names its licence at its top: `// SPDX-License-Identifier:
Apache-2.0` as the first line of C++ files, `# SPDX-License-Identifier: Apache-2.0` as the first
line (after a `#!` line) of Python, shell and CMake files. The drawings and their licences under
tests/corpus/ are other projects' and keep their own. With --fix, adds the line where it is missing.

Usage: check_licence_lines.py SOURCE_FOLDER [--fix]"""
import os
import subprocess
import sys

LINE = "SPDX-License-Identifier: Apache-2.0"


def comment(path):
    name = os.path.basename(path)
    if name.endswith((".h", ".cpp")):
        return "// "
    if name.endswith((".py", ".sh")) or name == "CMakeLists.txt":
        return "# "
    return None


def tracked_files(source):
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files"], capture_output=True, text=True, check=True)
        return [os.path.join(source, name) for name in listed.stdout.splitlines()]
    except (OSError, subprocess.CalledProcessError):
        paths = []
        for folder, _, files in os.walk(source):
            if "/build" in folder or "/.git" in folder:
                continue
            paths += [os.path.join(folder, name) for name in files]
        return paths


def candidates(source):
    for path in sorted(tracked_files(source)):
        relative = os.path.relpath(path, source)
        if relative.startswith(("tests/corpus/", "build")) or not os.path.isfile(path):
            continue
        marker = comment(path)
        if marker is None and relative.startswith("tools/"):
            with open(path, encoding="utf-8", errors="replace") as text:
                if text.readline().startswith("#!"):
                    marker = "# "
        if marker is not None:
            yield relative, path, marker


def main(source, fix):
    missing = []
    for relative, path, marker in candidates(source):
        with open(path, encoding="utf-8") as text:
            lines = text.read().split("\n")
        at = 1 if lines and lines[0].startswith("#!") else 0
        if len(lines) > at and lines[at] == marker + LINE:
            continue
        if fix:
            lines.insert(at, marker + LINE)
            with open(path, "w", encoding="utf-8") as text:
                text.write("\n".join(lines))
        else:
            missing.append(relative)
    for relative in missing:
        print(f"{relative}: its first line is not '{LINE}' (tests/scripts/check_licence_lines.py SOURCE --fix adds it)")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], "--fix" in sys.argv[2:]))
