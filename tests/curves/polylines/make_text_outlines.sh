#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes text-outlines.dxf from text-outlines.svg with Inkscape's command line and its extensions: the
# lettering turned into paths (DejaVu Sans), their Béziers flattened (flatness 0.005 of a millimetre),
# and the straight segments written as LWPOLYLINEs by Inkscape's DXF writer (R14).
# Usage (from this folder): sh make_text_outlines.sh
set -e
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
inkscape text-outlines.svg --export-text-to-path --export-plain-svg --export-filename="$scratch/paths.svg"
ids=$(grep -o 'id="path[0-9]*"' "$scratch/paths.svg" | sed 's/id="\(.*\)"/--id=\1/')
# shellcheck disable=SC2086
/usr/bin/python3 /usr/share/inkscape/extensions/flatten.py --flatness=0.005 $ids "$scratch/paths.svg" > "$scratch/flat.svg"
/usr/bin/python3 /usr/share/inkscape/extensions/dxf_outlines.py --POLY=true --units=mm "$scratch/flat.svg" > text-outlines.dxf
