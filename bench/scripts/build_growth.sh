#!/bin/sh
# How the build road grows with the tree: times `vantrel build` against the raw parse on a source tree and on a
# tree four times its size (four copies of it under the roots a/ b/ c/ d/ of a scratch directory), prints each
# pair's ratio and peaks, the stage lines of one build of each tree, and the growth of the build's time from the
# one tree to the other (the median wall time of five runs each).
# Given a baseline `vantrel-cli` (another revision), the graphs both programs build of both trees are listed
# with graph_listing and compared line by line: a difference is printed and ends the script with status 1.
# usage: bench/scripts/build_growth.sh [build dir] [source tree] [baseline vantrel-cli]
set -eu
BUILD_DIR=${1:-build}
SOURCE=${2:-/usr/lib/python3.11}
BASELINE=${3:-}
CLI="$BUILD_DIR/bin/vantrel-cli"
LISTING="$BUILD_DIR/ingest/graph_listing"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
mkdir "$OUT/tree4x"
for root in a b c d; do cp -R "$SOURCE" "$OUT/tree4x/$root"; done

median_wall() {  # the median wall seconds of five builds of $1
  for run in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$CLI" build "$1" --output "$OUT/median.tsl" >/dev/null
    end=$(date +%s.%N)
    awk "BEGIN { printf \"%.3f\\n\", $end - $start }"
  done | sort -n | sed -n 3p
}

for tree in "$SOURCE" "$OUT/tree4x"; do
  echo "== $tree"
  farm-bench -n 5 --timeout 900 --vs "$BUILD_DIR/ingest/parse_tree $tree" -- "$CLI" build "$tree" --output "$OUT/graph.tsl"
  echo "stage lines:"
  TESSEL_CODE_TREE_VERBOSE= "$CLI" build "$tree" --output "$OUT/stages.tsl" 2>&1 >/dev/null | grep -E '^\[(timing|calls)\]'
  if [ -n "$BASELINE" ]; then
    "$BASELINE" build "$tree" --output "$OUT/baseline.tsl" >/dev/null
    "$LISTING" --artifact "$OUT/stages.tsl" >"$OUT/new.listing"
    "$LISTING" --artifact "$OUT/baseline.tsl" >"$OUT/baseline.listing"
    if cmp -s "$OUT/new.listing" "$OUT/baseline.listing"; then
      echo "listing equal to the baseline's ($(wc -l <"$OUT/new.listing") lines)"
    else
      echo "listing differs from the baseline's:"
      diff "$OUT/baseline.listing" "$OUT/new.listing" | head -20
      exit 1
    fi
  fi
done

one=$(median_wall "$SOURCE")
four=$(median_wall "$OUT/tree4x")
echo "growth: 1x ${one}s, 4x ${four}s, ratio $(awk "BEGIN { printf \"%.2f\", $four / $one }")"
