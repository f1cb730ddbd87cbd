#!/bin/sh
# Times a whole `vantrel build` of a source tree (walk, parse, load, save, fingerprints, sidecar) against the raw
# parse of the same tree (`parse_tree --raw`: the same source walk, file reads and parser pool, tree-sitter alone,
# no walk of the trees), run in turn so that both see the same machine; prints farm-bench's ratio and peaks. Both
# size their pools by the processors they may run on, so run it under `taskset -c` to compare at a thread count.
# Given a third argument, a `vantrel-cli` built from another revision, the build is then also timed against
# that program's build of the same tree (before/after figures of one run), and one build of each prints its
# stage lines.
# usage: bench/scripts/build_vs_parse.sh [build dir] [source tree] [baseline vantrel-cli]
set -eu
BUILD_DIR=${1:-build}
SOURCE=${2:-/usr/lib/python3.11}
BASELINE=${3:-}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
farm-bench -n 5 --timeout 600 --vs "$BUILD_DIR/ingest/parse_tree --raw $SOURCE" -- \
  "$BUILD_DIR/bin/vantrel-cli" build "$SOURCE" --output "$OUT/graph.tsl"
if [ -n "$BASELINE" ]; then
  farm-bench -n 5 --timeout 600 --vs "$BASELINE build $SOURCE --output $OUT/baseline.tsl" -- \
    "$BUILD_DIR/bin/vantrel-cli" build "$SOURCE" --output "$OUT/graph.tsl"
  for program in "$BASELINE" "$BUILD_DIR/bin/vantrel-cli"; do
    echo "stage lines of $program:"
    TESSEL_CODE_TREE_VERBOSE= "$program" build "$SOURCE" --output "$OUT/stages.tsl" 2>&1 >/dev/null |
      grep -E '^\[(timing|calls)\]'
  done
fi
