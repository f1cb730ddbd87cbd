// The resolution stages over the parse of /usr/lib/python3.11, against the parse of the same tree at 8
// threads in the same run. Call resolution also runs over the tree loaded under 2 and 4 roots (every path,
// module and qualified name copied under a root prefix), which shows how it grows with the call sites.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "builder/call_edges/call_resolution.hpp"
#include "builder/dedup_parse_result.hpp"
#include "builder/load/module_tree.hpp"
#include "builder/other_edges/import_resolution.hpp"
#include "builder/other_edges/module_hierarchy.hpp"
#include "builder/other_edges/type_uses.hpp"
#include "builder/parse_source_tree.hpp"
#include "builder/type_edges/type_edges.hpp"
#include "parsers/mod/parser_pool.hpp"
#include "support/build_parse.hpp"
#include "support/raw_parse.hpp"
#include "support/source_tree.hpp"

namespace {

using namespace vantrel::ingest;

// The skip message in BM_RawParse spells this path out again, so the two must change together.
constexpr const char* kRoot = "/usr/lib/python3.11";
// Both parse baselines use this count, and the ratio lines printed at the end name it as the
// literal text "(8 threads)", which does not follow a change here.
constexpr unsigned kParseThreads = 8;

ParseResult parse_stdlib() { return vantrel::bench::parse_tree_as_build(kRoot, kParseThreads); }

// The parse as if the tree had been loaded under `copies` roots: every copy's paths, modules and qualified
// names carry the prefix "rootN/" or "rootN.", while the call targets and imports stay as written.
ParseResult under_roots(const ParseResult& one, int copies) {
  ParseResult all;
  for (int c = 0; c < copies; ++c) {
    const std::string dir = "root" + std::to_string(c) + "/";
    const std::string dotted = "root" + std::to_string(c) + ".";
    // Each round starts from a full copy because `one` is the cached single-root parse, which
    // later calls read again and which must keep its unprefixed names.
    ParseResult copy = one;
    for (ParsedFile& f : copy.files) {
      f.path.insert(0, dir);
      // A file without a module keeps the empty string; prefixing it would turn "no module" into a
      // module named "root0.".
      if (!f.module.empty()) f.module.insert(0, dotted);
    }
    for (ParsedFunction& f : copy.functions) {
      f.qualified_name.insert(0, dotted);
      f.file_path.insert(0, dir);
    }
    for (ParsedClass& c2 : copy.classes) {
      c2.qualified_name.insert(0, dotted);
      c2.file_path.insert(0, dir);
    }
    for (ParsedInterface& i : copy.interfaces) {
      i.qualified_name.insert(0, dotted);
      i.file_path.insert(0, dir);
    }
    for (ParsedEnum& e : copy.enums) e.qualified_name.insert(0, dotted);
    all.merge(std::move(copy));
  }
  return all;
}

// Each root count is parsed or derived once per process. On an empty cache, stdlib(4) first calls
// stdlib(1), which inserts its own entry while the arguments of the outer emplace are still being
// evaluated. That is sound because inserting into a std::map moves no other entry, and for the
// same reason the references handed out earlier stay valid. One root means the plain parse with no
// prefix at all.
const ParseResult& stdlib(int copies) {
  static std::map<int, ParseResult> cache;
  auto found = cache.find(copies);
  if (found == cache.end()) found = cache.emplace(copies, copies == 1 ? parse_stdlib() : under_roots(stdlib(1), copies)).first;
  return found->second;
}

// Counts the sites as parsed, whether or not resolution finds a target for them, so the figure
// does not depend on the number of edges.
std::uint64_t call_sites(const ParseResult& parse) {
  std::uint64_t sites = 0;
  for (const ParsedFunction& f : parse.functions) sites += f.calls.size();
  return sites;
}

struct Imports {
  std::vector<other_edges::ModuleImport> modules;
  std::vector<other_edges::FileImport> files;
};

// Building the module name set and the module-to-file map belongs to this work, so a caller that
// runs it inside its timed loop pays for both.
Imports run_imports(const ParseResult& parse) {
  other_edges::ModuleNames names;
  for (const load::ModuleEntry& e : load::build_module_tree(parse.files)) names.insert(e.qualified_name);
  const js_workspace::JsWorkspace workspace;
  return {other_edges::resolve_module_imports(parse.files, names, workspace),
          other_edges::resolve_file_imports(parse.files, other_edges::module_to_file(parse.files), workspace)};
}

// Needs the file imports of the same parse: they become the (source, target) file pairs handed to
// the resolver. Collecting the pairs and the builtin names is timed along with the resolution
// itself.
call_edges::CallEdges run_calls(const ParseResult& parse, const Imports& imports) {
  call_edges::FilePairSet pairs;
  for (const auto& f : imports.files) pairs.insert({f.source, f.target});
  return call_edges::resolve_call_edges(parse.functions, parse.files, call_edges::builtin_names(parse.files), 5,
                                        parse.type_relations, pairs, nullptr);
}

void BM_RawParse(benchmark::State& state) {
  // Static, so the repetitions share one loaded tree and loading it stays outside the timed loop.
  static const vantrel::bench::SourceTree tree = vantrel::bench::load_source_tree(kRoot, ".py");
  if (tree.paths.empty()) return state.SkipWithError("no .py files under /usr/lib/python3.11");
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::bench::parse_all_python(tree, kParseThreads));
}

void BM_SourceParse(benchmark::State& state) {
  // Calls parse_stdlib directly, since stdlib(1) would parse once and then time nothing but a map
  // lookup.
  for (auto _ : state) benchmark::DoNotOptimize(parse_stdlib().functions.size());
}

void BM_CallResolution(benchmark::State& state) {
  const ParseResult& parse = stdlib(static_cast<int>(state.range(0)));
  // Imports are resolved before the loop, so only call resolution is timed here, unlike in
  // BM_AllStages.
  const Imports imports = run_imports(parse);
  std::size_t rows = 0;
  for (auto _ : state) rows = run_calls(parse, imports).edges.size();
  const double sites = static_cast<double>(call_sites(parse));
  // Copies of a tree turn unique names into several candidates, so the rows grow faster than the sites: the
  // cost per row is the measure that stays flat when the work is linear.
  state.counters["rows"] = static_cast<double>(rows);
  // The rate divides all rows of all iterations by the elapsed time, and the inversion turns that
  // into seconds per row: 1,000 rows over 2,000 iterations in 0.5 s give 4,000,000 rows/s, hence
  // 2.5e-7 s, which the console shows as 250n.
  state.counters["ns/row"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["calls/s"] = benchmark::Counter(sites * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["sites"] = sites;
  state.counters["ns/site"] = benchmark::Counter(sites * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ImportResolution(benchmark::State& state) {
  const ParseResult& parse = stdlib(1);
  for (auto _ : state) benchmark::DoNotOptimize(run_imports(parse).modules.size());
}

void BM_ModuleHierarchy(benchmark::State& state) {
  const ParseResult& parse = stdlib(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(other_edges::module_parent_links(parse.files).size() +
                             other_edges::module_file_pairs(parse.files).size());
  }
}

void BM_TypeEdges(benchmark::State& state) {
  const ParseResult& parse = stdlib(1);
  for (auto _ : state) {
    // The name map is rebuilt in every iteration, so its cost counts towards this stage.
    type_edges::TypeNameMap names = type_edges::type_name_map(parse.classes, parse.interfaces, parse.enums);
    benchmark::DoNotOptimize(
        type_edges::build_type_edges(parse.type_relations, parse.files, parse.classes, parse.interfaces, names, nullptr)
            .has_method.size());
  }
}

void BM_TypeUses(benchmark::State& state) {
  const ParseResult& parse = stdlib(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(other_edges::resolve_type_uses(parse.functions, parse.classes, parse.enums, parse.interfaces).size());
  }
}

// Every stage of this family in loader order, as one build runs them.
void BM_AllStages(benchmark::State& state) {
  const ParseResult& parse = stdlib(1);
  for (auto _ : state) {
    type_edges::TypeNameMap names = type_edges::type_name_map(parse.classes, parse.interfaces, parse.enums);
    benchmark::DoNotOptimize(
        type_edges::build_type_edges(parse.type_relations, parse.files, parse.classes, parse.interfaces, names,
                                     nullptr));
    benchmark::DoNotOptimize(other_edges::module_parent_links(parse.files));
    benchmark::DoNotOptimize(other_edges::module_file_pairs(parse.files));
    // Has to come before run_calls, which reads the file pairs from it.
    const Imports imports = run_imports(parse);
    benchmark::DoNotOptimize(run_calls(parse, imports));
    benchmark::DoNotOptimize(other_edges::resolve_type_uses(parse.functions, parse.classes, parse.enums, parse.interfaces));
  }
}

void configure(benchmark::internal::Benchmark* b) {
  // The ratios depend on these settings. Medians exist only with repetitions, wall time is needed
  // because the parse spreads over threads, and one shared unit lets the medians be divided
  // directly.
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_RawParse)->Apply(configure);
BENCHMARK(BM_SourceParse)->Apply(configure);
// The argument name becomes part of the key the reporter looks up, as in
// "BM_CallResolution/roots:2".
BENCHMARK(BM_CallResolution)->Arg(1)->Arg(2)->Arg(4)->ArgName("roots")->Apply(configure);
BENCHMARK(BM_ImportResolution)->Apply(configure);
BENCHMARK(BM_ModuleHierarchy)->Apply(configure);
BENCHMARK(BM_TypeEdges)->Apply(configure);
BENCHMARK(BM_TypeUses)->Apply(configure);
BENCHMARK(BM_AllStages)->Apply(configure);

// After the table: each stage's median time over the two parse baselines, and call resolution at 2 and 4
// roots over 1 root.
class StageRatioReporter : public benchmark::ConsoleReporter {
 public:
  // Runs arrive here group by group, so the medians are collected now and compared only in
  // Finalize, once all of them are known.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      const std::string& args = run.run_name.args;
      // Function name and arguments are joined without the suffixes for time and repetitions,
      // which keeps the keys as short as the literals in Finalize.
      medians_[run.run_name.function_name + (args.empty() ? "" : "/" + args)] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Returns 0 for a benchmark that did not run, for example because of a filter. The checks
    // below then drop its line and avoid dividing by zero; a renamed benchmark disappears just as
    // silently.
    const auto median = [&](const std::string& name) {
      const auto found = medians_.find(name);
      return found == medians_.end() ? 0.0 : found->second;
    };
    for (const char* baseline : {"BM_RawParse", "BM_SourceParse"}) {
      const double base = median(baseline);
      if (base <= 0) continue;
      for (const char* stage : {"BM_AllStages", "BM_CallResolution/roots:1",
                                "BM_ImportResolution", "BM_ModuleHierarchy",
                                "BM_TypeEdges", "BM_TypeUses"}) {
        if (median(stage) > 0) std::cout << stage << " / " << baseline << " (8 threads): " << median(stage) / base << "\n";
      }
    }
    const double one = median("BM_CallResolution/roots:1");
    if (one > 0) {
      for (const char* scaled : {"BM_CallResolution/roots:2", "BM_CallResolution/roots:4"}) {
        // Medians of 100 ms at one root and 250 ms at two print 2.5.
        if (median(scaled) > 0) std::cout << scaled << " / roots:1: " << median(scaled) / one << "\n";
      }
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  StageRatioReporter reporter;
  // Passing the reporter replaces the default console one; without it the table would appear but
  // no ratios.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
