#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Checks outputs of `ostrelo convert2` or `ostrelo convert3` in a real DXF reader, ezdxf.

    check_joined.py convert2|convert3 INPUT OUTPUT TOLERANCE [INPUT OUTPUT TOLERANCE ...]

One run checks every output given, so that ezdxf starts once. An output passes when ezdxf reads it, its
audit finds no error and fixes nothing that it did not fix in the input as well, and the polylines that
the conversion made or grew pass through exactly the points of the LINEs (convert2) or polylines
(convert3) that they replace, segment for segment, bulges included. An input that ezdxf does not read
cleanly leaves nothing to compare with; its outputs are named as skipped.

Prints one line per output (checked, skipped, or failed and why), then the counts. Exit status 0 when
every output that could be compared passed and there was at least one; 1 otherwise.
"""
import logging
import os
import sys
from collections import Counter

logging.disable(logging.CRITICAL)
import ezdxf  # noqa: E402


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def read(path):
    doc = ezdxf.readfile(path)
    return doc, doc.audit()


def all_entities(doc):
    for layout in doc.layouts:
        yield from layout


def xy(point):
    return (point[0], point[1])


def polyline(entity):
    """(closed, [(x, y, bulge), ...]) of an LWPOLYLINE or a 2D POLYLINE; None for anything else."""
    kind = entity.dxftype()
    if kind == "LWPOLYLINE":
        return bool(entity.closed), tuple((x, y, b) for x, y, b in entity.get_points("xyb"))
    if kind == "POLYLINE" and entity.is_2d_polyline:
        return bool(entity.is_closed), tuple(
            (v.dxf.location[0], v.dxf.location[1], v.dxf.get("bulge", 0)) for v in entity.vertices
        )
    return None


def meets(p, q, tolerance):
    return all(abs(a - b) < tolerance for a, b in zip(p, q))


def polylines(doc):
    return [p for p in (polyline(e) for e in all_entities(doc)) if p is not None]


def check_lines(source, result, tolerance):
    lines_in = Counter((tuple(e.dxf.start), tuple(e.dxf.end)) for e in all_entities(source) if e.dxftype() == "LINE")
    lines_out = Counter((tuple(e.dxf.start), tuple(e.dxf.end)) for e in all_entities(result) if e.dxftype() == "LINE")
    if lines_out - lines_in:
        fail(f"LINEs that the input does not have: {list(lines_out - lines_in)[:3]}")
    made = Counter(polylines(result)) - Counter(polylines(source))
    gone = Counter(polylines(source)) - Counter(polylines(result))
    if gone:
        fail(f"polylines of the input are missing: {list(gone)[:2]}")
    by_end = {}
    for (start, end), count in (lines_in - lines_out).items():
        if start[2] != 0 or end[2] != 0:
            fail(f"a LINE with z became part of a polyline: {start} {end}")
        by_end.setdefault(xy(end), []).extend([xy(start)] * count)
    for (closed, points), count in made.items():
        for _ in range(count):
            if closed or len(points) < 2:
                fail(f"a made polyline is closed or too short: {points[:3]}")
            for k in range(1, len(points)):
                before, at = xy(points[k - 1]), xy(points[k])
                if points[k - 1][2] != 0:
                    fail(f"a made polyline has a bulge at {before}")
                starts = by_end.get(at, [])
                # The first segment starts exactly at its LINE's start; at a joint the earlier LINE's end
                # point stands for the later one's start, which meets it within the tolerance.
                found = next((i for i, s in enumerate(starts) if (s == before if k == 1 else meets(s, before, tolerance))), None)
                if found is None:
                    fail(f"no LINE for the segment {before} -> {at}")
                starts.pop(found)
    left = [(s, e) for e, starts in by_end.items() for s in starts]
    if left:
        fail(f"LINEs removed without a polyline through them: {left[:3]}")


def segments(points):
    return [(xy(points[k - 1]), xy(points[k]), points[k - 1][2]) for k in range(1, len(points))]


def check_polylines(source, result, tolerance):
    before = Counter(polylines(source))
    after = Counter(polylines(result))
    grown = after - before
    replaced = before - after
    if any(closed for closed, _ in grown):
        fail("a closed polyline was joined")
    pool = {}
    for (closed, points), count in replaced.items():
        if closed and len(points) >= 2:
            fail(f"a closed polyline is missing: {points[:3]}")
        for start, end, bulge in segments(points) * count:
            pool.setdefault((end, bulge), []).append(start)
    for (closed, points), count in grown.items():
        for _ in range(count):
            for k, (start, end, bulge) in enumerate(segments(points)):
                starts = pool.get((end, bulge), [])
                found = next((i for i, s in enumerate(starts) if (s == start if k == 0 else meets(s, start, tolerance))), None)
                if found is None:
                    fail(f"no input segment for {start} -> {end} (bulge {bulge})")
                starts.pop(found)
    left = [(s, e) for (e, b), starts in pool.items() for s in starts]
    if left:
        fail(f"segments of the input are missing from the output: {left[:3]}")


class NotClean(Exception):
    pass


last = {}  # the input read last: "path" and "reading"


def read_input(path):
    """The input's document and audit; read once for the outputs made from it one after another."""
    if last.get("path") != path:
        try:
            source, source_audit = read(path)
        except Exception as error:  # ezdxf refuses the input itself
            reading = NotClean(f"ezdxf does not read the input: {error}")
        else:
            reading = NotClean("ezdxf's audit finds errors in the input") if source_audit.has_errors else (
                source, source_audit)
        last.clear()
        last.update(path=path, reading=reading)
    if isinstance(last["reading"], NotClean):
        raise last["reading"]
    return last["reading"]


def check(conversion, input_path, output_path, tolerance):
    source, source_audit = read_input(input_path)
    try:
        result, result_audit = read(output_path)
    except Exception as error:
        fail(f"ezdxf does not read the output: {error}")
    if result_audit.has_errors:
        fail(f"ezdxf's audit finds errors: {[e.message for e in result_audit.errors][:3]}")
    new_fixes = Counter(f.message for f in result_audit.fixes) - Counter(f.message for f in source_audit.fixes)
    if new_fixes:
        fail(f"ezdxf's audit fixes what the input did not need: {list(new_fixes)[:3]}")
    if conversion == "convert2":
        check_lines(source, result, tolerance)
    else:
        check_polylines(source, result, tolerance)


def main():
    conversion, triples = sys.argv[1], sys.argv[2:]
    if conversion not in ("convert2", "convert3") or not triples or len(triples) % 3 != 0:
        sys.exit(__doc__)
    checked = failed = 0
    for k in range(0, len(triples), 3):
        input_path, output_path, tolerance = triples[k], triples[k + 1], float(triples[k + 2])
        name = f"{os.path.basename(input_path)} at {tolerance:g}"
        try:
            check(conversion, input_path, output_path, tolerance)
        except NotClean as why:
            print(f"skipped {name}: {why}")
        except Failure as why:
            print(f"failed {name}: {why}")
            failed += 1
        else:
            print(f"checked {name}")
            checked += 1
    print(f"{checked} outputs checked, {failed} failed")
    if failed or not checked:
        sys.exit(1)


if __name__ == "__main__":
    main()
