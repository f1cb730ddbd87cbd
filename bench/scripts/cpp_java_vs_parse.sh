#!/bin/sh
# The C, C++ and Java parsers against the raw tree-sitter parse of the same corpora (bench_cpp_java_parsers:
# extraction over raw parse, goal at most 1.5), then a whole `vantrel build` of each corpus against the raw parse
# of the same tree (build_vs_parse.sh: goal at most 1.5). The Java corpus is the JDK's own java.base sources,
# unpacked from Debian's openjdk-17-source archive into a temporary directory.
# usage: bench/scripts/cpp_java_vs_parse.sh [build dir]
set -eu
BUILD_DIR=${1:-build}
HERE=$(dirname "$0")
JDK_SOURCES=/usr/lib/jvm/java-17-openjdk-amd64/lib/src.zip
C_ROOT=/usr/include/linux
CPP_ROOT=/usr/include/c++/12/bits
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
if [ ! -f "$JDK_SOURCES" ]; then
  echo "$JDK_SOURCES is missing: scripts/setup installs openjdk-17-source" >&2
  exit 1
fi
(cd "$OUT" && unzip -q "$JDK_SOURCES" 'java.base/*')
JAVA_ROOT=$OUT/java.base
VANTREL_BENCH_C_ROOT=$C_ROOT VANTREL_BENCH_CPP_ROOT=$CPP_ROOT VANTREL_BENCH_JAVA_ROOT=$JAVA_ROOT \
  "$BUILD_DIR/bench/bench_cpp_java_parsers"
for tree in "$C_ROOT" "$CPP_ROOT" "$JAVA_ROOT"; do
  echo "vantrel build of $tree against its raw parse:"
  "$HERE/build_vs_parse.sh" "$BUILD_DIR" "$tree"
done
