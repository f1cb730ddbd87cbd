#!/bin/sh
# Times a whole `vantrel build` of a source tree (walk, parse, load, save, fingerprints, sidecar) against the raw
# parse of the same tree, run in turn so that both see the same machine; prints farm-bench's ratio and peaks.
# usage: bench/scripts/build_vs_parse.sh [build dir] [source tree]
set -eu
BUILD_DIR=${1:-build}
SOURCE=${2:-/usr/lib/python3.11}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
farm-bench -n 5 --timeout 600 --vs "$BUILD_DIR/ingest/parse_tree $SOURCE" -- \
  "$BUILD_DIR/bin/vantrel-cli" build "$SOURCE" --output "$OUT/graph.tsl"
