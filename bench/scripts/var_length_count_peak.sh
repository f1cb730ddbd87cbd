#!/bin/sh
# The peak memory of an unbounded variable-length count through the command line, against the default
# intermediate-bytes ceiling (192 MiB): the code graph of a source tree is built and saved with `vantrel build`,
# then `vantrel query` loads it and runs `MATCH p = (a)-[*]->(b) RETURN count(*)` (its answer, or the ceiling
# or deadline that ends it, is printed first).
# farm-bench prints the peak of each run (min, median, max); given a baseline `vantrel-cli` (another revision),
# the two run in turn and their ratio is printed.
# usage: bench/scripts/var_length_count_peak.sh [build dir] [source tree] [baseline vantrel-cli]
set -eu
BUILD_DIR=${1:-build}
SOURCE=${2:-/usr/lib/python3.11}
BASELINE=${3:-}
CLI="$BUILD_DIR/bin/vantrel-cli"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
"$CLI" build "$SOURCE" --output "$OUT/graph.tsl" >/dev/null
"$CLI" query -g "$OUT/graph.tsl" "MATCH (n) RETURN count(n) AS nodes"
QUERY='MATCH p = (a)-[*]->(b) RETURN count(*) AS c'
"$CLI" query -g "$OUT/graph.tsl" "$QUERY" 2>&1 | tail -1 | cut -c1-160 || true
if [ -n "$BASELINE" ]; then
  farm-bench -n 5 --timeout 300 --vs "$BASELINE query -g $OUT/graph.tsl '$QUERY'" -- "$CLI" query -g "$OUT/graph.tsl" "$QUERY"
else
  farm-bench -n 5 --timeout 300 -- "$CLI" query -g "$OUT/graph.tsl" "$QUERY"
fi
