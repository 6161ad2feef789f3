#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Checks the batch form of `ostrelo` from outside, as a script that reads its report would.

    check_batch.py report OSTRELO FIXTURE_DIR
    check_batch.py parallel OSTRELO CORPUS_DIR

report: a batch of a drawing with arcs, one without polylines and one that is no DXF, its JSON report
read back with the json module and its CSV report with the csv module; both hold the same records, each
with every field of its kind, the message in the language of the options (French here), the summary
counts; a second batch reports every file that converted as skipped. Then a batch of prepare, whose
records carry its figures (pieces in, outlines out and closed, duplicates removed, junctions, open ends)
in JSON and CSV alike, and which converts again when one of its options changes.

parallel: the corpus converted once by ostrelo's own batch and once by GNU parallel starting one
`ostrelo convert1 -o` per file; the outputs are the same bytes and the reports the same records (but the
seconds). Exits 77 (skipped) where GNU parallel is not installed.
"""
import csv
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

COLUMNS = ["input", "output", "status", "messageNumber", "message", "polylines", "runs", "arcs",
           "straightRuns", "verticesBefore", "verticesAfter", "linesChained", "polylinesMade",
           "polylinesJoined", "largestDeviation", "deviation", "tolerance", "unit", "insunits", "seconds",
           "piecesIn", "outlinesOut", "outlinesClosed", "duplicatesRemoved", "junctions", "openEnds"]
PREPARE_FIGURES = ["piecesIn", "outlinesOut", "outlinesClosed", "duplicatesRemoved", "junctions", "openEnds"]


def fail(message):
    print("FAILED:", message)
    sys.exit(1)


def run(command, env=None, cwd=None):
    return subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd)


def json_records(text):
    lines = [json.loads(line) for line in text.splitlines() if line.strip()]
    records = [line for line in lines if "summary" not in line]
    summaries = [line["summary"] for line in lines if "summary" in line]
    return records, summaries


def check_report(ostrelo, fixtures):
    work = tempfile.mkdtemp()
    try:
        inputs = os.path.join(work, "in")
        os.makedirs(inputs)
        shutil.copy(os.path.join(fixtures, "lwpolyline_arc_run_inches.dxf"), os.path.join(inputs, "arcs.dxf"))
        shutil.copy(os.path.join(fixtures, "lines_two_joined_lwpolyline.dxf"), os.path.join(inputs, "lines.dxf"))
        with open(os.path.join(inputs, "note.dxf"), "w") as note:
            note.write("not a drawing\n")
        # The options choose French (language 2).
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "Halvern", "Ostrelo"))
        with open(os.path.join(config, "Halvern", "Ostrelo", "options.dat"), "wb") as options:
            options.write(struct.pack("<i", 2))
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        out = os.path.join(work, "out")
        report = os.path.join(work, "report.json")
        first = run([ostrelo, "convert1", "-o", out, inputs, "--report=" + report, "0.1"], env)
        if first.returncode != 1:
            fail("exit code %d, expected 1 (a file failed, one found nothing): %s" % (first.returncode, first.stderr))
        with open(report, encoding="utf-8") as f:
            records, summaries = json_records(f.read())
        by_name = {os.path.basename(r["input"]): r for r in records}
        if sorted(by_name) != ["arcs.dxf", "lines.dxf", "note.dxf"]:
            fail("records for %s" % sorted(by_name))
        for record in records:
            if list(record) != COLUMNS:
                fail("fields %s" % list(record))
        arcs = by_name["arcs.dxf"]
        expected = {"status": "converted", "messageNumber": 9, "polylines": 1, "runs": 1, "arcs": 1,
                    "straightRuns": 0, "verticesBefore": 5, "verticesAfter": 2, "linesChained": None,
                    "deviation": "measured", "tolerance": 0.1, "insunits": 1,
                    "output": os.path.join(out, "arcs-arcs.dxf")}
        for field, value in expected.items():
            if arcs[field] != value:
                fail("arcs.dxf: %s is %r, expected %r" % (field, arcs[field], value))
        if not arcs["message"].startswith("Conversion terminée"):
            fail("arcs.dxf: the message is not in French: %r" % arcs["message"])
        if not (isinstance(arcs["largestDeviation"], float) and 0 < arcs["largestDeviation"] <= 0.1):
            fail("arcs.dxf: largest deviation %r" % arcs["largestDeviation"])
        if not arcs["unit"] or not isinstance(arcs["seconds"], float) or arcs["seconds"] < 0:
            fail("arcs.dxf: unit %r, seconds %r" % (arcs["unit"], arcs["seconds"]))
        lines = by_name["lines.dxf"]
        if lines["status"] != "nothing found" or lines["messageNumber"] != 15 or lines["largestDeviation"] is not None:
            fail("lines.dxf: %r" % lines)
        note = by_name["note.dxf"]
        if note["status"] != "failed" or note["messageNumber"] != 19 or note["polylines"] is not None:
            fail("note.dxf: %r" % note)
        if len(summaries) != 1:
            fail("summaries %r" % summaries)
        summary = summaries[0]
        if (summary["converted"], summary["nothingFound"], summary["failed"], summary["skipped"]) != (1, 1, 1, 0):
            fail("summary %r" % summary)

        # The same batch again, forced, reported as CSV: the same records.
        table = os.path.join(work, "report.csv")
        second = run([ostrelo, "convert1", "--force", "-o", out, inputs, "--report-format=csv",
                      "--report=" + table, "0.1"], env)
        if second.returncode != 1:
            fail("CSV batch: exit code %d" % second.returncode)
        with open(table, newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        if not rows or list(rows[0]) != COLUMNS:
            fail("CSV columns %s" % (list(rows[0]) if rows else None))
        for row in rows:
            record = by_name[os.path.basename(row["input"])]
            for field in COLUMNS:
                if field == "seconds" or field == "message" and record["status"] == "converted":
                    continue
                value = record[field]
                text = "" if value is None else value if isinstance(value, str) else json.dumps(value)
                if row[field] != text:
                    fail("CSV %s: %s is %r, JSON %r" % (row["input"], field, row[field], text))

        # Once more without --force: the converted file is skipped.
        third = run([ostrelo, "convert1", "-o", out, inputs, "--report=-", "0.1"], env)
        records, summaries = json_records(third.stdout)
        skipped = [r for r in records if r["status"] == "skipped"]
        if [os.path.basename(r["input"]) for r in skipped] != ["arcs.dxf"] or skipped[0]["messageNumber"] != 48:
            fail("skipped records %r" % skipped)
        if summaries[0]["skipped"] != 1 or summaries[0]["converted"] != 0:
            fail("summary of the third batch %r" % summaries)
        check_prepare_report(ostrelo, fixtures, work)
        print("report: JSON and CSV records as expected")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_prepare_report(ostrelo, fixtures, work):
    inputs = os.path.join(work, "outlines")
    os.makedirs(inputs)
    shutil.copy(os.path.join(fixtures, "outline_rectangle_twice.dxf"), os.path.join(inputs, "twice.dxf"))
    shutil.copy(os.path.join(fixtures, "outline_ends_miss.dxf"), os.path.join(inputs, "miss.dxf"))
    out = os.path.join(work, "prepared")
    first = run([ostrelo, "prepare", "-o", out, inputs, "--report=-", "0.05", "0.02"])
    if first.returncode != 0:
        fail("prepare batch: exit code %d: %s" % (first.returncode, first.stderr))
    records, summaries = json_records(first.stdout)
    by_name = {os.path.basename(r["input"]): r for r in records}
    expected = {"twice.dxf": {"status": "converted", "output": os.path.join(out, "twice-prepared.dxf"),
                              "piecesIn": 8, "outlinesOut": 1, "outlinesClosed": 1, "duplicatesRemoved": 4,
                              "junctions": 0, "openEnds": 0, "tolerance": 0.05, "runs": None},
                "miss.dxf": {"status": "converted", "output": os.path.join(out, "miss-prepared.dxf"),
                             "piecesIn": 3, "outlinesOut": 1, "outlinesClosed": 0, "duplicatesRemoved": 0,
                             "junctions": 0, "openEnds": 2}}
    if sorted(by_name) != sorted(expected):
        fail("prepare records for %s" % sorted(by_name))
    for name, fields in expected.items():
        if list(by_name[name]) != COLUMNS:
            fail("prepare %s: fields %s" % (name, list(by_name[name])))
        for field, value in fields.items():
            if by_name[name][field] != value:
                fail("prepare %s: %s is %r, expected %r" % (name, field, by_name[name][field], value))
    if (summaries[0]["converted"], summaries[0]["skipped"]) != (2, 0):
        fail("prepare summary %r" % summaries)
    # Another option of prepare is another stamp: the files are converted again, reported as CSV.
    second = run([ostrelo, "prepare", "--no-dedupe", "-o", out, inputs, "--report-format=csv", "--report=-",
                  "0.05", "0.02"])
    rows = {os.path.basename(r["input"]): r for r in csv.DictReader(second.stdout.splitlines())}
    if second.returncode != 0 or sorted(rows) != sorted(expected):
        fail("prepare CSV batch: exit code %d, rows %s" % (second.returncode, sorted(rows)))
    if rows["miss.dxf"]["status"] != "converted" or rows["twice.dxf"]["duplicatesRemoved"] != "0":
        fail("prepare CSV rows %r" % rows)
    for field in PREPARE_FIGURES:
        if rows["miss.dxf"][field] != json.dumps(expected["miss.dxf"][field]):
            fail("prepare CSV miss.dxf: %s is %r" % (field, rows["miss.dxf"][field]))
    # The same options again: skipped, without figures.
    third = run([ostrelo, "prepare", "--no-dedupe", "-o", out, inputs, "--report=-", "0.05", "0.02"])
    records, summaries = json_records(third.stdout)
    if summaries[0]["skipped"] != 2 or any(r["piecesIn"] is not None for r in records):
        fail("prepare third batch %r" % records)


def comparable(record, folder):
    """A record without what differs between two runs: the seconds, and the output's folder."""
    record = dict(record)
    record.pop("seconds")
    record["message"] = re.sub(r"[0-9]+[.,][0-9] s", "# s", record["message"])
    if record["output"]:
        record["output"] = os.path.relpath(record["output"], folder)
    return record


def check_parallel(ostrelo, corpus):
    parallel = shutil.which("parallel")
    if parallel is None:
        print("GNU parallel is not installed: skipped")
        return 77
    work = tempfile.mkdtemp()
    try:
        inputs = os.path.join(work, "in")
        os.makedirs(inputs)
        names = sorted(n for n in os.listdir(corpus) if n.endswith(".dxf"))
        for name in names:
            shutil.copy(os.path.join(corpus, name), inputs)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
        own = run([ostrelo, "convert1", "-q", "-o", "own", "in", "--report=-"], env, work)
        if own.returncode not in (0, 1):
            fail("own batch: exit code %d: %s" % (own.returncode, own.stderr))
        spread = run([parallel, "--will-cite", "--group", ostrelo, "convert1", "-q", "--jobs=1", "-o", "spread",
                      "--report=-", "{}", ":::"] + [os.path.join("in", n) for n in names], env, work)
        own_records, _ = json_records(own.stdout)
        spread_records, spread_summaries = json_records(spread.stdout)
        if len(spread_summaries) != len(names):
            fail("%d summaries from %d files" % (len(spread_summaries), len(names)))
        mine = {r["input"]: comparable(r, "own") for r in own_records}
        theirs = {r["input"]: comparable(r, "spread") for r in spread_records}
        if sorted(mine) != sorted(theirs) or len(mine) != len(names):
            fail("inputs differ: %s / %s" % (sorted(mine), sorted(theirs)))
        for name in mine:
            if mine[name] != theirs[name]:
                fail("%s: %r / %r" % (name, mine[name], theirs[name]))
        outputs = sorted(n for n in os.listdir(os.path.join(work, "own")) if n.endswith(".dxf"))
        if outputs != sorted(n for n in os.listdir(os.path.join(work, "spread")) if n.endswith(".dxf")):
            fail("the outputs differ in name")
        for name in outputs:
            with open(os.path.join(work, "own", name), "rb") as a, open(os.path.join(work, "spread", name), "rb") as b:
                if a.read() != b.read():
                    fail("%s differs" % name)
        print("parallel: %d records and %d outputs the same" % (len(mine), len(outputs)))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("report", "parallel"):
        print(__doc__)
        sys.exit(2)
    check = check_report if sys.argv[1] == "report" else check_parallel
    sys.exit(check(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])))
