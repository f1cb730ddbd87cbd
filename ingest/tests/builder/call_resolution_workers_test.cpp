#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "builder/dedup_parse_result.hpp"
#include "builder/first_processors.hpp"
#include "builder/js_workspace/js_workspace.hpp"
#include "builder/load/stages.hpp"
#include "builder/other_edges/import_resolution.hpp"
#include "builder/parse_source_tree.hpp"
#include "graph/parallel/available_parallelism.hpp"

// Call resolution makes its matches and its edges side by side: on 1, 2 or 8 processors it gives the same CALLS
// rows, in the same order, with the same counters, on a real tree.
namespace vantrel::ingest {
namespace {

namespace fs = std::filesystem;

// Real packages of the standard library, calls within and between their modules.
const fs::path kRoot = "/usr/lib/python3.11";
const fs::path kPackages[] = {kRoot / "asyncio", kRoot / "email",    kRoot / "http",
                              kRoot / "multiprocessing", kRoot / "unittest", kRoot / "xml"};

using test_threads::FirstProcessors;

ParseResult parsed() {
  ParseResult parse = parse_source_tree(kPackages, kRoot, false, std::nullopt);
  dedup_parse_result(parse);
  return parse;
}

call_edges::CallEdges resolved_on(const ParseResult& parse, unsigned processors) {
  FirstProcessors narrowed(processors);
  const js_workspace::JsWorkspace workspace;
  return load::resolve_calls(parse, workspace, nullptr);
}

class CallResolutionWorkers : public ::testing::TestWithParam<unsigned> {};

TEST_P(CallResolutionWorkers, GiveTheRowsOfOneProcessor) {
  const ParseResult parse = parsed();
  const call_edges::CallEdges one = resolved_on(parse, 1);
  // Thousands of rows: enough for every thread to take ranges of its own.
  ASSERT_GT(one.edges.size(), 2000u);
  const call_edges::CallEdges many = resolved_on(parse, GetParam());
  EXPECT_EQ(many.edges, one.edges);
  EXPECT_EQ(many.stats, one.stats);
}

INSTANTIATE_TEST_SUITE_P(Processors, CallResolutionWorkers, ::testing::Values(1u, 2u, 8u));

// The file imports are resolved beside the calls and handed over where the edges are made: the rows are those of
// a resolution given the import pairs before it starts, on 1, 2 or 8 processors.
class ImportsResolvedBeside : public ::testing::TestWithParam<unsigned> {};

TEST_P(ImportsResolvedBeside, GiveTheRowsOfImportsResolvedFirst) {
  const ParseResult parse = parsed();
  const js_workspace::JsWorkspace workspace;
  const std::vector<other_edges::FileImport> imports =
      other_edges::resolve_file_imports(parse.files, other_edges::module_to_file(parse.files), workspace);
  call_edges::FilePairSet pairs;
  for (const other_edges::FileImport& f : imports) pairs.insert({f.source, f.target});
  const call_edges::CallEdges first =
      call_edges::resolve_call_edges(parse.functions, parse.files, call_edges::builtin_names(parse.files), 5,
                                     parse.type_relations, pairs, nullptr, parse.fields, parse.classes);
  // Many rows between scopes are backed by an import, so the pairs decide rows here.
  ASSERT_GT(std::count_if(first.edges.begin(), first.edges.end(),
                          [](const call_edges::CallEdge& e) {
                            return e.import_backed && e.caller.substr(0, e.caller.rfind('.')) !=
                                                          e.callee.substr(0, e.callee.rfind('.'));
                          }),
            100);
  const call_edges::CallEdges beside = resolved_on(parse, GetParam());
  EXPECT_EQ(beside.edges, first.edges);
  EXPECT_EQ(beside.stats, first.stats);
}

INSTANTIATE_TEST_SUITE_P(Processors, ImportsResolvedBeside, ::testing::Values(1u, 2u, 8u));

}  // namespace
}  // namespace vantrel::ingest
