#!/usr/bin/python3
"""Checks an output of `ostrelo convert2` or `ostrelo convert3` in a real DXF reader, ezdxf.

    check_joined.py convert2|convert3 INPUT OUTPUT TOLERANCE

Exit status 0: ezdxf reads the output, its audit finds no error and fixes nothing that it did not fix in
the input as well, and the polylines that the conversion made or grew pass through exactly the points of
the LINEs (convert2) or polylines (convert3) that they replace, segment for segment, bulges included.
77: ezdxf does not read the input cleanly, so there is nothing to compare with.
1: a failure, described on standard error.
"""
import logging
import sys
from collections import Counter

logging.disable(logging.CRITICAL)
import ezdxf  # noqa: E402


def fail(message):
    print(f"check_joined: {message}", file=sys.stderr)
    sys.exit(1)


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


def main():
    conversion, input_path, output_path, tolerance = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    try:
        source, source_audit = read(input_path)
    except Exception as error:  # ezdxf refuses the input itself
        print(f"check_joined: ezdxf does not read the input: {error}", file=sys.stderr)
        sys.exit(77)
    if source_audit.has_errors:
        print("check_joined: ezdxf's audit finds errors in the input", file=sys.stderr)
        sys.exit(77)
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


if __name__ == "__main__":
    main()
