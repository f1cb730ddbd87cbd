// Parses one source tree as a build does - manifest, source walk, every file on the parser pool, test filter -
// and prints the record counts. It is the baseline of the whole-build benchmark (bench/scripts/build_vs_parse.sh):
// a build against the raw parse of the same tree.
#include <cstdio>

#include "builder/build_entry.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: parse_tree <source directory>\n");
    return 2;
  }
  auto prepared = vantrel::ingest::prepare_code_tree(argv[1], false, true, std::nullopt);
  if (!prepared) {
    std::fprintf(stderr, "%s\n", prepared.error().c_str());
    return 1;
  }
  const vantrel::ingest::ParseResult& result = prepared->result;
  std::printf("files %zu functions %zu classes %zu\n", result.files.size(), result.functions.size(),
              result.classes.size());
  return 0;
}
