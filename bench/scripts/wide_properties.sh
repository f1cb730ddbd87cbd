#!/bin/bash
# What wide property sets cost: `SET n += $map` of 2,000 and 6,000 keys on one node and of 24 keys on each of
# 8,000 nodes, through the test-only statement runner (wall time and peak resident memory of the process), and
# the open of a saved graph whose one type holds 10,000, 20,000 and 40,000 property keys (the graphs saved by
# the runner, then `vantrel-cli query -g G "RETURN 1"`, wall time and peak). Given the build directory of a
# baseline (another revision), every figure is measured with both builds in the same run, side by side.
# usage: bench/scripts/wide_properties.sh [build dir] [baseline build dir]
set -eu
BUILD_DIR=${1:-build}
BASELINE=${2:-}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

wide_map() {  # a :params line binding $m to a map of $1 integer keys
  printf ':params {"m": {'
  for ((i = 0; i < $1; i++)); do
    [ "$i" -gt 0 ] && printf ', '
    printf '"k%05d": %d' "$i" "$i"
  done
  printf '}}\n'
}

{ wide_map 2000; echo 'CREATE (n:T {id: 1}) SET n += $m RETURN 1'; } >"$OUT/one_2000.txt"
{ wide_map 6000; echo 'CREATE (n:T {id: 1}) SET n += $m RETURN 1'; } >"$OUT/one_6000.txt"
{
  echo 'UNWIND range(1, 8000) AS i CREATE (:F {id: i})'
  echo ';'
  printf ':params {"m": {'
  for ((i = 0; i < 24; i++)); do [ "$i" -gt 0 ] && printf ', '; printf '"p%02d": "value-%d"' "$i" "$i"; done
  printf '}}\n'
  echo 'MATCH (f:F) SET f += $m RETURN count(f)'
} >"$OUT/rows_8000x24.txt"

measure() {  # label, then the command; prints its wall seconds and peak resident KiB
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s, peak %M KiB" "$@" >/dev/null 2>"$OUT/time.txt" || true
  tail -1 "$OUT/time.txt"
}

builds=("$BUILD_DIR")
[ -n "$BASELINE" ] && builds+=("$BASELINE")
for case in one_2000 one_6000 rows_8000x24; do
  for build in "${builds[@]}"; do
    measure "SET += $case ($build)" "$build/engine/cypher_statement_runner" --max-write-bytes 100000000000 \
      <"$OUT/$case.txt"
  done
done
for keys in 10000 20000 40000; do
  { wide_map "$keys"; echo 'CREATE (n:T {id: 1}) SET n += $m'; } >"$OUT/keys.txt"
  "$BUILD_DIR/engine/cypher_statement_runner" --max-write-bytes 100000000000 --save "$OUT/keys_$keys.tsl" \
    <"$OUT/keys.txt" >/dev/null
  for build in "${builds[@]}"; do
    measure "open of $keys keys ($build)" "$build/bin/vantrel-cli" query -g "$OUT/keys_$keys.tsl" "RETURN 1"
  done
done
