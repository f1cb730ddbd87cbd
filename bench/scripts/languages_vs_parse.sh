#!/bin/sh
# A whole `vantrel build` of a real project per language against the raw parse of the same tree
# (build_vs_parse.sh, goal at most 1.5): the corpora under ../shared/corpora (C, C++, C#, Swift, Dart, Julia) and the
# sources Debian packages install for PHP and R, the documentation pages for HTML and CSS. The C, C++ and Java
# trees of cpp_java_vs_parse.sh and the first four languages' trees of build_vs_parse.sh are not repeated here.
# A tree that is not on this machine is named and passed over.
# usage: bench/scripts/languages_vs_parse.sh [build dir] [corpora dir]
set -eu
BUILD_DIR=${1:-build}
CORPORA=${2:-$(dirname "$0")/../../../shared/corpora}
HERE=$(dirname "$0")
for tree in "$CORPORA/c-lua" "$CORPORA/cpp-fmt" "$CORPORA/csharp-CsvHelper" "$CORPORA/swift-swift-argument-parser" \
            "$CORPORA/dart-shelf" "$CORPORA/julia-StatsBase.jl" /usr/share/php /usr/lib/R/library \
            /usr/share/doc/nodejs; do
  if [ ! -d "$tree" ]; then
    echo "$tree is not on this machine: passed over" >&2
    continue
  fi
  echo "vantrel build of $tree against its raw parse:"
  "$HERE/build_vs_parse.sh" "$BUILD_DIR" "$tree"
done
